#pragma once
// Colliders in world units (canvas pixels under the canvas camera) and the ray cast that finds the
// nearest one. Colliders follow their object's position, rotation and scale.
#include <string>

#include "engine/core/component.h"
#include "engine/input/camera.h"

namespace mt {

class Collider : public Behaviour {
 public:
  const char* ClassName() const override { return "Collider"; }
  void OnEnable() override;
  void OnDisable() override;
  // Distance along the ray to the first point where it enters this collider; false if it misses.
  virtual bool Intersect(const Ray& ray, float& distance) const = 0;
};

// A box of `size` around `center`, both in the object's local space.
class BoxCollider : public Collider {
 public:
  Vec3 center;
  Vec3 size{1, 1, 1};
  const char* ClassName() const override { return "BoxCollider"; }
  bool Intersect(const Ray& ray, float& distance) const override;
};

// A ball of `radius` around `center` (local space); the radius grows with the largest scale axis.
class SphereCollider : public Collider {
 public:
  Vec3 center;
  float radius = 0.5f;
  const char* ClassName() const override { return "SphereCollider"; }
  bool Intersect(const Ray& ray, float& distance) const override;
};

struct RaycastHit {
  GameObject* gameObject = nullptr;
  Collider* collider = nullptr;
  Vec3 point;
  float distance = 0;
  const std::string& Tag() const;
};

class Physics {
 public:
  // The nearest enabled collider on an active object that the ray enters within maxDistance.
  static bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit);
};

}  // namespace mt
