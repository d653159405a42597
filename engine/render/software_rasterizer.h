#pragma once
// Draws a draw list into memory: the canvas letterboxed into a picture of any size (black bars),
// triangles filled with the top-left rule, pictures sampled bilinearly, straight-alpha blending —
// the same arithmetic as the SDL renderer's blended geometry, so headless frames match the window.
#include "engine/render/damage.h"
#include "engine/render/draw_list.h"
#include "engine/render/text.h"
#include "engine/ui/canvas.h"

namespace mt {

class SoftwareRasterizer {
 public:
  // Without a text rasteriser, text runs are skipped.
  explicit SoftwareRasterizer(TextRasterizer* text = nullptr) : text_(text) {}
  // Vertices land on a grid of 1/256 pixel, as a GPU's rasteriser puts them: two pieces whose
  // shared corner was computed along different paths (a sliced sprite's) then meet exactly, and no
  // pixel centre on their seam is left out by both.
  void SetSubpixelSnap(bool on) { snap_ = on; }
  Image Render(const DrawList& list, int width, int height);
  // Draws the list again inside `region` of a picture that holds an earlier frame (the bars, the
  // clear colour and every item, clipped to it) and leaves the rest as it is: after a redraw of
  // each rect of Damage, the picture is the one Render would give.
  void Redraw(const DrawList& list, Image& target, const PixelRect& region);
  // Redraw in two steps: the bars black and the canvas the clear colour inside `region`, then the
  // items [first, end) over what the picture holds there, clipped to it. Drawing the first items
  // over the whole picture once and the rest over a copy of it, rect by rect, gives the same
  // pixels as Redraw.
  void Clear(const DrawList& list, Image& target, const PixelRect& region);
  void DrawOver(const DrawList& list, Image& target, const PixelRect& region, size_t first, size_t end);

 private:
  void DrawTriangles(Image& target, const DrawItem& item, const Letterbox& box);
  TextRasterizer* text_;
  bool snap_ = false;
  struct {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  } clip_;
};

}  // namespace mt
