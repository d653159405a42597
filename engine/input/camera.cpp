/*
 * Maps between screen pixels and world space through a CameraView, a snapshot of pose and lens
 * taken from a Camera or from the fixed canvas view. Both directions scale x and y by half the
 * screen height, so a wider screen shows more at the sides without stretching. Cameras list
 * themselves while enabled, and Main searches that list in the order they joined.
 */
#include "engine/input/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/input/screen.h"

namespace mt {
namespace {

// The pointers are not owned: a camera must leave through OnDisable before it is destroyed, or
// Main would follow a dangling pointer.
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> cams;
  return cams;
}

constexpr float kCanvasFov = 60;

}  // namespace

// A screen 1080 high gives 540 / tan(30°), about 935 units, where one unit at z = 0 covers one
// pixel.
float CameraView::CanvasDistance() { return (Screen::height * 0.5f) / std::tan(kCanvasFov * 0.5f * kDeg2Rad); }

CameraView CameraView::Canvas() {
  CameraView v;
  v.position = {Screen::width * 0.5f, Screen::height * 0.5f, -CanvasDistance()};
  v.fieldOfView = kCanvasFov;
  v.screenSize = {static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
  return v;
}

Ray CameraView::ScreenPointToRay(Vec2 p) const {
  const float halfH = screenSize.y * 0.5f;
  // On a 1920 by 1080 screen the right edge gives nx = 960 / 540, about 1.78, while the top edge
  // gives ny = 1.
  const float nx = (p.x - screenSize.x * 0.5f) / halfH;
  const float ny = (p.y - halfH) / halfH;
  const Vec3 right = rotation * Vec3::Right(), up = rotation * Vec3::Up(), fwd = Forward();
  Ray r;
  if (orthographic) {
    r.origin = position + right * (nx * orthographicSize) + up * (ny * orthographicSize) + fwd * nearClip;
    r.direction = fwd;
  } else {
    const float t = std::tan(fieldOfView * 0.5f * kDeg2Rad);
    Vec3 d = (fwd + right * (nx * t) + up * (ny * t)).Normalized();
    // Dividing by the cosine of the angle to the view axis starts the ray on the near plane, not
    // at nearClip along the ray.
    r.origin = position + d * (nearClip / Vec3::Dot(d, fwd));
    r.direction = d;
  }
  return r;
}

Vec3 CameraView::WorldToScreenPoint(Vec3 world) const {
  const Vec3 d = world - position;
  const Vec3 right = rotation * Vec3::Right(), up = rotation * Vec3::Up(), fwd = Forward();
  const float lx = Vec3::Dot(d, right), ly = Vec3::Dot(d, up), lz = Vec3::Dot(d, fwd);
  const float halfH = screenSize.y * 0.5f;
  if (orthographic)
    return {screenSize.x * 0.5f + lx / orthographicSize * halfH, halfH + ly / orthographicSize * halfH, lz};
  const float t = std::tan(fieldOfView * 0.5f * kDeg2Rad);
  // A point level with the camera has no projection, so the centre stands in for a division by
  // zero. Behind the camera lz is negative and x and y come out mirrored, so callers must check z.
  if (std::abs(lz) < 1e-6f) return {screenSize.x * 0.5f, halfH, lz};
  return {screenSize.x * 0.5f + lx / (lz * t) * halfH, halfH + ly / (lz * t) * halfH, lz};
}

void Camera::OnEnable() {
  auto& c = Cameras();
  if (std::find(c.begin(), c.end(), this) == c.end()) c.push_back(this);
}

void Camera::OnDisable() { std::erase(Cameras(), this); }

Camera* Camera::Main() {
  Camera* first = nullptr;
  for (Camera* c : Cameras()) {
    if (!c->IsActiveAndEnabled()) continue;
    if (c->GetGameObject()->tag == "MainCamera") return c;
    if (!first) first = c;
  }
  return first;
}

CameraView Camera::MainView() {
  Camera* c = Main();
  return c ? c->View() : CameraView::Canvas();
}

CameraView Camera::View() const {
  CameraView v;
  v.position = GetTransform().Position();
  v.rotation = GetTransform().Rotation();
  v.orthographic = orthographic;
  v.fieldOfView = fieldOfView;
  v.orthographicSize = orthographicSize;
  v.nearClip = nearClipPlane;
  v.farClip = farClipPlane;
  v.screenSize = {static_cast<float>(Screen::width), static_cast<float>(Screen::height)};
  return v;
}

void Camera::FitCanvas(bool ortho) {
  CameraView c = CameraView::Canvas();
  // Distance does not change size in an orthographic view, so moving closer keeps the pixel
  // mapping.
  if (ortho) c.position.z = -50;
  GetTransform().SetPosition(c.position);
  GetTransform().SetRotation(Quat::Identity());
  orthographic = ortho;
  fieldOfView = c.fieldOfView;
  orthographicSize = Screen::height * 0.5f;
}

}  // namespace mt
