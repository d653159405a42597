/*
 * Checks how screen points turn into world rays and back, which colliders those rays hit, and
 * which camera counts as the main one. The raycast tests build a scene, let a camera fitted to the
 * canvas make a ray from a screen point, and pass it to Physics::Raycast with a maximum distance.
 * On the plane z = 0, world x and y equal canvas pixels, so object positions and screen points can
 * be compared directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/camera.h"
#include "engine/input/physics.h"

namespace mt {
namespace {

TEST(CameraView, CanvasCameraMapsThePlaneZeroOntoCanvasPixels) {
  const CameraView v = CameraView::Canvas();
  for (Vec2 p : {Vec2{0, 0}, Vec2{640, 360}, Vec2{1280, 720}, Vec2{100, 650}}) {
    Vec3 s = v.WorldToScreenPoint({p.x, p.y, 0});
    EXPECT_NEAR(s.x, p.x, 1e-3);
    EXPECT_NEAR(s.y, p.y, 1e-3);
    // The ray through that screen point comes back to the same spot on the plane z = 0.
    Ray r = v.ScreenPointToRay(p);
    // Solves origin.z + t × direction.z = 0 for the crossing with the plane; the ray must not run
    // parallel to it.
    float t = -r.origin.z / r.direction.z;
    Vec3 hit = r.GetPoint(t);
    EXPECT_NEAR(hit.x, p.x, 1e-2);
    EXPECT_NEAR(hit.y, p.y, 1e-2);
  }
}

TEST(CameraView, PerspectiveShrinksFarPoints) {
  const CameraView v = CameraView::Canvas();
  // Both points lie 200 units right of the centre at x = 640; the one 500 units deeper must appear
  // closer to it.
  Vec3 nearPt = v.WorldToScreenPoint({840, 360, 0});
  Vec3 farPt = v.WorldToScreenPoint({840, 360, 500});
  EXPECT_LT(farPt.x - 640, nearPt.x - 640);
  EXPECT_GT(farPt.z, nearPt.z);
}

// Makes a new engine for each test, so a camera created in one doesn't turn up as Camera::Main()
// in another.
class RaycastTest : public ::testing::Test {
 protected:
  Engine engine;
};

TEST_F(RaycastTest, PicksTheNearestColliderAndItsTag) {
  auto* cam = GameObject::Create("cam")->AddComponent<Camera>();
  cam->FitCanvas(true);
  // Created before the disc, so a hit on the disc shows that distance decides and not the order of
  // creation.
  auto* back = GameObject::Create("back");
  back->transform.localPosition = {640, 360, 10};
  back->tag = "Back";
  back->AddComponent<BoxCollider>()->size = {400, 400, 2};
  auto* disc = GameObject::Create("disc");
  disc->transform.localPosition = {640, 360, 0};
  disc->tag = "Disc";
  disc->AddComponent<SphereCollider>()->radius = 100;

  RaycastHit hit;
  // This point is about 14 px from the centre of both objects, so the ray meets both. The later
  // one at x = 800 is 160 px out: past the disc's radius of 100 but inside the box's half width of
  // 200.
  ASSERT_TRUE(Physics::Raycast(Camera::Main()->ScreenPointToRay({650, 370}), 100, hit));
  EXPECT_EQ(hit.gameObject, disc);
  EXPECT_EQ(hit.Tag(), "Disc");
  // Outside the disc but inside the box behind it.
  ASSERT_TRUE(Physics::Raycast(Camera::Main()->ScreenPointToRay({800, 360}), 100, hit));
  EXPECT_EQ(hit.Tag(), "Back");
}

TEST_F(RaycastTest, MissesReturnFalse) {
  GameObject::Create("cam")->AddComponent<Camera>()->FitCanvas(true);
  auto* box = GameObject::Create("box");
  box->transform.localPosition = {200, 200, 0};
  // Covers 175 to 225 in x and y, and -25 to 25 in z.
  box->AddComponent<BoxCollider>()->size = {50, 50, 50};
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(Camera::Main()->ScreenPointToRay({600, 600}), 100, hit));
  // In line with the box but beyond the maximum distance: the ortho camera stands 50 units away.
  EXPECT_TRUE(Physics::Raycast(Camera::Main()->ScreenPointToRay({200, 200}), 100, hit));
  // The near face is 50 - 25 = 25 units from the camera: within 100 but beyond 10.
  EXPECT_FALSE(Physics::Raycast(Camera::Main()->ScreenPointToRay({200, 200}), 10, hit));
}

TEST_F(RaycastTest, InactiveOrDisabledCollidersAreNotHit) {
  GameObject::Create("cam")->AddComponent<Camera>()->FitCanvas(true);
  auto* o = GameObject::Create("o");
  o->transform.localPosition = {640, 360, 0};
  auto* c = o->AddComponent<SphereCollider>();
  c->radius = 50;
  RaycastHit hit;
  // One ray serves every check, so a changed result can come only from the collider or its object.
  const Ray ray = Camera::Main()->ScreenPointToRay({640, 360});
  ASSERT_TRUE(Physics::Raycast(ray, 100, hit));
  c->SetEnabled(false);
  EXPECT_FALSE(Physics::Raycast(ray, 100, hit));
  // Enabled again, so that the next miss is due to the inactive object alone.
  c->SetEnabled(true);
  o->SetActive(false);
  EXPECT_FALSE(Physics::Raycast(ray, 100, hit));
}

TEST_F(RaycastTest, BoxColliderFollowsRotationAndScale) {
  GameObject::Create("cam")->AddComponent<Camera>()->FitCanvas(true);
  auto* o = GameObject::Create("bar");
  o->transform.localPosition = {640, 360, 0};
  o->transform.localScale = {2, 1, 1};
  o->AddComponent<BoxCollider>()->size = {100, 10, 10};  // 200 × 10 after scaling
  RaycastHit hit;
  // 90 px from the centre: inside the scaled half length of 100, though outside the unscaled 50.
  EXPECT_TRUE(Physics::Raycast(Camera::Main()->ScreenPointToRay({730, 360}), 100, hit));
  // 70 px off the centre line, where the bar reaches only 5.
  EXPECT_FALSE(Physics::Raycast(Camera::Main()->ScreenPointToRay({640, 430}), 100, hit));
  o->transform.Rotate(Vec3::Forward(), 90);  // now standing upright: 10 wide, 200 tall
  EXPECT_FALSE(Physics::Raycast(Camera::Main()->ScreenPointToRay({730, 360}), 100, hit));
  EXPECT_TRUE(Physics::Raycast(Camera::Main()->ScreenPointToRay({640, 430}), 100, hit));
}

TEST_F(RaycastTest, NoCameraMeansNoMainCamera) { EXPECT_EQ(Camera::Main(), nullptr); }

TEST_F(RaycastTest, MainCameraPrefersTheMainCameraTag) {
  auto* a = GameObject::Create("a")->AddComponent<Camera>();
  auto* bObj = GameObject::Create("b");
  bObj->tag = "MainCamera";
  auto* b = bObj->AddComponent<Camera>();
  // b comes second and wins by its tag; once its object is inactive, the untagged a is taken
  // instead.
  EXPECT_EQ(Camera::Main(), b);
  bObj->SetActive(false);
  EXPECT_EQ(Camera::Main(), a);
}

}  // namespace
}  // namespace mt
