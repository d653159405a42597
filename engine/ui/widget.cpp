/*
 * Turns a widget's size and pose into world corners, canvas corners, a bounding box and hit tests.
 * WorldCorners feeds ScreenCorners, and that feeds both ScreenRect and ContainsScreenPoint, so all
 * of them depend on one corner order. ScreenToLocal goes the other way, following a camera ray
 * from a canvas point back to the widget's plane.
 */
#include "engine/ui/widget.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/input/camera.h"

namespace mt {
namespace {

float Cross(Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// A point is outside when the three edge products have mixed signs. Either winding works, so a
// mirrored widget still hits, and a zero product counts as inside.
bool InTriangle(Vec2 a, Vec2 b, Vec2 c, Vec2 p) {
  float d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

}  // namespace

float Widget::FinalAlpha() const {
  float a = alpha;
  // Starts at the parent because `a` already holds this widget's own alpha; objects without a
  // widget are passed over.
  for (GameObject* o = GetGameObject() ? GetGameObject()->Parent() : nullptr; o; o = o->Parent())
    if (auto* w = o->GetComponent<Widget>()) a *= w->alpha;
  return a;
}

Color Widget::DrawColor() const {
  return {color.r * stateColor.r, color.g * stateColor.g, color.b * stateColor.b,
          color.a * stateColor.a * FinalAlpha()};
}

std::array<Vec3, 4> Widget::WorldCorners() const {
  const float hw = width * 0.5f, hh = height * 0.5f;
  // The hierarchy is walked once for the four corners (drawing and hit tests ask every frame).
  const WorldPose pose = GetTransform().GetWorldPose();
  auto corner = [&](float x, float y) { return pose.TransformPoint({x, y, 0}); };
  return {corner(-hw, -hh), corner(hw, -hh), corner(hw, hh), corner(-hw, hh)};
}

std::array<Vec2, 4> Widget::ScreenCorners() const {
  const CameraView view = Camera::MainView();
  std::array<Vec2, 4> out;
  auto world = WorldCorners();
  for (int i = 0; i < 4; ++i) {
    Vec3 s = view.WorldToScreenPoint(world[i]);
    out[i] = {s.x, s.y};
  }
  return out;
}

Rect Widget::ScreenRect() const {
  auto c = ScreenCorners();
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Splits the quad along the diagonal 0-2, so a rotated widget is tested by its real shape, not its
// bounding box.
bool Widget::ContainsScreenPoint(Vec2 p) const {
  auto c = ScreenCorners();
  return InTriangle(c[0], c[1], c[2], p) || InTriangle(c[0], c[2], c[3], p);
}

bool Widget::ScreenToLocal(Vec2 canvasPoint, Vec2& local) const {
  const Ray ray = Camera::MainView().ScreenPointToRay(canvasPoint);
  const Transform& t = GetTransform();
  const Vec3 normal = t.Rotation() * Vec3::Forward();
  const float denom = Vec3::Dot(ray.direction, normal);
  // A nearly parallel ray would divide by almost zero below; `local` is left untouched then.
  if (std::abs(denom) < 1e-6f) return false;
  const float d = Vec3::Dot(t.Position() - ray.origin, normal) / denom;
  const Vec3 l = t.InverseTransformPoint(ray.GetPoint(d));
  local = {l.x, l.y};
  return true;
}

}  // namespace mt
