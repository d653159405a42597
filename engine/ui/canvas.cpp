/*
 * Fits the canvas into a window by the smaller axis ratio and converts points both ways, flipping
 * y.
 */
#include "engine/ui/canvas.h"

#include <algorithm>

namespace mt {

Letterbox Letterbox::Fit(int w, int h) {
  Letterbox l;
  // At least 1, so the scale stays above zero for WindowToCanvas to divide by.
  l.windowWidth = std::max(1, w);
  l.windowHeight = std::max(1, h);
  l.scale =
      std::min(static_cast<float>(l.windowWidth) / Canvas::width, static_cast<float>(l.windowHeight) / Canvas::height);
  l.offsetX = (l.windowWidth - Canvas::width * l.scale) * 0.5f;
  l.offsetY = (l.windowHeight - Canvas::height * l.scale) * 0.5f;
  return l;
}

Vec2 Letterbox::CanvasToWindow(Vec2 c) const {
  return {offsetX + c.x * scale, offsetY + (Canvas::height - c.y) * scale};
}

Vec2 Letterbox::WindowToCanvas(Vec2 w) const {
  return {(w.x - offsetX) / scale, Canvas::height - (w.y - offsetY) / scale};
}

}  // namespace mt
