// The mixer driven directly, as the audio thread would: commands in, blocks out.
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/core/log.h"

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

// Renders `blocks` blocks; the left channel of them all.
std::vector<float> Blocks(Mixer& m, int blocks) {
  std::vector<float> all;
  for (int b = 0; b < blocks; ++b) {
    const std::vector<float> one = Block(m);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

constexpr float kBus = Mixer::kHeadroom;  // what the master bus leaves of a quiet mix

int FirstNonZero(const std::vector<float>& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

// A clip refused or out of memory is silence that holds no samples (validFrames 0): every way of
// playing it, looping, faster, backwards, with other voices, is silence and reads no sample.
TEST(MixerTest, SilenceThatHoldsNoSamplesPlaysInEveryWay) {
  for (int channels : {1, 2, 6}) {
    SCOPED_TRACE(channels);
    Mixer m(48000, 16, 4);
    auto silent = std::make_shared<ClipBuffer>();
    silent->channels = channels;
    silent->frames = 48000;
    silent->frequency = 48000;
    const SourceHandle a = m.CreateSource(), b = m.CreateSource();
    SourceParams looping;
    looping.loop = true;
    m.SetParams(a, looping);
    m.PlayMain(a, silent);
    m.PlayOneShot(b, silent, 1.0f);
    m.SetRate(a, 1.7f);
    const std::vector<float> forward = Blocks(m, 20);
    m.SetRate(a, -0.6f);
    m.SetRate(b, -1.0f);
    const std::vector<float> backward = Blocks(m, 20);
    EXPECT_EQ(FirstNonZero(forward), -1);
    EXPECT_EQ(FirstNonZero(backward), -1);
  }
}

TEST(MixerTest, CommandsBeyondTheRingWaitAndKeepTheirOrder) {
  Mixer m(48000, 256, 8, /*commandCapacity=*/16);
  const SourceHandle s = m.CreateSource();
  ASSERT_TRUE(s.Valid());
  auto tick = Constant(0.001f, 48000);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(m.PlayOneShot(s, tick, 1.0f).Valid());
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
  EXPECT_NEAR(last, 100 * 0.001f * 0.5f * kBus, 1e-5);
}

TEST(MixerTest, SourceSlotsRunOutAndComeBack) {
  Mixer m(48000, 16, 3);
  EXPECT_TRUE(m.CreateSource().Valid());
  const SourceHandle b = m.CreateSource();
  EXPECT_TRUE(m.CreateSource().Valid());
  EXPECT_FALSE(m.CreateSource().Valid());
  m.DestroySource(b);
  const SourceHandle again = m.CreateSource();
  EXPECT_EQ(again.slot, b.slot);
  EXPECT_TRUE(m.IsLive(again));
  EXPECT_FALSE(m.IsLive(b));
}

TEST(MixerTest, AReusedSourceStartsFromDefaultSettings) {
  Mixer m(48000, 16, 1);
  SourceHandle s = m.CreateSource();
  SourceParams muted;
  muted.mute = true;
  m.SetParams(s, muted);
  m.DestroySource(s);
  s = m.CreateSource();
  m.PlayOneShot(s, Constant(0.5f, 100), 1.0f);
  EXPECT_EQ(Block(m)[m.LatencyFrames()], 0.5f * kBus);
}

TEST(MixerTest, VoiceStateComesBackThroughAtomics) {
  Mixer m(48000);
  const SourceHandle s = m.CreateSource();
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
  const SourceHandle s = m.CreateSource();
  VoiceHandle first = m.PlayMain(s, Constant(0.25f, 4800));
  VoiceHandle second = m.PlayMain(s, Constant(0.5f, 4800));
  // The first was cut before it was heard: nothing of it, not even a fade.
  EXPECT_EQ(Block(m)[m.LatencyFrames()], 0.5f * kBus);
  EXPECT_FALSE(m.IsVoicePlaying(first));
  EXPECT_TRUE(m.IsVoicePlaying(second));
}

TEST(MixerTest, NanSettingsPlaySilentAtUnitSpeed) {
  Mixer m(48000);
  const SourceHandle s = m.CreateSource();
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
  const SourceHandle s = m.CreateSource();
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
  const SourceHandle s = m.CreateSource();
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
  // The mix runs the latency ahead of the output: the voice may have begun there already.
  EXPECT_EQ(m.VoicePosition(h), std::max(0, m.LatencyFrames() - GetParam().offset));
  ASSERT_EQ(m.RenderedFrames(), target - GetParam().offset);
  const std::vector<float> heard = Block(m);
  ASSERT_EQ(FirstNonZero(heard), GetParam().offset);
  for (int i = GetParam().offset; i < kBlock; ++i) ASSERT_EQ(heard[i], kBus * clip->data[i - GetParam().offset]) << i;
  // The position is the mix's, which runs the latency ahead of what is heard.
  EXPECT_EQ(m.VoicePosition(h), kBlock - GetParam().offset + m.LatencyFrames());
}

INSTANTIATE_TEST_SUITE_P(Offsets, ScheduledStartTest,
                         ::testing::Values(StartCase{0, false}, StartCase{1, false}, StartCase{77, false},
                                           StartCase{kBlock - 1, false}, StartCase{0, true}, StartCase{130, true},
                                           StartCase{kBlock - 1, true}));

TEST(MixerTest, StartsInThePastAreHeardAtTheNextBlockAndUnsetOnesAtItsFirstMixedFrame) {
  Mixer m(48000);
  const SourceHandle a = m.CreateSource(), b = m.CreateSource();
  Block(m);
  auto clip = Index(1000);
  PlayOptions past;
  past.startFrame = 3;
  m.PlayOneShot(a, clip, 1.0f, past);
  m.PlayOneShot(b, clip, 1.0f);  // -1
  const std::vector<float> heard = Blocks(m, 2);
  // The past start is heard from the first frame the next block puts out (through the look-ahead),
  // the unset one where that block's mix first comes out, the latency later.
  const int d = m.LatencyFrames();
  EXPECT_EQ(FirstNonZero(heard), 0);
  for (int i = 0; i < d; ++i) ASSERT_EQ(heard[i], kBus * clip->data[i]) << i;
  EXPECT_EQ(heard[d], kBus * (clip->data[d] + clip->data[0]));
  EXPECT_EQ(heard[d + 300], kBus * (clip->data[d + 300] + clip->data[300]));
}

struct LookAheadCase {
  int block;   // frames per Render, as the device asks
  int offset;  // the start's frame after the next block's first, under the latency
  bool main;
};

class LookAheadStartTest : public ::testing::TestWithParam<LookAheadCase> {};

// A press is scheduled about one block after its event: for most of a block's phases that frame
// lies inside what the mix has already passed on to the limiter's look-ahead.
TEST_P(LookAheadStartTest, AStartInsideTheLookAheadIsHeardAtItsFrame) {
  const LookAheadCase c = GetParam();
  Mixer m(48000);
  const SourceHandle s = m.CreateSource();
  Block(m, c.block);
  Block(m, c.block);
  ASSERT_LT(c.offset, m.LatencyFrames());
  PlayOptions at;
  at.startFrame = m.RenderedFrames() + c.offset;
  auto clip = Index(4 * c.block);
  const VoiceHandle h = c.main ? m.PlayMain(s, clip, at) : m.PlayOneShot(s, clip, 1.0f, at);
  const std::vector<float> heard = Block(m, c.block);
  ASSERT_EQ(FirstNonZero(heard), c.offset);
  for (int i = c.offset; i < c.block; ++i) ASSERT_EQ(heard[i], kBus * clip->data[i - c.offset]) << i;
  // On it goes without a seam, and the position is the mix's, the latency ahead of what is heard.
  const std::vector<float> next = Block(m, c.block);
  for (int i = 0; i < c.block; ++i) ASSERT_EQ(next[i], kBus * clip->data[c.block - c.offset + i]) << i;
  EXPECT_EQ(m.VoicePosition(h), 2 * c.block - c.offset + m.LatencyFrames());
}

INSTANTIATE_TEST_SUITE_P(Offsets, LookAheadStartTest,
                         ::testing::Values(LookAheadCase{128, 0, false}, LookAheadCase{128, 1, false},
                                           LookAheadCase{128, 24, false}, LookAheadCase{128, 95, false},
                                           LookAheadCase{128, 50, true}, LookAheadCase{256, 0, true},
                                           LookAheadCase{256, 37, false}, LookAheadCase{64, 40, false}));

// The press path's arithmetic: an event anywhere in a block, its start one block and the margin
// after it, the command applied at the next block. Every press is heard the same time after it.
TEST(MixerTest, PressesAtEveryPhaseOfABlockAreHeardTheSameTimeAfterTheirEvent) {
  constexpr int kDeviceBlock = 128;
  const int delay = kDeviceBlock + static_cast<int>(std::lround(AudioEngine::kInputLatencyMargin * 48000));
  auto clip = Constant(0.5f, 64);
  for (int phase = 0; phase < kDeviceBlock; phase += 9) {
    Mixer m(48000);
    const SourceHandle s = m.CreateSource();
    for (int b = 0; b < 4; ++b) Block(m, kDeviceBlock);
    // The event came `phase` frames into the block now playing; the next callback applies it.
    const int64_t event = m.RenderedFrames() - kDeviceBlock + phase;
    PlayOptions at;
    at.startFrame = event + delay;
    m.PlayOneShot(s, clip, 1.0f, at);
    std::vector<float> heard;
    for (int b = 0; b < 4; ++b) {
      const std::vector<float> one = Block(m, kDeviceBlock);
      heard.insert(heard.end(), one.begin(), one.end());
    }
    const int64_t first = m.RenderedFrames() - static_cast<int64_t>(heard.size()) + FirstNonZero(heard);
    EXPECT_EQ(first - event, delay) << "phase " << phase;
  }
}

TEST(MixerTest, AStartInALaterBlockOfALongRenderLandsOnItsFrame) {
  // One Render call of several chunks: the start frame counts across them.
  Mixer m(48000);
  const SourceHandle s = m.CreateSource();
  PlayOptions at;
  at.startFrame = Mixer::kMaxChunk + 300;
  auto clip = Index(500);
  m.PlayOneShot(s, clip, 1.0f, at);
  const std::vector<float> heard = Block(m, 3 * Mixer::kMaxChunk);
  EXPECT_EQ(FirstNonZero(heard), Mixer::kMaxChunk + 300);
  EXPECT_EQ(m.RenderedFrames(), 3 * Mixer::kMaxChunk);
}

TEST(MixerTest, ClipOffsetsStartInsideTheClipAndLoopsWrapThem) {
  Mixer m(48000);
  auto clip = Index(1000);
  const SourceHandle oneShot = m.CreateSource();
  PlayOptions into;
  into.clipOffset = 100;
  m.PlayOneShot(oneShot, clip, 1.0f, into);
  const int d = m.LatencyFrames(), fade = m.FadeFrames();
  std::vector<float> heard = Blocks(m, 2);
  // Opening inside the clip fades in, then plays the clip from the offset on.
  EXPECT_EQ(heard[d], 0.0f);
  EXPECT_GT(heard[d + fade / 2], 0.0f);
  EXPECT_LT(heard[d + fade / 2], kBus * clip->data[100 + fade / 2]);
  for (int i = fade; i < 300; ++i) ASSERT_EQ(heard[d + i], kBus * clip->data[100 + i]) << i;
  m.StopAll(oneShot);
  Blocks(m, 2);

  const SourceHandle looped = m.CreateSource();
  SourceParams loop;
  loop.loop = true;
  m.SetParams(looped, loop);
  PlayOptions wrapped;
  wrapped.clipOffset = 2 * 1000 + 700;  // wraps to frame 700
  const VoiceHandle h = m.PlayMain(looped, clip, wrapped);
  heard = Blocks(m, 2);
  EXPECT_EQ(heard[d], 0.0f);  // fading in
  for (int i = fade; i < 2 * kBlock - d; ++i) ASSERT_EQ(heard[d + i], kBus * clip->data[(700 + i) % 1000]) << i;
  EXPECT_EQ(heard[d + 300], kBus * clip->data[0]);  // on round the loop
  EXPECT_EQ(m.VoicePosition(h), (700 + 2 * kBlock) % 1000);
}

// A loop switched over to a longer clip (the same loop stretched to a slower tempo) at a frame:
// up to that frame it plays its own clip, from that frame on the new clip at the same share of
// its length, sample for sample, with no fade; the switch lands on its frame inside a block.
TEST(MixerTest, ALoopSwitchesToAStretchedClipOnItsFrameAtTheSameShareOfItsLength) {
  Mixer m(48000);
  auto clip = Index(1000);
  std::vector<float> longer(1500);
  for (int i = 0; i < 1500; ++i) longer[i] = -static_cast<float>(i + 1) / 4096.0f;  // told apart by sign
  auto stretched = ClipBuffer::Make(longer, 1, 48000);
  const SourceHandle s = m.CreateSource();
  SourceParams loop;
  loop.loop = true;
  m.SetParams(s, loop);
  PlayOptions start;
  start.startFrame = 0;
  const VoiceHandle h = m.PlayMain(s, clip, start);
  Blocks(m, 2);  // output frames 0..511: output frame t is clip frame t (the start is met to the sample)
  const int64_t at = 2 * kBlock + 200;  // inside the third block
  m.SwitchVoiceAt(h, stretched, at);
  std::vector<float> heard = Blocks(m, 4);
  const int64_t first = 2 * kBlock;
  for (int64_t t = first; t < at; ++t)
    ASSERT_EQ(heard[static_cast<size_t>(t - first)], kBus * clip->data[static_cast<size_t>(t % 1000)]) << t;
  // At `at` the loop had reached frame at % 1000 of 1000: the same share of 1500 is 1.5 times it.
  for (int64_t t = at; t < first + 4 * kBlock; ++t) {
    const int64_t pos = (at % 1000) * 3 / 2 + (t - at);
    ASSERT_EQ(heard[static_cast<size_t>(t - first)], kBus * longer[static_cast<size_t>(pos % 1500)]) << t;
  }
  EXPECT_TRUE(m.IsVoicePlaying(h));
}

// A switch whose voice has stopped before its frame leaves the voice (and what replaced it) alone,
// and the data of both clips stays alive until no one reads it.
TEST(MixerTest, ASwitchOfAVoiceThatEndedBeforeItsFrameChangesNothing) {
  Mixer m(48000);
  auto clip = Index(1000);
  std::weak_ptr<const ClipBuffer> stretchedLeft;
  {
    auto stretched = Constant(-0.25f, 2000);
    stretchedLeft = stretched;
    const SourceHandle s = m.CreateSource();
    SourceParams loop;
    loop.loop = true;
    m.SetParams(s, loop);
    const VoiceHandle h = m.PlayMain(s, clip);
    Blocks(m, 1);
    m.SwitchVoiceAt(h, stretched, m.RenderedFrames() + 3 * kBlock);
    m.StopMain(s);
    const VoiceHandle next = m.PlayMain(s, clip);
    const std::vector<float> heard = Blocks(m, 8);
    for (float v : heard) ASSERT_GE(v, 0.0f);  // never the stretched clip
    EXPECT_TRUE(m.IsVoicePlaying(next));
  }
  m.Collect();
  Blocks(m, 1);
  m.Collect();
  EXPECT_TRUE(stretchedLeft.expired());
}

TEST(MixerTest, AnOffsetPastTheEndOfAOneShotPlaysNothingAndEnds) {
  Mixer m(48000);
  const SourceHandle s = m.CreateSource();
  PlayOptions beyond;
  beyond.clipOffset = 1000;
  const VoiceHandle h = m.PlayOneShot(s, Index(1000), 1.0f, beyond);
  EXPECT_EQ(FirstNonZero(Block(m)), -1);
  EXPECT_FALSE(m.IsVoicePlaying(h));
  m.Collect();
  EXPECT_EQ(m.BusyVoices(), 0);
}

// A mixer with one source whose main voice loops (or not) an index clip at the output rate.
struct RateRig {
  Mixer m{48000};
  SourceHandle s = m.CreateSource();
  std::shared_ptr<const ClipBuffer> clip = Index(2000);
  VoiceHandle h;
  explicit RateRig(bool loop) {
    SourceParams p;
    p.loop = loop;
    m.SetParams(s, p);
    h = m.PlayMain(s, clip);
  }
};

TEST(MixerRateTest, ANegativeRatePlaysTheClipBackwardsAndALoopWrapsPastItsStart) {
  RateRig r(true);
  Blocks(r.m, 2);  // forwards to clip frame 512
  EXPECT_EQ(r.m.VoicePosition(r.h), 2 * kBlock);
  r.m.SetRate(r.s, -1.0f);
  Block(r.m);  // the turn, ramped across this block: 1 to -1 averages 0
  EXPECT_NEAR(static_cast<double>(r.m.VoicePosition(r.h)), 2 * kBlock, 1.0);
  const std::vector<float> back = Blocks(r.m, 3);
  // Each frame one clip frame further back (the index clip falls by 1/4096 a frame), once the
  // turn has left the master bus.
  int checked = 0;
  for (int i = r.m.LatencyFrames() + 1; i < 3 * kBlock; ++i) {
    const int64_t clipFrame = std::llround(back[i] / kBus * 4096) - 1;
    if (clipFrame < 3 || clipFrame > 1990) continue;  // around the wrap
    ASSERT_NEAR(back[i] - back[i - 1], -kBus / 4096, 1e-6) << i;
    ++checked;
  }
  EXPECT_GT(checked, 2 * kBlock);
  // Past the start it goes on from the end of the loop.
  EXPECT_NEAR(static_cast<double>(r.m.VoicePosition(r.h)), 2000 + 2 * kBlock - 3 * kBlock, 1.0);
  EXPECT_TRUE(r.m.IsVoicePlaying(r.h));
}

TEST(MixerRateTest, RateChangesRampAcrossTheBlockWithoutASpeedStep) {
  // The index clip's slope is the speed: without a ramp the first difference of the output would
  // jump by the whole change in one frame; ramped it moves by 1/256 of it a frame.
  RateRig r(true);
  Blocks(r.m, 1);
  const float rates[] = {1.5f, -0.75f, 0.25f, -2.0f, 1.0f};
  std::vector<float> out;
  for (float rate : rates) {
    r.m.SetRate(r.s, rate);
    const std::vector<float> b = Block(r.m);
    out.insert(out.end(), b.begin(), b.end());
  }
  const double perFrame = kBus / 4096.0;  // output change per clip frame
  double largestTurn = 0, largestStep = 0;
  for (size_t i = 2; i < out.size(); ++i) {
    const double d1 = out[i] - out[i - 1], d0 = out[i - 1] - out[i - 2];
    if (std::fabs(d1) > 1000 * perFrame || std::fabs(d0) > 1000 * perFrame) continue;  // a loop wrap
    largestTurn = std::max(largestTurn, std::fabs(d1 - d0));
    largestStep = std::max(largestStep, std::fabs(d1));
  }
  EXPECT_LT(largestTurn, 3.5 / kBlock * perFrame + 1e-6);  // the largest change, 3.5, spread over a block
  EXPECT_LT(largestStep, 2.0 * perFrame + 1e-6);
}

TEST(MixerRateTest, RateZeroHoldsTheVoiceStillAndSilentThenItGoesOn) {
  RateRig r(false);
  Blocks(r.m, 2);
  r.m.SetRate(r.s, 0.0f);
  Block(r.m);  // slowing to a stop across the block
  const int64_t held = r.m.VoicePosition(r.h);
  const std::vector<float> still = Blocks(r.m, 3);
  EXPECT_EQ(r.m.VoicePosition(r.h), held);
  for (int i = r.m.LatencyFrames(); i < 3 * kBlock; ++i) ASSERT_EQ(still[i], 0.0f) << i;
  EXPECT_TRUE(r.m.IsVoicePlaying(r.h));
  r.m.SetRate(r.s, 1.0f);
  Blocks(r.m, 2);
  EXPECT_NEAR(static_cast<double>(r.m.VoicePosition(r.h)), held + kBlock / 2 + kBlock, 1.0);
}

TEST(MixerRateTest, AOneShotPlayedBackPastItsStartWaitsSilentAndComesBackForwards) {
  RateRig r(false);
  Block(r.m);
  r.m.SetRate(r.s, -2.0f);
  Blocks(r.m, 4);  // back past the start, and waiting there
  EXPECT_EQ(r.m.VoicePosition(r.h), 0);
  EXPECT_TRUE(r.m.IsVoicePlaying(r.h));  // not ended: a scratch can bring it back
  const std::vector<float> waiting = Blocks(r.m, 2);
  for (float v : waiting) ASSERT_EQ(v, 0.0f);
  r.m.SetRate(r.s, 1.0f);
  Blocks(r.m, 3);
  const std::vector<float> again = Block(r.m);
  // Forwards from its start again, at unit speed: the clip's frames in order.
  for (int i = 1; i < kBlock; ++i) ASSERT_NEAR(again[i] - again[i - 1], kBus / 4096, 1e-6) << i;
  EXPECT_TRUE(r.m.IsVoicePlaying(r.h));
}

// A game-side call on a source that is not in use (never made, destroyed, out of range, its slot
// since given to another source, or a slot of another mixer) is a caller's fault: it is refused,
// it leaves an error line naming the file, the line and the call, and the slot's present owner
// plays on untouched.
struct BadSourceCall {
  const char* operation;
  std::function<void(Mixer&, SourceHandle)> call;
};

const BadSourceCall kBadSourceCalls[] = {
    {"DestroySource", [](Mixer& m, SourceHandle s) { m.DestroySource(s); }},
    {"SetParams", [](Mixer& m, SourceHandle s) { m.SetParams(s, SourceParams{}); }},
    {"PlayMain", [](Mixer& m, SourceHandle s) { EXPECT_FALSE(m.PlayMain(s, Constant(0.5f, 100)).Valid()); }},
    {"PlayOneShot",
     [](Mixer& m, SourceHandle s) { EXPECT_FALSE(m.PlayOneShot(s, Constant(0.5f, 100), 1.0f).Valid()); }},
    {"StopMain", [](Mixer& m, SourceHandle s) { m.StopMain(s); }},
    {"StopAll", [](Mixer& m, SourceHandle s) { m.StopAll(s); }},
    {"SetPaused", [](Mixer& m, SourceHandle s) { m.SetPaused(s, true); }},
    {"SetRate", [](Mixer& m, SourceHandle s) { m.SetRate(s, 0.5f); }},
};

TEST(MixerCheckTest, ACallOnASourceNotInUseIsLoggedWithItsPlace) {
  for (const BadSourceCall& bad : kBadSourceCalls) {
    Mixer earlier(48000, 16, 4);
    const SourceHandle ofEarlier = earlier.CreateSource();
    Mixer m(48000, 16, 4);
    const SourceHandle destroyed = m.CreateSource();
    m.DestroySource(destroyed);
    const SourceHandle reused = m.CreateSource();  // the slot `destroyed` had, for a new owner
    ASSERT_EQ(reused.slot, destroyed.slot);
    ASSERT_EQ(ofEarlier.slot, reused.slot);
    SourceParams loop;
    loop.loop = true;
    m.SetParams(reused, loop);
    const VoiceHandle owners = m.PlayMain(reused, Constant(0.5f, 100));
    for (const SourceHandle source : {destroyed, ofEarlier, SourceHandle{}, SourceHandle{4, reused.generation}}) {
      SCOPED_TRACE(std::string(bad.operation) + " on slot " + std::to_string(source.slot));
      const std::string line =
          "engine/audio/mixer\\.cpp:[0-9]+: check failed: IsLive\\(source\\): " + std::string(bad.operation) +
          ": source " + std::to_string(source.slot) + " is not in use";
#ifdef NDEBUG
      LogCapture log;
      Log::SetConsoleEnabled(false);
      bad.call(m, source);
      Log::SetConsoleEnabled(true);
      const std::vector<std::string> errors = log.Texts(LogLevel::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_TRUE(std::regex_match(errors[0], std::regex(line))) << errors[0];
      EXPECT_EQ(m.BusyVoices(), 1);
#else
      // Debug builds stop at the fault, after the same line.
      EXPECT_DEATH(bad.call(m, source), line);
#endif
    }
    EXPECT_TRUE(m.IsLive(reused));
    EXPECT_EQ(Block(m).back(), 0.5f * kBus);  // the owner's loop, faded in, at its settings
    EXPECT_TRUE(m.IsVoicePlaying(owners));
  }
}

TEST(MixerCheckTest, CallsOnALiveSourceLogNothing) {
  Mixer m(48000, 16, 4);
  LogCapture log;
  const SourceHandle s = m.CreateSource();
  m.SetParams(s, SourceParams{});
  m.SetRate(s, 0.5f);
  m.SetPaused(s, true);
  m.SetPaused(s, false);
  EXPECT_TRUE(m.PlayMain(s, Constant(0.5f, 100)).Valid());
  EXPECT_TRUE(m.PlayOneShot(s, Constant(0.5f, 100), 1.0f).Valid());
  m.StopMain(s);
  m.StopAll(s);
  m.DestroySource(s);
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace mt
