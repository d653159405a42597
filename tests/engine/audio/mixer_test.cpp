// The mixer driven directly, as the audio thread would: commands in, blocks out.
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mt {
namespace {

std::shared_ptr<const ClipBuffer> Constant(float value, int frames, int rate = 48000) {
  return ClipBuffer::Make(std::vector<float>(frames, value), 1, rate);
}

// Frame i holds (i + 1) / 4096, so every sample tells its own index (exact in float).
std::shared_ptr<const ClipBuffer> Index(int frames, int rate = 48000) {
  std::vector<float> d(frames);
  for (int i = 0; i < frames; ++i) d[i] = static_cast<float>(i + 1) / 4096.0f;
  return ClipBuffer::Make(std::move(d), 1, rate);
}

constexpr int kBlock = 256;

// Renders one block; returns its left channel.
std::vector<float> Block(Mixer& m, int frames = kBlock) {
  std::vector<float> out(2 * static_cast<size_t>(frames));
  m.Render(out.data(), frames);
  std::vector<float> left(frames);
  for (int i = 0; i < frames; ++i) left[i] = out[2 * i];
  return left;
}

int FirstNonZero(const std::vector<float>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

TEST(MixerTest, SoftClipIsTransparentBelowTheKneeAndBoundedAbove) {
  for (float x : {0.0f, 0.1f, -0.5f, 0.75f, 0.9f, -0.9f}) EXPECT_EQ(Mixer::SoftClip(x), x) << x;
  float previous = Mixer::SoftClip(0.9f);
  for (float x = 0.901f; x < 20.0f; x *= 1.01f) {
    const float y = Mixer::SoftClip(x);
    ASSERT_GE(y, previous) << x;  // monotonic
    ASSERT_LE(y, 1.0f) << x;
    ASSERT_EQ(Mixer::SoftClip(-x), -y) << x;  // odd
    previous = y;
  }
  // Continuous at the knee: no step between 0.9 and just above it.
  EXPECT_NEAR(Mixer::SoftClip(0.9001f), 0.9001f, 1e-6);
  EXPECT_GT(Mixer::SoftClip(5.0f), 0.999f);
}

TEST(MixerTest, CommandsBeyondTheRingWaitAndKeepTheirOrder) {
  Mixer m(48000, 256, 8, /*commandCapacity=*/16);
  const int s = m.CreateSource();
  ASSERT_GE(s, 0);
  auto tick = Constant(0.001f, 48000);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(m.PlayOneShot(s, tick, 1.0f).valid());
  SourceParams quiet;
  quiet.volume = 0.5f;
  m.SetParams(s, quiet);  // must land after every play above
  std::vector<float> out(2 * 64);
  float last = 0;
  for (int round = 0; round < 20; ++round) {
    m.Render(out.data(), 64);
    last = out[2 * 63];
    m.Collect();  // hands on the commands that waited for room
  }
  EXPECT_NEAR(last, 100 * 0.001f * 0.5f, 1e-5);
}

TEST(MixerTest, SourceSlotsRunOutAndComeBack) {
  Mixer m(48000, 16, 3);
  EXPECT_GE(m.CreateSource(), 0);
  const int b = m.CreateSource();
  EXPECT_GE(m.CreateSource(), 0);
  EXPECT_EQ(m.CreateSource(), -1);
  m.DestroySource(b);
  EXPECT_EQ(m.CreateSource(), b);
}

TEST(MixerTest, AReusedSourceStartsFromDefaultSettings) {
  Mixer m(48000, 16, 1);
  int s = m.CreateSource();
  SourceParams muted;
  muted.mute = true;
  m.SetParams(s, muted);
  m.DestroySource(s);
  s = m.CreateSource();
  m.PlayOneShot(s, Constant(0.5f, 100), 1.0f);
  std::vector<float> out(2 * 10);
  m.Render(out.data(), 10);
  EXPECT_EQ(out[0], 0.5f);
}

TEST(MixerTest, VoiceStateComesBackThroughAtomics) {
  Mixer m(48000);
  const int s = m.CreateSource();
  VoiceHandle h = m.PlayMain(s, Constant(0.5f, 1000));
  EXPECT_TRUE(m.IsVoicePlaying(h));
  EXPECT_EQ(m.VoicePosition(h), 0);
  std::vector<float> out(2 * 600);
  m.Render(out.data(), 600);
  EXPECT_EQ(m.VoicePosition(h), 600);
  m.Render(out.data(), 600);
  EXPECT_FALSE(m.IsVoicePlaying(h));
  EXPECT_EQ(m.BusyVoices(), 1);  // until the game side collects it
  m.Collect();
  EXPECT_EQ(m.BusyVoices(), 0);
  EXPECT_FALSE(m.IsVoicePlaying(h));  // also once its slot is free for others
}

TEST(MixerTest, ASecondMainPlayReplacesTheFirst) {
  Mixer m(48000);
  const int s = m.CreateSource();
  VoiceHandle first = m.PlayMain(s, Constant(0.25f, 4800));
  VoiceHandle second = m.PlayMain(s, Constant(0.5f, 4800));
  std::vector<float> out(2 * 10);
  m.Render(out.data(), 10);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_FALSE(m.IsVoicePlaying(first));
  EXPECT_TRUE(m.IsVoicePlaying(second));
}

TEST(MixerTest, NanSettingsPlaySilentAtUnitSpeed) {
  Mixer m(48000);
  const int s = m.CreateSource();
  SourceParams p;
  p.volume = NAN;
  p.pitch = NAN;
  m.SetParams(s, p);
  VoiceHandle h = m.PlayMain(s, Constant(0.5f, 4800));
  std::vector<float> out(2 * 100, 1.0f);
  m.Render(out.data(), 100);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(m.VoicePosition(h), 100);
}

TEST(MixerTest, PitchChangesRampInsteadOfJumping) {
  // A pitch jump from 1 to 2 spreads over kPitchRampFrames: the position after a block lies
  // between what either speed alone would give.
  Mixer m(48000);
  const int s = m.CreateSource();
  VoiceHandle h = m.PlayMain(s, Constant(0.5f, 48000));
  std::vector<float> out(2 * 512);
  m.Render(out.data(), 512);
  SourceParams fast;
  fast.pitch = 2;
  m.SetParams(s, fast);
  m.Render(out.data(), 512);
  const int64_t pos = m.VoicePosition(h);
  EXPECT_GT(pos, 512 + 512);
  EXPECT_LT(pos, 512 + 2 * 512);
  // Ramp: 256 frames averaging 1.5, then 256 at 2.
  EXPECT_NEAR(static_cast<double>(pos), 512 + 256 * 1.5 + 256 * 2, 2);
}

struct StartCase {
  int offset;  // frame within the block the voice is scheduled for
  bool main;
};

class ScheduledStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ScheduledStartTest, AVoiceIsFirstHeardAtExactlyItsStartFrame) {
  Mixer m(48000);
  const int s = m.CreateSource();
  Block(m);
  Block(m);
  // Scheduled two blocks ahead: the next block stays silent, the one after starts at the offset.
  const int64_t target = m.RenderedFrames() + kBlock + GetParam().offset;
  PlayOptions at;
  at.startFrame = target;
  auto clip = Index(4 * kBlock);
  const VoiceHandle h = GetParam().main ? m.PlayMain(s, clip, at) : m.PlayOneShot(s, clip, 1.0f, at);
  EXPECT_TRUE(m.IsVoicePlaying(h));  // playing (waiting for its frame) as the game sees it
  const std::vector<float> before = Block(m);
  EXPECT_EQ(FirstNonZero(before), -1);
  EXPECT_EQ(m.VoicePosition(h), 0);
  ASSERT_EQ(m.RenderedFrames() + m.LatencyFrames(), target - GetParam().offset);
  const std::vector<float> heard = Block(m);
  ASSERT_EQ(FirstNonZero(heard), GetParam().offset);
  for (int i = GetParam().offset; i < kBlock; ++i) ASSERT_EQ(heard[i], clip->data[i - GetParam().offset]) << i;
  EXPECT_EQ(m.VoicePosition(h), kBlock - GetParam().offset);
}

INSTANTIATE_TEST_SUITE_P(Offsets, ScheduledStartTest,
                         ::testing::Values(StartCase{0, false}, StartCase{1, false}, StartCase{77, false},
                                           StartCase{kBlock - 1, false}, StartCase{0, true}, StartCase{130, true},
                                           StartCase{kBlock - 1, true}));

TEST(MixerTest, StartsInThePastOrUnsetBeginAtTheNextBlock) {
  Mixer m(48000);
  const int s = m.CreateSource();
  Block(m);
  auto clip = Index(1000);
  PlayOptions past;
  past.startFrame = 3;
  m.PlayOneShot(s, clip, 1.0f, past);
  m.PlayOneShot(s, clip, 1.0f);  // -1
  const std::vector<float> heard = Block(m);
  EXPECT_EQ(heard[0], 2 * clip->data[0]);
  EXPECT_EQ(heard[kBlock - 1], 2 * clip->data[kBlock - 1]);
}

TEST(MixerTest, AStartInALaterBlockOfALongRenderLandsOnItsFrame) {
  // One Render call of several chunks: the start frame counts across them.
  Mixer m(48000);
  const int s = m.CreateSource();
  PlayOptions at;
  at.startFrame = Mixer::kMaxChunk + 300;
  auto clip = Index(500);
  m.PlayOneShot(s, clip, 1.0f, at);
  const std::vector<float> heard = Block(m, 3 * Mixer::kMaxChunk);
  EXPECT_EQ(FirstNonZero(heard), Mixer::kMaxChunk + 300 + m.LatencyFrames());
  EXPECT_EQ(m.RenderedFrames(), 3 * Mixer::kMaxChunk);
}

TEST(MixerTest, ClipOffsetsStartInsideTheClipAndLoopsWrapThem) {
  Mixer m(48000);
  auto clip = Index(1000);
  const int oneShot = m.CreateSource();
  PlayOptions into;
  into.clipOffset = 100;
  m.PlayOneShot(oneShot, clip, 1.0f, into);
  std::vector<float> heard = Block(m);
  EXPECT_EQ(heard[0], clip->data[100]);
  EXPECT_EQ(heard[kBlock - 1], clip->data[100 + kBlock - 1]);
  m.StopAll(oneShot);
  Block(m);

  const int looped = m.CreateSource();
  SourceParams loop;
  loop.loop = true;
  m.SetParams(looped, loop);
  PlayOptions wrapped;
  wrapped.clipOffset = 2 * 1000 + 900;  // wraps to frame 900
  const VoiceHandle h = m.PlayMain(looped, clip, wrapped);
  heard = Block(m);
  EXPECT_EQ(heard[0], clip->data[900]);
  EXPECT_EQ(heard[99], clip->data[999]);
  EXPECT_EQ(heard[100], clip->data[0]);  // and on round the loop
  EXPECT_EQ(m.VoicePosition(h), (900 + kBlock) % 1000);
}

TEST(MixerTest, AnOffsetPastTheEndOfAOneShotPlaysNothingAndEnds) {
  Mixer m(48000);
  const int s = m.CreateSource();
  PlayOptions beyond;
  beyond.clipOffset = 1000;
  const VoiceHandle h = m.PlayOneShot(s, Index(1000), 1.0f, beyond);
  EXPECT_EQ(FirstNonZero(Block(m)), -1);
  EXPECT_FALSE(m.IsVoicePlaying(h));
  m.Collect();
  EXPECT_EQ(m.BusyVoices(), 0);
}

}  // namespace
}  // namespace mt
