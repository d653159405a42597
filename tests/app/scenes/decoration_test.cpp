// Decoration that rests in a window holds a look that still says what it shows: a running loop's
// ring stays lit rather than freezing wherever its pulse happened to be.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/scenes/screen_behaviours.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/ui/sprite.h"

namespace musictoy {
namespace {

constexpr double kFrame = 1.0 / 60;

TEST(Decoration, ARestingLoopRingStaysLitAndPulsesAgainOnInput) {
  mt::Engine engine;
  mt::Time::SetDecorativePace(20, 6);
  mt::GameObject* pad = mt::GameObject::Create("Pad");
  LoopIndicator* ring = AddLoopMark(pad, {40, 40}, 5, [] { return true; });
  mt::Sprite* mark = ring->mark.Get();
  ASSERT_NE(mark, nullptr);

  float dimmest = 1;
  for (int i = 0; i < 60; ++i) {  // a second of pulse: about one beat of the ring
    engine.Step(kFrame);
    dimmest = std::min(dimmest, mark->alpha);
  }
  EXPECT_LT(dimmest, 0.5f);

  // Resting starts six seconds after the last input; every rest frame keeps the ring fully lit.
  for (int i = 0; i < 60 * 6; ++i) engine.Step(kFrame);
  for (int i = 0; i < 90; ++i) {
    engine.Step(kFrame);
    ASSERT_TRUE(mt::Time::DecorativeResting());
    EXPECT_EQ(mark->alpha, 1.0f) << "rest frame " << i;
  }

  mt::Time::NoteActivity();
  dimmest = 1;
  for (int i = 0; i < 60; ++i) {
    engine.Step(kFrame);
    dimmest = std::min(dimmest, mark->alpha);
  }
  EXPECT_LT(dimmest, 0.5f);
}

}  // namespace
}  // namespace musictoy
