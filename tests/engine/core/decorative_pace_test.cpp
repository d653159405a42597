#include <gtest/gtest.h>

#include <set>

#include "engine/core/time.h"

namespace mt {
namespace {

constexpr double kFrame = 1.0 / 60;

TEST(DecorativePace, WithoutAPaceDecorationFollowsEveryFrame) {
  ManualClock clock;
  DecorativeStep step;
  for (int i = 0; i < 90; ++i) {
    clock.Advance(kFrame);
    EXPECT_EQ(Time::DecorativeTime(), Time::RealtimeSinceStartup());
    EXPECT_EQ(step.Take(0.0125f), 0.0125f);
  }
  EXPECT_FALSE(Time::DecorativeResting());
}

TEST(DecorativePace, PacedDecorationStepsAtItsRateAndLosesNoTime) {
  ManualClock clock;
  Time::SetDecorativePace(20, 0);
  DecorativeStep step;
  std::set<double> times;
  int steps = 0;
  double handed = 0;
  for (int i = 0; i < 120; ++i) {  // two seconds at 60 frames a second
    clock.Advance(kFrame);
    times.insert(Time::DecorativeTime());
    const float share = step.Take(static_cast<float>(kFrame));
    steps += share > 0;
    handed += share;
    EXPECT_LE(Time::DecorativeTime(), Time::RealtimeSinceStartup() + 1e-9);
  }
  // 0, 0.05, ... up to two seconds (where the last frame falls is a matter of rounding).
  EXPECT_GE(times.size(), 40u);
  EXPECT_LE(times.size(), 41u);
  EXPECT_EQ(static_cast<size_t>(steps), times.size());
  // All of the time is handed out, but for what built up since the last step.
  EXPECT_LE(handed, 2.0 + 1e-4);
  EXPECT_GE(handed, 2.0 - 0.05 - 1e-4);
}

TEST(DecorativePace, DecorationRestsWithoutInputAndWakesWithIt) {
  ManualClock clock;
  Time::SetDecorativePace(20, 6);
  DecorativeStep step;
  for (int i = 0; i < 60 * 6; ++i) clock.Advance(kFrame);
  clock.Advance(kFrame);
  EXPECT_TRUE(Time::DecorativeResting());
  const double held = Time::DecorativeTime();
  EXPECT_NEAR(held, 6.0, 0.051);
  for (int i = 0; i < 60; ++i) {
    clock.Advance(kFrame);
    EXPECT_EQ(Time::DecorativeTime(), held);
    EXPECT_EQ(step.Take(static_cast<float>(kFrame)), 0.0f);
  }
  Time::NoteActivity();
  clock.Advance(kFrame);
  EXPECT_FALSE(Time::DecorativeResting());
  EXPECT_GT(Time::DecorativeTime(), held + 0.9);
  // What the rest held back is not handed out in one jump.
  EXPECT_LT(step.Take(static_cast<float>(kFrame)), 0.1f);
}

}  // namespace
}  // namespace mt
