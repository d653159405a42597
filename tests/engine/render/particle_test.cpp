/*
 * Runs particle systems in an engine stepped by fixed frames of a sixtieth of a second and checks
 * their counts, flight, look, repeatability and drawing. The fixture's systems emit 30 particles a
 * second that live for two seconds, so the expected counts follow from the elapsed game time
 * alone. The random state is seeded before each test and the time scale put back after it.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderer.h"

namespace mt {
namespace {

constexpr double kFrame = 1.0 / 60.0;

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override { Random::InitState(7); }
  void TearDown() override { Time::SetTimeScale(1); }
  ParticleSystem* Make(GameObject* parent = nullptr) {
    auto* ps = GameObject::Create("fx", parent)->AddComponent<ParticleSystem>();
    ps->emissionRate = 30;
    ps->startLifetime = 2;
    return ps;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  Engine engine;
};

TEST_F(ParticleTest, EmitsAtItsRateAndParticlesDieAfterTheirLifetime) {
  ParticleSystem* ps = Make();
  Frames(60);
  EXPECT_EQ(ps->ParticleCount(), 30);
  ps->Stop();
  // After 125 frames (2.08 s) the particles born in the first 0.08 s are gone; after 185 frames
  // even those born just before the stop, at 1 s, have outlived their two seconds.
  Frames(65);  // the oldest are now more than two seconds old
  EXPECT_LT(ps->ParticleCount(), 30);
  EXPECT_GT(ps->ParticleCount(), 0);
  Frames(60);
  EXPECT_EQ(ps->ParticleCount(), 0);
}

TEST_F(ParticleTest, TheEngineAdvancesParticlesWithGameTime) {
  ParticleSystem* ps = Make();
  Time::SetTimeScale(0);
  Frames(60);
  EXPECT_EQ(ps->ParticleCount(), 0);
  // Sixty frames at half speed make 0.5 s of game time, and 0.5 × 30 gives 15.
  Time::SetTimeScale(0.5f);
  Frames(60);
  EXPECT_EQ(ps->ParticleCount(), 15);
}

TEST_F(ParticleTest, SimulateAdvancesByHandWithChildrenAndWithoutRestart) {
  ParticleSystem* parent = Make();
  ParticleSystem* child = Make(parent->GetGameObject());
  // With game time halted, frames add no particles, so the counts below come from Simulate alone.
  Time::SetTimeScale(0);
  Frames(2);
  parent->Simulate(0.5f);
  EXPECT_EQ(parent->ParticleCount(), 15);
  EXPECT_EQ(child->ParticleCount(), 15);
  parent->Simulate(0.5f, true, false);  // goes on from where it was
  EXPECT_EQ(parent->ParticleCount(), 30);
  // Without children the parent goes from 30 to 45 while the child stays at 30; leaving out the
  // last argument does not restart.
  parent->Simulate(0.5f, false);
  EXPECT_EQ(parent->ParticleCount(), 45);
  EXPECT_EQ(child->ParticleCount(), 30);
  parent->Simulate(0.1f, false, true);  // a restart starts over
  EXPECT_EQ(parent->ParticleCount(), 3);
}

TEST_F(ParticleTest, GravityBendsTheFlightAndColourAndSizeFollowTheLife) {
  ParticleSystem* ps = Make();
  // The high rate fills the single slot within the first frame, which leaves one particle to
  // follow.
  ps->emissionRate = 1000;
  ps->maxParticles = 1;
  ps->spreadAngle = 0;
  ps->direction = {1, 0, 0};
  ps->startSpeed = 100;
  ps->gravity = {0, -200, 0};
  ps->startColor = {1, 0, 0, 1};
  ps->endColor = {0, 0, 1, 0};
  ps->startSize = 10;
  ps->endSizeFactor = 3;
  Frames(1);
  ps->Stop();
  ASSERT_EQ(ps->ParticleCount(), 1);
  // One second is half of the life: x is 100 × 1, y is -200 × 1² / 2 = -100, red is halfway from 1
  // to 0, and the size is halfway from 10 to 30.
  Frames(60);
  const Particle& p = ps->Particles()[0];
  EXPECT_NEAR(p.position.x, 100, 3);
  EXPECT_LT(p.position.y, -90);  // about -100 after a second of falling
  EXPECT_NEAR(ps->ColorAt(p).r, 0.5f, 0.02f);
  EXPECT_NEAR(ps->SizeAt(p), 20, 0.4f);
}

TEST_F(ParticleTest, SeededRunsRepeat) {
  auto run = [&] {
    // Seeding inside the lambda gives both runs the same random sequence.
    Random::InitState(99);
    Engine e;
    auto* ps = GameObject::Create("fx")->AddComponent<ParticleSystem>();
    for (int i = 0; i < 30; ++i) e.Step(kFrame);
    return ps->Particles().back().velocity;
  };
  EXPECT_EQ(run(), run());
}

TEST_F(ParticleTest, ParticlesAreDrawnThroughTheirRenderer) {
  ParticleSystem* ps = Make();
  auto* r = ps->GetGameObject()->AddComponent<ParticleSystemRenderer>();
  Frames(10);
  DrawList list = BuildDrawList();
  ASSERT_EQ(list.items.size(), 1u);
  // A particle is a quad of two triangles, hence six vertices.
  EXPECT_EQ(list.items[0].vertices.size(), static_cast<size_t>(ps->ParticleCount()) * 6);
  r->SetEnabled(false);
  EXPECT_TRUE(BuildDrawList().items.empty());
}

}  // namespace
}  // namespace mt
