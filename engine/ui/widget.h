#pragma once
// The base of every widget: a rectangle of `width` × `height` canvas pixels centred on its object
// (the object's world position is in canvas pixels; its rotation and scale apply), a colour, an
// alpha that multiplies down the hierarchy, and a depth (higher draws on top; equal depths draw in
// hierarchy order). A bare Widget draws nothing: it is a size (a layout reference, a hit area with
// `acceptsEvents`) or an alpha group for its children.
#include <array>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/canvas.h"

namespace mt {

// A float kept within 0..1: assigning clamps, reading gives the clamped value.
class Fraction {
 public:
  Fraction(float v = 1) { *this = v; }
  Fraction& operator=(float v) {
    value_ = v < 0 ? 0 : (v > 1 ? 1 : (v == v ? v : 0));
    return *this;
  }
  operator float() const { return value_; }
  float Value() const { return value_; }

 private:
  float value_ = 1;
};

class Widget : public Behaviour {
 public:
  int width = 100;
  int height = 100;
  Color color = Color::White();
  float alpha = 1;
  int depth = 0;
  // Takes touches as a hit area (like a 2D box collider the size of the widget).
  bool acceptsEvents = false;
  // A tint the toolkit multiplies in (a button's pressed or disabled look); the app leaves it alone.
  Color stateColor = Color::White();

  const char* ClassName() const override { return "Widget"; }

  void SetDimensions(int w, int h) {
    width = w;
    height = h;
  }
  // Alpha times the alpha of every widget on the objects above this one.
  float FinalAlpha() const;
  // The colour the widget is drawn with: colour × state tint, alpha × final alpha.
  Color DrawColor() const;
  // Corners in world space: bottom-left, bottom-right, top-right, top-left.
  std::array<Vec3, 4> WorldCorners() const;
  // The same corners projected through the main camera onto the canvas.
  std::array<Vec2, 4> ScreenCorners() const;
  // The bounding box of ScreenCorners.
  Rect ScreenRect() const;
  bool ContainsScreenPoint(Vec2 canvasPoint) const;
  // Converts a canvas point to this widget's local plane (x, y in local units around the centre);
  // false if the point's ray runs parallel to the widget.
  bool ScreenToLocal(Vec2 canvasPoint, Vec2& local) const;
};

}  // namespace mt
