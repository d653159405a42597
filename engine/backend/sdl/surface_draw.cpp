/*
 * Turns a draw list into window pixels in two stages: rasterising into a picture kept in memory,
 * then converting the changed rects into SDL's window surface. Show compares the new list with the
 * stored one, records it, lets UpdateBase settle how many leading items come ready drawn, and ends
 * with Copy. The comparison must finish before the new list replaces the old, and the base must be
 * settled before any rect is drawn.
 */
#include "engine/backend/sdl/surface_draw.h"

#include <cstring>

#include "engine/core/log.h"

namespace mt {

bool SurfaceDraw::Show(DrawList list) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    Log::Error(std::string("The window's surface couldn't be had: ") + SDL_GetError());
    return false;
  }
  const int w = surface->w, h = surface->h;
  // A new surface (the window was resized) holds nothing of the picture.
  const bool sized = picture_.Width() == w && picture_.Height() == h && surface == surface_;
  // Invalidate only clears this flag, not sized: the whole window is redrawn, but the base picture
  // stays usable.
  const bool holds = sized && !lost_;
  if (holds && list == shown_) return false;
  const Letterbox fit = Letterbox::Fit(w, h);
  const PixelRect whole{0, 0, w, h};
  std::vector<PixelRect> bounds = ItemBounds(list, fit, text_, laid_);
  std::vector<PixelRect> rects{whole};
  if (holds) rects = Damage(shown_, shownBounds_, list, bounds, whole);
  if (picture_.Width() != w || picture_.Height() != h) picture_ = Image(w, h, Color::Black());
  // Counts the leading items both frames share: A B C followed by A B D gives 2. A changed clear
  // colour leaves 0, because the base has that colour painted under its items.
  size_t head = 0;
  if (sized && list.clearColor == shown_.clearColor)
    while (head < list.items.size() && head < shown_.items.size() && list.items[head] == shown_.items[head]) ++head;
  shown_ = std::move(list);
  shownBounds_ = std::move(bounds);
  surface_ = surface;
  lost_ = false;
  // Needs shown_ and picture_ already renewed, as it draws from the one and takes its size from
  // the other.
  UpdateBase(head, sized);
  if (rects.empty()) return false;  // what changed lies outside the window
  for (const PixelRect& r : rects) {
    if (baseItems_ == 0) {
      raster_.Redraw(shown_, picture_, r);
      continue;
    }
    const PixelRect c = r.Intersection({0, 0, w, h});
    for (int y = c.y0; y < c.y1; ++y)
      std::memcpy(picture_.Pixel(c.x0, y), base_.Pixel(c.x0, y), static_cast<size_t>(c.x1 - c.x0) * 4);
    raster_.DrawOver(shown_, picture_, c, baseItems_, shown_.items.size());
  }
  Copy(surface, rects);
  return true;
}

void SurfaceDraw::UpdateBase(size_t head, bool sized) {
  // The head must hold this many frames before its items are drawn into a base: a base costs a
  // redraw of those items over the whole window.
  constexpr int kSteadyFrames = 3;
  // Afterwards baseItems_ is at most head, so the base never contains an item this frame changed.
  if (!sized || head < baseItems_) baseItems_ = 0;
  headFrames_ = head == lastHead_ ? headFrames_ + 1 : 1;
  lastHead_ = head;
  // With head at 5 for three drawn frames running, headFrames_ goes 1, 2, 3 and the third builds
  // the base. Frames identical to the last return early in Show and aren't counted.
  if (head == 0 || head == baseItems_ || headFrames_ < kSteadyFrames) return;
  if (base_.Width() != picture_.Width() || base_.Height() != picture_.Height())
    base_ = Image(picture_.Width(), picture_.Height(), Color::Black());
  const PixelRect whole{0, 0, base_.Width(), base_.Height()};
  raster_.Clear(shown_, base_, whole);
  raster_.DrawOver(shown_, base_, whole, 0, head);
  baseItems_ = head;
}

void SurfaceDraw::Copy(SDL_Surface* surface, const std::vector<PixelRect>& rects) {
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  updated_.clear();
  for (const PixelRect& r : rects) {
    const PixelRect c = r.Intersection({0, 0, picture_.Width(), picture_.Height()});
    if (c.Empty()) continue;
    // Rows are pitch bytes apart, which may exceed width times pixel size: x 10, y 2 with pitch
    // 2560 and 4-byte pixels starts at byte 5160.
    auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(c.y0) * surface->pitch +
               static_cast<size_t>(c.x0) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(c.x1 - c.x0, c.y1 - c.y0, SDL_PIXELFORMAT_RGBA32, picture_.Pixel(c.x0, c.y0),
                      picture_.Width() * 4, surface->format->format, to, surface->pitch);
    updated_.push_back({c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0});
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!updated_.empty()) SDL_UpdateWindowSurfaceRects(window_, updated_.data(), static_cast<int>(updated_.size()));
}

}  // namespace mt
