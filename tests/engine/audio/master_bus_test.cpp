// The master bus at the sample level: headroom, the look-ahead limiter, voice fades and the guard
// against non-finite sample data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/audio/master_limiter.h"
#include "engine/audio/mixer.h"

namespace mt {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;
const float kMinusOneDb = static_cast<float>(std::pow(10.0, -1.0 / 20));

std::shared_ptr<const ClipBuffer> Sine(double hz, int frames, float amplitude, double phase = 0, int channels = 1) {
  std::vector<float> d(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      d[i * channels + c] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / kRate + phase + c));
  return ClipBuffer::Make(std::move(d), channels, kRate);
}

std::shared_ptr<const ClipBuffer> Constant(float value, int frames) {
  return ClipBuffer::Make(std::vector<float>(frames, value), 1, kRate);
}

SourceHandle LoopingSource(Mixer& m) {
  const SourceHandle s = m.CreateSource();
  SourceParams p;
  p.loop = true;
  m.SetParams(s, p);
  return s;
}

// Renders `blocks` blocks of kBlock frames; interleaved stereo.
std::vector<float> Render(Mixer& m, int blocks) {
  std::vector<float> out(2 * static_cast<size_t>(kBlock) * blocks);
  for (int b = 0; b < blocks; ++b) m.Render(out.data() + 2 * static_cast<size_t>(kBlock) * b, kBlock);
  return out;
}

std::vector<float> Channel(const std::vector<float>& stereo, int c) {
  std::vector<float> out(stereo.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + c];
  return out;
}

// The reconstructed waveform's peak, 16x oversampled with a long windowed sinc: a measurement
// independent of the limiter's own 4x estimate.
float TruePeak(const std::vector<float>& s) {
  constexpr int kOver = 16, kHalf = 32;
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  for (int64_t i = kHalf; i + kHalf < static_cast<int64_t>(s.size()); ++i) {
    for (int p = 1; p < kOver; ++p) {
      double y = 0;
      for (int k = -kHalf + 1; k <= kHalf; ++k) {
        const double t = k - static_cast<double>(p) / kOver;
        const double w = 0.42 + 0.5 * std::cos(M_PI * t / kHalf) + 0.08 * std::cos(2 * M_PI * t / kHalf);
        y += s[i + k] * std::sin(M_PI * t) / (M_PI * t) * w;
      }
      peak = std::max(peak, static_cast<float>(std::fabs(y)));
    }
  }
  return peak;
}

float LargestStep(const std::vector<float>& s, size_t from, size_t to) {
  float step = 0;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, s.size()); ++i)
    step = std::max(step, std::fabs(s[i] - s[i - 1]));
  return step;
}

// Eight loops and eight one-shots at full scale: tones across the band (up to 17 kHz, where
// peaks between samples are largest) and hard-edged square waves.
void LoadSixteenVoices(Mixer& m) {
  for (int v = 0; v < 16; ++v) {
    const SourceHandle s = m.CreateSource();
    const double hz = v % 4 == 3 ? 17000.0 - 300 * v : 110.0 * (v + 1);
    std::shared_ptr<const ClipBuffer> clip;
    if (v % 5 == 4) {
      std::vector<float> sq(24000);
      for (size_t i = 0; i < sq.size(); ++i) sq[i] = (i / 60) % 2 ? 0.9f : -0.9f;
      clip = ClipBuffer::Make(std::move(sq), 1, kRate);
    } else {
      clip = Sine(hz, 24000, 0.9f, v, 1 + v % 2);
    }
    if (v < 8) {
      SourceParams p;
      p.loop = true;
      m.SetParams(s, p);
      m.PlayMain(s, clip);
    } else {
      PlayOptions later;
      later.startFrame = 2000 + 1500 * (v - 8);  // one-shots come in one after another
      m.PlayOneShot(s, clip, 1.0f, later);
    }
  }
}

TEST(MasterBusTest, SixteenLoudVoicesStayUnderMinusOneDbfsWithSmoothGainReduction) {
  Mixer loud(kRate), quiet(kRate);
  LoadSixteenVoices(loud);
  LoadSixteenVoices(quiet);
  quiet.SetListener(false, 1.0f / 64);  // the same mix, far below the ceiling: unlimited
  const int blocks = 120;               // 0.64 s
  const std::vector<float> a = Render(loud, blocks), b = Render(quiet, blocks);
  double smallest = 1;
  for (int c = 0; c < 2; ++c) {
    const std::vector<float> l = Channel(a, c), q = Channel(b, c);
    EXPECT_LE(TruePeak(l), kMinusOneDb) << "channel " << c;
    // The gain the limiter applied, frame by frame: loud / (64 x quiet) where the signal is clear.
    int measured = 0;
    double previous = -1, largestStep = 0;
    for (size_t i = 0; i < l.size(); ++i) {
      if (std::fabs(q[i]) < 2e-3f) {
        previous = -1;
        continue;
      }
      const double g = l[i] / (64.0 * q[i]);
      ASSERT_LE(g, 1.0 + 1e-4) << i;
      ASSERT_GT(g, 0.0) << i;  // never inverted or flattened to zero
      smallest = std::min(smallest, g);
      if (previous >= 0) largestStep = std::max(largestStep, std::fabs(g - previous));
      previous = g;
      ++measured;
    }
    ASSERT_GT(measured, static_cast<int>(l.size()) / 2);
    // Reduction glides: far from the jumps a hard clip or a gain switched per block would show.
    EXPECT_LT(largestStep, 0.03) << "channel " << c;
  }
  EXPECT_LT(smallest, 0.3);  // the load really was limited hard
}

TEST(MasterBusTest, AQuietClipPassesUnchangedApartFromHeadroomAndTheDelay) {
  Mixer m(kRate);
  auto clip = Sine(997, 48000, 0.8f, 0.3, 2);  // below the ceiling after the -6 dB headroom
  m.PlayOneShot(m.CreateSource(), clip, 1.0f);
  const std::vector<float> out = Render(m, 40);
  const int d = m.LatencyFrames();
  EXPECT_EQ(d, MasterLimiter(kRate).DelayFrames());
  EXPECT_LE(d, 128);  // within one device buffer
  for (int i = 0; i < d; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
  for (size_t i = d; i < out.size() / 2; ++i) {
    ASSERT_EQ(out[2 * i], Mixer::kHeadroom * clip->data[2 * (i - d)]) << i;
    ASSERT_EQ(out[2 * i + 1], Mixer::kHeadroom * clip->data[2 * (i - d) + 1]) << i;
  }
}

enum class StopBy { StopMain, StopAll, DestroySource, Cut };

class VoiceFadeTest : public ::testing::TestWithParam<StopBy> {};

TEST_P(VoiceFadeTest, AStoppedVoiceFadesToSilenceWithin5msWithoutSteps) {
  Mixer m(kRate);
  const SourceHandle s = LoopingSource(m);
  const VoiceHandle h = m.PlayMain(s, Constant(0.5f, 4800));
  Render(m, 4);
  const int64_t stopAt = m.RenderedFrames() + m.LatencyFrames();  // first frame the stop can touch
  switch (GetParam()) {
    case StopBy::StopMain: m.StopMain(s); break;
    case StopBy::StopAll: m.StopAll(s); break;
    case StopBy::DestroySource: m.DestroySource(s); break;
    case StopBy::Cut: m.PlayMain(s, Constant(0.0f, 4800)); break;  // replaced by silence
  }
  const int64_t first = m.RenderedFrames();
  const std::vector<float> out = Channel(Render(m, 3), 0);
  EXPECT_FALSE(m.IsVoicePlaying(h));  // over at once for the game while it fades
  EXPECT_EQ(m.VoicePosition(h), 0);
  const size_t k = static_cast<size_t>(stopAt - first);
  EXPECT_EQ(out[k - 1], 0.25f);  // full level up to the stop
  const size_t silentFrom = k + static_cast<size_t>(m.FadeFrames());
  EXPECT_LE(m.FadeFrames(), kRate / 200);  // 5 ms
  EXPECT_GE(m.FadeFrames(), kRate / 500);  // 2 ms
  for (size_t i = silentFrom; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_GT(out[k + m.FadeFrames() / 2], 0.1f);  // a fade, not a cut
  EXPECT_LE(LargestStep(out, k - 1, silentFrom + 1), 0.25f / m.FadeFrames() * 1.01f);
  m.Collect();
  EXPECT_EQ(m.BusyVoices(), GetParam() == StopBy::Cut ? 1 : 0);  // the slot comes back after the fade
}

INSTANTIATE_TEST_SUITE_P(Ways, VoiceFadeTest,
                         ::testing::Values(StopBy::StopMain, StopBy::StopAll, StopBy::DestroySource, StopBy::Cut));

TEST(MasterBusTest, ALoopFadesInAndItsWrapHasNoStep) {
  // The clip jumps from its last sample (-0.8) to its first (0.8): heard once the fade is in, the
  // wrap is the clip's own content, but the very start must not open on 0.8.
  Mixer m(kRate);
  const SourceHandle s = LoopingSource(m);
  std::vector<float> d(480);
  for (int i = 0; i < 480; ++i) d[i] = 0.8f - 1.6f * i / 479.0f;
  m.PlayMain(s, ClipBuffer::Make(d, 1, kRate));
  const std::vector<float> out = Channel(Render(m, 4), 0);
  const int start = m.LatencyFrames();
  EXPECT_EQ(out[start], 0.0f);
  EXPECT_LE(LargestStep(out, start - 1, start + m.FadeFrames()), 0.4f / m.FadeFrames() + 0.4f * 1.6f / 479 + 1e-6f);
  EXPECT_EQ(out[start + 480 + 3], 0.5f * d[3]);  // at full level on the second time round
}

TEST(MasterBusTest, AListenerVolumeChangeRampsInsteadOfStepping) {
  Mixer m(kRate);
  m.PlayOneShot(m.CreateSource(), Constant(0.5f, 48000), 1.0f);
  std::vector<float> out = Channel(Render(m, 2), 0);
  EXPECT_EQ(out.back(), 0.25f);
  m.SetListener(false, 0.2f);
  // Short blocks: the ramp carries across them and lands exactly.
  std::vector<float> later;
  std::vector<float> block(2 * 16);
  for (int b = 0; b < 40; ++b) {
    m.Render(block.data(), 16);
    for (int i = 0; i < 16; ++i) later.push_back(block[2 * i]);
  }
  EXPECT_EQ(later.back(), 0.25f * 0.2f);
  EXPECT_LE(LargestStep(later, 0, later.size()), 0.2f / Mixer::kGainRampFrames + 1e-6f);
  EXPECT_GT(LargestStep(later, 0, later.size()), 0.0f);
}

TEST(MasterBusTest, NonFiniteSampleDataIsSilenceAndLeavesTheBusUnharmed) {
  Mixer m(kRate);
  const SourceHandle s = m.CreateSource();
  std::vector<float> bad(3000);
  for (size_t i = 0; i < bad.size(); ++i) bad[i] = i % 3 == 0 ? NAN : (i % 3 == 1 ? INFINITY : -INFINITY);
  m.PlayOneShot(s, ClipBuffer::Make(bad, 1, kRate), 1.0f);
  std::vector<float> out = Render(m, 12);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  // A clip played afterwards is heard exactly: nothing of the bad data stayed in the limiter.
  auto clip = Sine(440, 4800, 0.5f);
  m.PlayOneShot(s, clip, 1.0f);
  const int64_t start = m.RenderedFrames() + m.LatencyFrames();
  out = Render(m, 8);
  const int64_t first = start - (m.RenderedFrames() - 8 * kBlock);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[2 * (first + i)], 0.5f * clip->data[i]) << i;
}

}  // namespace
}  // namespace mt
