// The screens' musical clock: where a loop that joins running loops starts, and where in the bar
// the transport is.
#include <gtest/gtest.h>

#include "app/sound/transport.h"

namespace musictoy {

namespace {

TEST(Transport, TakesItsBeatAndBarFromThePackTempo) {
  Transport launchpad(pack::kLaunchpad), kit(pack::kDrumKit);
  EXPECT_EQ(launchpad.Bpm(), 140.0);
  EXPECT_EQ(launchpad.BeatFrames(), 20571);  // 48000 * 60 / 140, rounded as the clips are
  EXPECT_EQ(launchpad.BarFrames(), 82284);
  EXPECT_EQ(kit.BarFrames(), 96000);
  EXPECT_FALSE(launchpad.IsRunning());
}

TEST(Transport, AJoiningLoopStartsWhereItsOwnLoopHasGotToSinceTheAnchor) {
  Transport t(pack::kDrumKit);                    // a bar is 96000 frames
  EXPECT_EQ(t.ClipOffsetFor(123456, 192000), 0);  // nothing runs: from the beginning
  t.Start(1000);
  struct Case {
    int64_t start, loopFrames, offset;
  };
  const Case cases[] = {
      {1000, 192000, 0},                      // together with the anchor
      {1000 + 96000 + 500, 192000, 96500},    // into the second bar of a two-bar loop
      {1000 + 96000 + 500, 96000, 500},       // a one-bar loop wraps each bar
      {1000 + 5 * 96000 + 7, 384000, 96007},  // bar 6 is the second bar of a four-bar loop
      {900, 96000, 95900},                    // a start just before the anchor
  };
  for (const Case& c : cases) EXPECT_EQ(t.ClipOffsetFor(c.start, c.loopFrames), c.offset) << c.start;
  t.Stop();
  EXPECT_EQ(t.ClipOffsetFor(1000 + 96000 + 500, 96000), 0);
}

TEST(Transport, SaysTheBarAndBeatAtAFrame) {
  Transport t(pack::kDrumKit);  // 24000 frames a beat
  t.Start(48000);
  struct Case {
    int64_t frame, bar;
    int beat;
    double phase;
  };
  const Case cases[] = {
      {48000, 0, 0, 0.0},
      {48000 + 12000, 0, 0, 0.5},
      {48000 + 3 * 24000 + 6000, 0, 3, 0.25},
      {48000 + 4 * 24000, 1, 0, 0.0},
      {48000 - 6000, -1, 3, 0.75},  // a moment before the anchor is the end of the bar before
  };
  for (const Case& c : cases) {
    Transport::Position p = t.At(c.frame);
    EXPECT_EQ(p.bar, c.bar) << c.frame;
    EXPECT_EQ(p.beat, c.beat) << c.frame;
    EXPECT_NEAR(p.beatPhase, c.phase, 1e-9) << c.frame;
  }
}

}  // namespace

}  // namespace musictoy
