#pragma once
// Where a frame differs from the one on screen, so that a rasteriser redraws only there: each draw
// item's bounds in target pixels, and the rects covering the items that appeared, went or changed
// between two lists. Inside a damaged rect everything is drawn again in order, clipped to it;
// outside, the picture on screen is already the new frame's.
#include <cstdint>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/text.h"
#include "engine/ui/canvas.h"

namespace mt {

struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) × [y0, y1) in target pixels, y down

  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  int64_t Area() const { return Empty() ? 0 : int64_t{x1 - x0} * (y1 - y0); }
  bool Intersects(const PixelRect& o) const { return !Intersection(o).Empty(); }
  PixelRect Intersection(const PixelRect& o) const;
  PixelRect Union(const PixelRect& o) const;  // the smallest rect holding both (an empty one adds nothing)
  bool operator==(const PixelRect&) const = default;
};

// The pixels the triangles may touch in the letterboxed target, a pixel wider on every side (for
// filtering and rounding); the whole target when a vertex is not a finite point.
PixelRect TriangleBounds(const std::vector<Vertex>& vertices, const Letterbox& box);

// Each item's bounds; a text's from its layout (nothing without a text rasteriser), which is kept
// in `laid` by item for the drawing (empty for triangles).
std::vector<PixelRect> ItemBounds(const DrawList& list, const Letterbox& box, TextRasterizer* text,
                                  std::vector<DrawItem>& laid);

// The rects to redraw when `next` replaces `shown` on a target of `whole`, given each item's
// bounds: items are matched in order after the head and tail the lists share; where the middle
// spans have equal lengths only the items that differ count, else all of them. Overlapping rects
// are joined and at most `maxRects` are returned. Empty when the lists are equal; `whole` alone
// when the clear colour changed.
std::vector<PixelRect> Damage(const DrawList& shown, const std::vector<PixelRect>& shownBounds, const DrawList& next,
                              const std::vector<PixelRect>& nextBounds, const PixelRect& whole, size_t maxRects = 8);

}  // namespace mt
