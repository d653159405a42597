#pragma once
// A picture in memory: RGBA, 8 bits a channel, straight (not premultiplied) alpha, rows from the
// top. Theme pictures, rendered text and screenshots are all Images.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace mt {

struct ImageBorder {
  int left = 0, bottom = 0, right = 0, top = 0;  // pixels kept unstretched by sliced sprites
};

class Image {
 public:
  Image() : id_(NextId()) {}
  Image(int width, int height, Color fill = Color::Clear());
  // A copy can be changed apart from its original, so it is another picture with an id of its own
  // (a texture cache would otherwise show the original for it). A move hands the id over and
  // leaves an empty picture behind.
  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // Unique per picture made in this process: the key of texture caches.
  uint64_t Id() const { return id_; }

  uint8_t* Pixel(int x, int y) { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
  const uint8_t* Pixel(int x, int y) const { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
  Color ColorAt(int x, int y) const;
  void SetColor(int x, int y, Color c);
  std::vector<uint8_t>& Pixels() { return pixels_; }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

  ImageBorder border;

 private:
  static uint64_t NextId();
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  uint64_t id_;
};

using ImagePtr = std::shared_ptr<const Image>;

}  // namespace mt
