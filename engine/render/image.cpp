/*
 * Gives pictures their pixel storage and their identity. Construction and copying draw a new id
 * from one process-wide counter, while a move carries the id along with the pixels and leaves the
 * source zero-sized under a newly drawn id. Colours are floats outside and bytes inside, converted
 * by ToByte on the way in and by a division by 255 on the way out.
 */
#include "engine/render/image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace mt {
namespace {

// Clamped first because a value outside 0..255 would not fit the byte; 0.5 becomes 127.5 and is
// stored as 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

uint64_t Image::NextId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

Image::Image(int width, int height, Color fill)
    : width_(std::max(0, width)), height_(std::max(0, height)), id_(NextId()) {
  // Widened before multiplying, so a large picture's byte count is not computed in int.
  pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
  const uint8_t c[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(c, c + 4, &pixels_[i]);
}

Image::Image(const Image& other)
    : border(other.border), width_(other.width_), height_(other.height_), pixels_(other.pixels_), id_(NextId()) {}

Image& Image::operator=(const Image& other) {
  if (this != &other) {
    border = other.border;
    width_ = other.width_;
    height_ = other.height_;
    pixels_ = other.pixels_;
    // The old id stood for the old pixels, so the overwritten picture needs another;
    // self-assignment keeps its id.
    id_ = NextId();
  }
  return *this;
}

Image::Image(Image&& other) noexcept
    : border(other.border),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      pixels_(std::move(other.pixels_)),
      id_(std::exchange(other.id_, NextId())) {}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    border = other.border;
    width_ = std::exchange(other.width_, 0);
    height_ = std::exchange(other.height_, 0);
    pixels_ = std::move(other.pixels_);
    id_ = std::exchange(other.id_, NextId());
  }
  return *this;
}

Color Image::ColorAt(int x, int y) const {
  const uint8_t* p = Pixel(x, y);
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Image::SetColor(int x, int y, Color c) {
  uint8_t* p = Pixel(x, y);
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

}  // namespace mt
