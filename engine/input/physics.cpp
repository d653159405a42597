/*
 * Answers ray queries against a shared list of colliders, which enter it when enabled and leave it
 * when disabled. A raycast walks that list in enabling order, asks each active collider for its
 * own entry distance and keeps the nearest. The list holds plain pointers and owns nothing, so a
 * collider has to be disabled before it is destroyed.
 */
#include "engine/input/physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/game_object.h"

namespace mt {
namespace {

std::vector<Collider*>& Colliders() {
  static std::vector<Collider*> list;
  return list;
}

}  // namespace

void Collider::OnEnable() {
  auto& c = Colliders();
  // Enabling twice must not list a collider twice.
  if (std::find(c.begin(), c.end(), this) == c.end()) c.push_back(this);
}

void Collider::OnDisable() { std::erase(Colliders(), this); }

bool BoxCollider::Intersect(const Ray& ray, float& distance) const {
  // Into local space without normalising the direction, so the ray parameter stays the world distance.
  const Transform& t = GetTransform();
  const Quat inv = t.Rotation().Inverse();
  const Vec3 s = t.LossyScale();
  auto toLocal = [&](Vec3 v) {
    Vec3 r = inv * v;
    // An axis scaled to zero gives 0 for origin and direction alike, so the slab loop treats the
    // ray as parallel to it.
    auto safe = [](float a, float k) { return std::abs(k) > 1e-12f ? a / k : 0.0f; };
    return Vec3{safe(r.x, s.x), safe(r.y, s.y), safe(r.z, s.z)};
  };
  const Vec3 o = toLocal(ray.origin - t.Position()) - center;
  const Vec3 d = toLocal(ray.direction);
  const Vec3 half = size * 0.5f;
  float tmin = -std::numeric_limits<float>::infinity(), tmax = std::numeric_limits<float>::infinity();
  const float oa[3] = {o.x, o.y, o.z}, da[3] = {d.x, d.y, d.z}, ha[3] = {half.x, half.y, half.z};
  for (int i = 0; i < 3; ++i) {
    if (std::abs(da[i]) < 1e-12f) {
      if (oa[i] < -ha[i] || oa[i] > ha[i]) return false;
      continue;
    }
    // With size 2, scale 2 and a ray from z = -5 along +z, o is -2.5 and d is 0.5, giving t1 = 3
    // and t2 = 7 in world units.
    float t1 = (-ha[i] - oa[i]) / da[i], t2 = (ha[i] - oa[i]) / da[i];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  if (tmax < 0) return false;
  distance = tmin >= 0 ? tmin : 0;  // a ray that starts inside hits at once
  return true;
}

bool SphereCollider::Intersect(const Ray& ray, float& distance) const {
  const Transform& t = GetTransform();
  const Vec3 c = t.TransformPoint(center);
  const Vec3 s = t.LossyScale();
  // The largest axis scale applies, so a non-uniformly scaled sphere stays round.
  const float r = radius * std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)});
  const Vec3 oc = ray.origin - c;
  // The quadratic below has no leading coefficient: it relies on a unit-length direction.
  const float b = Vec3::Dot(oc, ray.direction);
  const float cc = Vec3::Dot(oc, oc) - r * r;
  const float disc = b * b - cc;
  if (disc < 0) return false;
  const float sq = std::sqrt(disc);
  float t0 = -b - sq, t1 = -b + sq;
  if (t1 < 0) return false;
  distance = t0 >= 0 ? t0 : 0;
  return true;
}

const std::string& RaycastHit::Tag() const {
  static const std::string none;
  return gameObject ? gameObject->tag : none;
}

// A hit exactly at maxDistance counts; on a miss `hit` is left untouched.
bool Physics::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) {
  bool found = false;
  float best = maxDistance;
  for (Collider* c : Colliders()) {
    if (!c->IsActiveAndEnabled()) continue;
    float d;
    if (c->Intersect(ray, d) && d <= best) {
      if (found && d == best) continue;  // equal distances: the first collider enabled wins
      best = d;
      hit.gameObject = c->GetGameObject();
      hit.collider = c;
      hit.distance = d;
      hit.point = ray.GetPoint(d);
      found = true;
    }
  }
  return found;
}

}  // namespace mt
