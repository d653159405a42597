#pragma once
// Cameras turn screen points into world rays and world points into screen points. The world is
// measured in canvas pixels: the canvas camera (CameraView::Canvas) looks into the screen (+z)
// from in front of the canvas centre with a 60° vertical field of view, placed so that every point
// at z = 0 lands on the canvas pixel of the same x and y. Widgets at z = 0 therefore draw exactly
// at their positions, and anything turned in 3D gets a true perspective.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/input/screen.h"

namespace mt {

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
  Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A camera's pose and lens, independent of any scene object.
struct CameraView {
  Vec3 position;
  Quat rotation;
  bool orthographic = false;
  float fieldOfView = 60;                          // vertical, degrees (perspective)
  float orthographicSize = Screen::height * 0.5f;  // half the visible height, world units (orthographic)
  float nearClip = 1;
  float farClip = 100000;
  Vec2 screenSize{static_cast<float>(Screen::width), static_cast<float>(Screen::height)};

  static CameraView Canvas();
  static float CanvasDistance();  // how far the canvas camera stands in front of z = 0

  Ray ScreenPointToRay(Vec2 screen) const;
  // x, y: screen pixels; z: depth along the view direction (negative or below nearClip: behind).
  Vec3 WorldToScreenPoint(Vec3 world) const;
  Vec3 Forward() const { return rotation * Vec3::Forward(); }
};

class Camera : public Behaviour {
 public:
  bool orthographic = false;
  float fieldOfView = 60;
  float orthographicSize = Screen::height * 0.5f;
  float nearClipPlane = 1;
  float farClipPlane = 100000;
  Color backgroundColor = Color::Black();

  const char* ClassName() const override { return "Camera"; }
  void OnEnable() override;
  void OnDisable() override;

  // The enabled camera on an active object tagged "MainCamera", else the first enabled camera;
  // null when the scene has none.
  static Camera* Main();
  // The main camera's view, or the canvas view when there is no camera.
  static CameraView MainView();

  CameraView View() const;
  Ray ScreenPointToRay(Vec2 screen) const { return View().ScreenPointToRay(screen); }
  Vec3 WorldToScreenPoint(Vec3 world) const { return View().WorldToScreenPoint(world); }
  // Places this camera so that z = 0 maps exactly onto the canvas. Perspective: where the canvas
  // camera stands. Orthographic: 50 units in front of the canvas, so that short rays (a ray cast
  // of 100 units from a touch) still reach objects at z = 0.
  void FitCanvas(bool orthographic = false);
};

}  // namespace mt
