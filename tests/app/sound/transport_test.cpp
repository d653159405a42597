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

// A tempo change at a downbeat of a run: beats go on being counted at the new length from that
// frame, a loop that joins later is placed on the new grid, and the next run starts at the new
// tempo. Before the change nothing moves.
TEST(Transport, ATempoChangeAtADownbeatCountsTheBeatsOnAtTheNewLength) {
  Transport t(pack::kDrumKit);  // 24000 frames a beat, 96000 a bar
  t.Start(1000);
  const int64_t change = 1000 + 3 * 96000;  // bar 3's downbeat
  EXPECT_EQ(t.NextDownbeat(1000 + 2 * 96000 + 1), change);
  EXPECT_EQ(t.NextDownbeat(change), change);
  t.ChangeTempo(pack::Tempo{100.0}, change);  // 28800 frames a beat
  EXPECT_EQ(t.Bpm(), 100.0);
  EXPECT_EQ(t.BeatFrames(), 28800);
  EXPECT_EQ(t.BeatFrame(11), change - 24000);  // before it, as it was
  EXPECT_EQ(t.BeatFrame(12), change);
  EXPECT_EQ(t.BeatFrame(13), change + 28800);
  EXPECT_EQ(t.BeatFramesAt(change - 1), 24000);
  EXPECT_EQ(t.BeatFramesAt(change), 28800);
  EXPECT_EQ(t.BeatAt(change - 1), 11);
  EXPECT_EQ(t.FirstBeatFrom(change + 1), 13);
  EXPECT_EQ(t.NextDownbeat(change + 1), change + 4 * 28800);
  EXPECT_EQ(t.LastChangeFrame(), change);
  Transport::Position p = t.At(change + 4 * 28800 + 14400);
  EXPECT_EQ(p.bar, 4);
  EXPECT_EQ(p.beat, 0);
  EXPECT_NEAR(p.beatPhase, 0.5, 1e-9);
  p = t.At(change - 12000);
  EXPECT_EQ(p.bar, 2);
  EXPECT_EQ(p.beat, 3);
  EXPECT_NEAR(p.beatPhase, 0.5, 1e-9);
  // Bar 3 is the second bar of a two-bar loop; one bar of the new tempo later the loop is back at
  // its start. Before the change a loop is placed on the old grid.
  EXPECT_EQ(t.ClipOffsetFor(change + 115200 + 5, 2 * 115200), 5);
  EXPECT_EQ(t.ClipOffsetFor(change, 2 * 115200), 115200);
  EXPECT_EQ(t.ClipOffsetFor(change - 10, 192000), 96000 - 10);
  // A second change replaces one set for a later frame; the next run starts at the last tempo.
  t.ChangeTempo(pack::Tempo{160.0}, change + 4 * 28800);
  t.ChangeTempo(pack::Tempo{80.0}, change);
  EXPECT_EQ(t.BeatFrame(13), change + 36000);
  t.Stop();
  t.ChangeTempo(pack::Tempo{90.0}, 0);
  t.Start(5000);
  EXPECT_EQ(t.BeatFrame(1), 5000 + 32000);
  EXPECT_EQ(t.BarFrames(), 128000);
}

}  // namespace

}  // namespace musictoy
