// The output clock: block stamps on a fake wall clock in, event times out as output frames.
#include "engine/audio/output_clock.h"

#include <gtest/gtest.h>

#include "engine/core/time.h"

namespace mt {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 128;

// Stamps `count` blocks from frame `frame`, one every `period` seconds from wall `wall`, with
// `late[i]` seconds added to the i-th.
void Feed(OutputClock& c, double wall, int64_t frame, int count, double period, const std::vector<double>& late = {}) {
  for (int i = 0; i < count; ++i)
    c.Add(
        {wall + i * period + (i < static_cast<int>(late.size()) ? late[i] : 0.0), frame + int64_t{i} * kBlock, kBlock});
}

TEST(OutputClockTest, NothingMapsBeforeTheFirstBlock) {
  OutputClock c(kRate);
  EXPECT_FALSE(c.HasFit());
  EXPECT_EQ(c.FrameAt(12.0), -1);
}

TEST(OutputClockTest, ADeviceOnTimeMapsWallTimeToTheFrameDueThen) {
  OutputClock c(kRate);
  Feed(c, 100.0, 0, 40, double(kBlock) / kRate);
  EXPECT_NEAR(c.Rate(), kRate, 1e-6);
  EXPECT_EQ(c.FrameAt(100.0), 0);
  EXPECT_EQ(c.FrameAt(100.0 + 0.5), 24000);
  EXPECT_EQ(c.FrameAt(100.0 + 0.1 + 0.5 / kRate), 4800);
  EXPECT_NEAR(c.WallAt(24000), 100.5, 1e-9);
}

TEST(OutputClockTest, OneLateCallbackDoesNotMoveTheLine) {
  OutputClock c(kRate);
  const double period = double(kBlock) / kRate;
  Feed(c, 100.0, 0, 40, period);
  const int64_t before = c.FrameAt(100.2);
  c.Add({100.0 + 40 * period + 0.002, 40 * kBlock, kBlock});  // 2 ms late, the next on time again
  EXPECT_EQ(c.FrameAt(100.2), before);
  c.Add({100.0 + 41 * period, 41 * kBlock, kBlock});
  EXPECT_EQ(c.FrameAt(100.2), before);
}

TEST(OutputClockTest, ADeviceThatSlipsIsFollowedWithinTwoBlocks) {
  OutputClock c(kRate);
  const double period = double(kBlock) / kRate;
  Feed(c, 100.0, 0, 40, period);
  // From block 40 on every callback comes 3 ms later than before: the device has slipped.
  Feed(c, 100.0 + 40 * period + 0.003, 40 * kBlock, 2, period);
  EXPECT_EQ(c.FrameAt(100.0 + 41 * period + 0.003), 41 * kBlock);
}

TEST(OutputClockTest, ADeviceThatRunsFastIsMeasuredByItsBlocksNotTheNominalRate) {
  OutputClock c(kRate);
  const double period = 0.00207;  // 128 frames every 2.07 ms, with a long gap now and then
  std::vector<double> late(60, 0.0);
  for (size_t i = 7; i < late.size(); ++i) late[i] = 0.0017 * static_cast<double>(i / 7);
  Feed(c, 10.0, 0, 60, period, late);
  EXPECT_NEAR(c.Rate(), kBlock / period, 1.0);
  // Two blocks past the last stamp, on the line through it.
  const double last = 10.0 + 59 * period + late[59];
  EXPECT_EQ(c.FrameAt(last + 2 * period), 61 * kBlock);
  EXPECT_EQ(c.FirstBlockFrom(last)->frame, 59 * kBlock);
  EXPECT_EQ(c.BlockHolding(59 * kBlock + 5)->frame, 59 * kBlock);
  EXPECT_EQ(c.BlockHolding(60 * kBlock), nullptr);
}

double g_wall = 0;
double FakeWall() { return g_wall; }

// The whole road of a press on a fake wall clock: its real time, back to the wall, onto the output
// clock a fixed delay later — the same frame whenever in the frame the press came.
TEST(OutputClockTest, AnEventTimeMapsToTheFrameAFixedDelayAfterIt) {
  OutputClock c(kRate);
  Feed(c, 200.0, 0, 40, double(kBlock) / kRate);
  g_wall = 200.05;
  Time::SetWallClock(&FakeWall);
  const double frameStart = Time::RealtimeAtWall(g_wall);
  for (double arrival : {0.0, 0.003, 0.011}) {
    SCOPED_TRACE(arrival);
    g_wall = 200.05 + arrival;
    const double event = Time::RealtimeNow();
    EXPECT_NEAR(event - frameStart, arrival, 1e-12);
    const double latency = 0.0037;
    EXPECT_EQ(c.FrameAt(Time::WallAtRealtime(event) + latency),
              static_cast<int64_t>((0.05 + arrival + latency) * kRate + 1e-6));
  }
  Time::SetWallClock(nullptr);
  EXPECT_DOUBLE_EQ(Time::RealtimeNow(), Time::RealtimeSinceStartup());  // headless: frame time only
}

}  // namespace
}  // namespace mt
