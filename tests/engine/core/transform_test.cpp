/*
 * Checks how a transform's local and world values relate: through a parent's position, rotation
 * and scale, under turns about world axes, and across a change of parent. Each test puts an Engine
 * on the stack before it creates objects, then compares results to within 1e-4, so rounding in the
 * rotations doesn't fail them.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace mt {
namespace {

void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Transform, WorldPositionFollowsParentPositionRotationAndScale) {
  Engine engine;
  auto* parent = GameObject::Create("p");
  parent->transform.localPosition = {10, 0, 0};
  parent->transform.localRotation = Quat::AngleAxis(90, Vec3::Up());
  parent->transform.localScale = {2, 2, 2};
  auto* child = GameObject::Create("c", parent);
  child->transform.localPosition = {1, 0, 0};
  // 90 degrees about y takes +x to -z; scale 2 doubles the offset.
  ExpectNear(child->transform.Position(), {10, 0, -2});
  // The world offset from the parent is (0, 5, 0); the turn about y leaves it alone and the scale
  // of 2 halves it.
  child->transform.SetPosition({10, 5, 0});
  ExpectNear(child->transform.localPosition, {0, 2.5f, 0});
  ExpectNear(parent->transform.InverseTransformPoint(parent->transform.TransformPoint({3, 4, 5})), {3, 4, 5});
}

TEST(Transform, RotateAboutAWorldAxisThroughItsPositionKeepsThePosition) {
  Engine engine;
  auto* o = GameObject::Create("o");
  o->transform.localPosition = {1, 2, 3};
  o->transform.Rotate(Vec3::Right(), 90, Space::World);
  ExpectNear(o->transform.Position(), {1, 2, 3});
  // A quarter turn about +x takes +y to +z.
  ExpectNear(o->transform.Rotation() * Vec3::Up(), {0, 0, 1});
  o->transform.RotateAround({0, 0, 0}, Vec3::Up(), 180);
  ExpectNear(o->transform.Position(), {-1, 2, -3});
}

TEST(Transform, ReparentingKeepsWorldPlacementWhenAsked) {
  Engine engine;
  auto* a = GameObject::Create("a");
  a->transform.localPosition = {5, 0, 0};
  auto* o = GameObject::Create("o");
  o->transform.localPosition = {1, 1, 1};
  o->SetParent(a, true);
  ExpectNear(o->transform.Position(), {1, 1, 1});
  // Relative to the new parent, x is 1 - 5 = -4.
  ExpectNear(o->transform.localPosition, {-4, 1, 1});
  EXPECT_EQ(a->Child(0), o);
  // Gaining a parent takes o out of the root list.
  EXPECT_EQ(engine.Roots(), std::vector<GameObject*>{a});
}

}  // namespace
}  // namespace mt
