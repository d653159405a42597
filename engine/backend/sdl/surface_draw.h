#pragma once
// Draws a draw list in memory with the software rasteriser and puts it on the window's surface
// (SDL's framebuffer: a shared-memory image on X11), for a window whose OpenGL is itself a
// software rasteriser: the frames are drawn as headless ones are (pictures filtered however they
// are scaled or turned), with the vertices snapped to the subpixel grid as a GPU's are, and without
// a GL driver, its shader JIT or texture copies of the pictures in the process.
//
// As with SdlDraw, the picture is kept between frames and a new frame is drawn only where it
// differs from the last (engine/render/damage.h); only those rects are copied to the window.
// Moving things usually sit over layers that stay (a backdrop, the lanes under falling notes, the
// deck under a spinning record): once the frames have begun with the same items a few times, those
// items are drawn once over the whole window into a base picture, and a changed rect is that
// base's copy with only the later items drawn over it — the same pixels, fewer of them drawn.
#include <SDL.h>

#include <vector>

#include "engine/render/damage.h"
#include "engine/render/draw_list.h"
#include "engine/render/image.h"
#include "engine/render/software_rasterizer.h"
#include "engine/render/text.h"
#include "engine/ui/canvas.h"

namespace mt {

class SurfaceDraw {
 public:
  SurfaceDraw(SDL_Window* window, TextRasterizer* text) : window_(window), text_(text), raster_(text) {
    raster_.SetSubpixelSnap(true);
  }
  SurfaceDraw(const SurfaceDraw&) = delete;
  SurfaceDraw& operator=(const SurfaceDraw&) = delete;

  // Draws `list` where it differs from the frame shown last (all of it after Invalidate or a new
  // size), letterboxed into the window's surface, and updates those rects of the window; false
  // when nothing differed and nothing was drawn.
  bool Show(DrawList list);
  // The window lost what it showed (exposed, resized): the next Show puts the picture up again.
  void Invalidate() { lost_ = true; }
  // The frame as drawn in memory (what the window shows).
  const Image& Picture() const { return picture_; }

 private:
  void Copy(SDL_Surface* surface, const std::vector<PixelRect>& rects);
  // Keeps the base picture for the frame about to be drawn, whose first `head` items are the last
  // frame's: dropped when an item of it changed, made when the head has held for a few frames.
  void UpdateBase(size_t head, bool sized);

  SDL_Window* window_;
  TextRasterizer* text_;
  SoftwareRasterizer raster_;
  Image picture_;
  SDL_Surface* surface_ = nullptr;  // the window surface the picture was last put on
  bool lost_ = true;
  DrawList shown_;
  std::vector<PixelRect> shownBounds_;
  std::vector<DrawItem> laid_;
  std::vector<SDL_Rect> updated_;
  Image base_;            // the first baseItems_ items of shown_ drawn over the whole window
  size_t baseItems_ = 0;  // 0: no base
  size_t lastHead_ = 0;   // the head the last frames shared with the ones before
  int headFrames_ = 0;    // frames in a row that shared lastHead_ items
};

}  // namespace mt
