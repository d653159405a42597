#pragma once
// The reference canvas (1280×720 pixels, origin bottom-left, y up) and how it sits in a window of
// another size: scaled uniformly to fit and centred, with bars on the two free sides.
#include "engine/core/math.h"
#include "engine/input/screen.h"

namespace mt {

struct Canvas {
  static constexpr int width = Screen::width;
  static constexpr int height = Screen::height;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the bottom-left corner
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  Vec2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool operator==(const Rect&) const = default;
};

// Window pixels have their origin at the top-left and y going down.
struct Letterbox {
  int windowWidth = Canvas::width;
  int windowHeight = Canvas::height;
  float scale = 1;
  float offsetX = 0, offsetY = 0;  // window pixels of the canvas's top-left corner

  static Letterbox Fit(int windowWidth, int windowHeight);
  Vec2 CanvasToWindow(Vec2 canvas) const;
  Vec2 WindowToCanvas(Vec2 window) const;
};

}  // namespace mt
