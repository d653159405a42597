/*
 * Runs position, alpha and scale tweens frame by frame and checks where they are, when they finish
 * and how often. Make builds an object with a Sprite and one tween whose onFinished raises
 * `finished`; tests then set from and to before the first frame. At 60 frames a second, a duration
 * of 0.5 takes 30 steps.
 */
#include "engine/ui/tween.h"
#include "engine/core/time.h"
#include "engine/ui/sprite.h"
#include "ui_fixture.h"

namespace mt::testing {
namespace {

class TweenTest : public UiTest {
 protected:
  template <class T>
  T* Make(float duration) {
    GameObject* o = GameObject::Create("t");
    // Gives TweenAlpha a widget whose alpha it can drive.
    o->AddComponent<Sprite>();
    T* t = o->AddComponent<T>();
    t->duration = duration;
    t->onFinished += Callback::Named(this, "done", [this] { ++finished; });
    return t;
  }
  void TearDown() override {
    // The IgnoreTimeScale test ends with the scale at 0, so it is put back here.
    Time::SetTimeScale(1);
    UiTest::TearDown();
  }
  int finished = 0;
};

TEST_F(TweenTest, PositionReachesExactlyItsEndInGameTimeAndFinishesOnce) {
  auto* t = Make<TweenPosition>(0.5f);
  t->from = {0.1f, 0.3f, 0};
  t->to = {100.7f, -3.3f, 0};
  Step(15);  // a quarter second: half way
  // Halfway between 0.1 and 100.7 is 50.4.
  EXPECT_NEAR(t->GetTransform().localPosition.x, 50.4f, 1e-3);
  EXPECT_EQ(finished, 0);
  Step(15);
  // Compared exactly: the end must be `to` itself, without rounding left over from interpolation.
  EXPECT_EQ(t->GetTransform().localPosition, t->to);
  EXPECT_EQ(finished, 1);
  EXPECT_FALSE(t->IsEnabled());
  Step(30);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(t->GetTransform().localPosition, t->to);
}

TEST_F(TweenTest, TweensHaltWhileTheTimeScaleIsZero) {
  auto* t = Make<TweenAlpha>(1.0f);
  t->from = 0;
  t->to = 1;
  Step(30);
  const float half = t->GetComponent<Widget>()->alpha;
  EXPECT_NEAR(half, 0.5f, 1e-4);
  Time::SetTimeScale(0);
  Step(120);
  EXPECT_EQ(t->GetComponent<Widget>()->alpha, half);
  EXPECT_EQ(finished, 0);
  Time::SetTimeScale(1);
  // The 120 halted frames add nothing, so the second half still needs its own 30.
  Step(30);
  EXPECT_EQ(t->GetComponent<Widget>()->alpha, 1.0f);
  EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, PlayReverseLandsOnFromAndFinishesAgain) {
  auto* t = Make<TweenAlpha>(0.25f);
  t->from = 0.2f;
  t->to = 0.9f;
  Step(20);
  ASSERT_EQ(finished, 1);
  t->PlayReverse();
  // 0.25 s is 15 frames; 20 leave room for the end, and the frames after it must not finish the
  // tween again.
  Step(20);
  EXPECT_EQ(t->GetComponent<Widget>()->alpha, 0.2f);
  EXPECT_EQ(finished, 2);
}

TEST_F(TweenTest, AFinishedHandlerMayPlayTheTweenBack) {
  // The press highlight pattern: fade in, and when finished fade back out once.
  auto* t = Make<TweenAlpha>(0.1f);
  t->from = 0;
  t->to = 1;
  bool forward = true;
  t->onFinished += Callback::Named(this, "back", [&] {
    // Lets the handler restart the tween once; without it each end would start another run.
    if (forward) {
      forward = false;
      t->PlayReverse();
    }
  });
  Step(30);
  EXPECT_EQ(finished, 2);
  EXPECT_EQ(t->GetComponent<Widget>()->alpha, 0.0f);
  EXPECT_FALSE(t->IsEnabled());
}

TEST_F(TweenTest, ADisabledTweenWaitsForPlayForward) {
  auto* t = Make<TweenScale>(0.5f);
  t->from = {1, 1, 1};
  t->to = {2, 2, 2};
  t->SetEnabled(false);
  // Twice the duration, so an enabled tween would have ended by now.
  Step(60);
  EXPECT_EQ(t->GetTransform().localScale, Vec3::One());
  t->PlayForward();
  Step(30);
  EXPECT_EQ(t->GetTransform().localScale, (Vec3{2, 2, 2}));
  EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, ResetToBeginningAppliesTheStartAtOnce) {
  auto* t = Make<TweenPosition>(1);
  t->from = {5, 5, 0};
  t->to = {50, 50, 0};
  Step(30);
  t->ResetToBeginning();
  // Checked without a frame in between: the reset itself writes the start position.
  EXPECT_EQ(t->GetTransform().localPosition, (Vec3{5, 5, 0}));
  EXPECT_FLOAT_EQ(t->TweenFactor(), 0);
}

TEST_F(TweenTest, DurationCanBeSetOnTheFirstFrameBeforeTheTweenMoves) {
  // A note sets its fall time on its first frame; the tween must run for that long.
  struct SetDuration : Behaviour {
    // Start runs within the first frame. With 2 s in force, 60 frames are half the way, 60 of 120.
    void Start() override { GetComponent<TweenPosition>()->duration = 2; }
  };
  GameObject* o = GameObject::Create("note");
  o->AddComponent<SetDuration>();
  auto* t = o->AddComponent<TweenPosition>();
  t->from = {0, 0, 0};
  t->to = {120, 0, 0};
  t->onFinished += Callback::Named(this, "done", [this] { ++finished; });
  Step(60);
  EXPECT_NEAR(t->GetTransform().localPosition.x, 60, 1e-3);
  Step(60);
  EXPECT_EQ(finished, 1);
}

TEST_F(TweenTest, IgnoreTimeScaleKeepsMovingAtTimeScaleZero) {
  auto* t = Make<TweenAlpha>(0.5f);
  t->from = 0;
  t->to = 1;
  t->ignoreTimeScale = true;
  Time::SetTimeScale(0);
  // With game time stopped, these 30 frames can complete 0.5 s only in unscaled time.
  Step(30);
  EXPECT_EQ(finished, 1);
}

}  // namespace
}  // namespace mt::testing
