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

}  // namespace
}  // namespace mt
