/*
 * Finds the pixels to redraw between two draw lists. ItemBounds turns each item into a rect
 * through TriangleBounds, and Damage takes those rects for both lists, gathers the ones of items
 * that differ, clips them to the target and has Join reduce their number. Each bounds vector must
 * run parallel to its list's items, as Damage indexes both alike.
 */
#include "engine/render/damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mt {

// Rects that lie apart give inverted corners, which Empty reports: x spans [0,4) and [6,9) give x0
// = 6, x1 = 4.
PixelRect PixelRect::Intersection(const PixelRect& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

// Empty rects are passed over because their corners mean nothing: a default one would stretch the
// result to the origin.
PixelRect PixelRect::Union(const PixelRect& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

namespace {

constexpr float kFar = 1 << 24;  // beyond any target; keeps the float → int conversion defined

int Floor(float v) { return static_cast<int>(std::floor(std::clamp(v, -kFar, kFar))); }
int Ceil(float v) { return static_cast<int>(std::ceil(std::clamp(v, -kFar, kFar))); }

// Joins rects that overlap or touch, then, while there are too many, the pair whose union adds
// the least area.
std::vector<PixelRect> Join(std::vector<PixelRect> rects, size_t maxRects) {
  std::erase_if(rects, [](const PixelRect& r) { return r.Empty(); });
  constexpr size_t kManyRects = 64;  // past this a single rect is as good and cheaper to find
  // A maxRects of 0 counts as 1 here, so the pair search further down has at least three rects to
  // choose from.
  if (rects.size() > kManyRects || maxRects <= 1) {
    PixelRect all;
    for (const PixelRect& r : rects) all = all.Union(r);
    return all.Empty() ? std::vector<PixelRect>{} : std::vector<PixelRect>{all};
  }
  auto touching = [](const PixelRect& a, const PixelRect& b) {
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
  };
  // The search restarts after each join, as the grown rect may now reach one already passed over.
  // Each join removes a rect, so it ends.
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects.size() && !joined; ++i)
      for (size_t j = i + 1; j < rects.size() && !joined; ++j)
        if (touching(rects[i], rects[j])) {
          rects[i] = rects[i].Union(rects[j]);
          rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
        }
  }
  while (rects.size() > maxRects) {
    size_t bi = 0, bj = 1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        // Two 10×10 rects with a gap of 10 between them in x have a 30×10 union: 300 - 100 - 100 =
        // 100 pixels added.
        const int64_t added = rects[i].Union(rects[j]).Area() - rects[i].Area() - rects[j].Area();
        if (added < best) {
          best = added;
          bi = i;
          bj = j;
        }
      }
    rects[bi] = rects[bi].Union(rects[bj]);
    // bj is greater than bi, so erasing it leaves the joined rect in place.
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  return rects;
}

}  // namespace

PixelRect TriangleBounds(const std::vector<Vertex>& vertices, const Letterbox& box) {
  if (vertices.empty()) return {};
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Vertex& v : vertices) {
    const Vec2 w = box.CanvasToWindow(v.position);
    if (!std::isfinite(w.x) || !std::isfinite(w.y)) return {0, 0, box.windowWidth, box.windowHeight};
    x0 = std::min(x0, w.x);
    y0 = std::min(y0, w.y);
    x1 = std::max(x1, w.x);
    y1 = std::max(y1, w.y);
  }
  // x from 2.3 to 5.6 gives [1, 7): rounded outwards to 2 and 6, then one pixel wider. It may pass
  // the target's edges; Damage clips it.
  return {Floor(x0) - 1, Floor(y0) - 1, Ceil(x1) + 1, Ceil(y1) + 1};
}

std::vector<PixelRect> ItemBounds(const DrawList& list, const Letterbox& box, TextRasterizer* text,
                                  std::vector<DrawItem>& laid) {
  std::vector<PixelRect> bounds(list.items.size());
  laid.resize(list.items.size());
  for (size_t i = 0; i < list.items.size(); ++i) {
    const DrawItem& item = list.items[i];
    laid[i] = item.kind == DrawKind::Text && text ? LayoutText(item.text, box.scale, *text) : DrawItem{};
    bounds[i] = TriangleBounds(item.kind == DrawKind::Text ? laid[i].vertices : item.vertices, box);
  }
  return bounds;
}

std::vector<PixelRect> Damage(const DrawList& shown, const std::vector<PixelRect>& shownBounds, const DrawList& next,
                              const std::vector<PixelRect>& nextBounds, const PixelRect& whole, size_t maxRects) {
  if (!(shown.clearColor == next.clearColor)) return {whole};
  const size_t n = shown.items.size(), m = next.items.size();
  size_t head = 0;
  while (head < n && head < m && shown.items[head] == next.items[head]) ++head;
  // Stopping at the head keeps an item from being counted twice: for A A against A A A the head is
  // 2 and the tail 0, leaving a = 0, b = 1. An overlapping tail would wrap the unsigned a.
  size_t tail = 0;
  while (tail < n - head && tail < m - head && shown.items[n - 1 - tail] == next.items[m - 1 - tail]) ++tail;
  const size_t a = n - head - tail, b = m - head - tail;
  std::vector<PixelRect> rects;
  // Old bounds are needed to erase, new ones to draw. A B C turning into A C has head 1 and tail
  // 1, so B's old rect alone is damaged.
  for (size_t i = 0; i < std::max(a, b); ++i) {
    const bool paired = a == b;
    if (paired && shown.items[head + i] == next.items[head + i]) continue;
    if (i < a) rects.push_back(shownBounds[head + i]);
    if (i < b) rects.push_back(nextBounds[head + i]);
  }
  // Items wholly off the target become empty here, and Join drops them.
  for (PixelRect& r : rects) r = r.Intersection(whole);
  return Join(std::move(rects), maxRects);
}

}  // namespace mt
