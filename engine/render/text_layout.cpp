#include "engine/render/text.h"

#include <algorithm>
#include <cmath>

namespace mt {
namespace {

Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }

// A point of the box from its own coordinates (u right, v up, both 0..1).
Vec2 BoxPoint(const std::array<Vec2, 4>& b, float u, float v) {
  return Lerp(Lerp(b[0], b[1], u), Lerp(b[3], b[2], u), v);
}

}  // namespace

int FittedPixelSize(const std::string& s, int fontSize, bool bold, float boxWidth, float ppu, TextRasterizer& text) {
  int px = std::max(1, static_cast<int>(std::lround(fontSize * ppu)));
  int w = 0, h = 0;
  if (!text.Measure(s, px, bold, w, h) || w <= 0) return 0;
  const float room = boxWidth * ppu;
  if (w > room) px = std::max(1, static_cast<int>(std::floor(px * room / w)));
  return px;
}

DrawItem LayoutText(const TextRun& run, float ppu, TextRasterizer& text) {
  DrawItem item;
  if (run.text.empty() || run.fontSize <= 0 || ppu <= 0) return item;
  const float boxW = (run.box[1] - run.box[0]).Length();
  const float boxH = (run.box[3] - run.box[0]).Length();
  if (boxW <= 0 || boxH <= 0) return item;

  const int px = FittedPixelSize(run.text, run.fontSize, run.bold, boxW, ppu, text);
  if (px <= 0) return item;
  // The quad takes the rendered picture's own size, so the shrunk size needs no second measure.
  item.image = text.Render(run.text, px, run.bold, run.alignment);
  if (!item.image) return item;
  const int w = item.image->Width();
  const int h = item.image->Height();

  const float tw = w / ppu / boxW, th = h / ppu / boxH;  // text size as fractions of the box
  float u0 = 0;
  if (run.alignment == TextAlignment::Center) u0 = (1 - tw) * 0.5f;
  if (run.alignment == TextAlignment::Right) u0 = 1 - tw;
  const float v0 = (1 - th) * 0.5f;
  const Vec2 bl = BoxPoint(run.box, u0, v0), br = BoxPoint(run.box, u0 + tw, v0);
  const Vec2 tr = BoxPoint(run.box, u0 + tw, v0 + th), tl = BoxPoint(run.box, u0, v0 + th);
  const Color c = run.color;
  item.vertices = {{bl, {0, 1}, c}, {br, {1, 1}, c}, {tr, {1, 0}, c},
                   {bl, {0, 1}, c}, {tr, {1, 0}, c}, {tl, {0, 0}, c}};
  return item;
}

}  // namespace mt
