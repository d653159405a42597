// The synth toolkit on its own: filters, oscillators, envelopes, the loop buffer and the sequencer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tools/soundgen/dsp.h"
#include "tools/soundgen/instruments.h"
#include "tools/soundgen/sequencer.h"

namespace soundgen {
namespace {

Signal SineWave(double hz, double seconds) {
  Signal s(static_cast<size_t>(FramesFor(seconds)));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<float>(std::sin(kTwoPi * hz * TimeOf(static_cast<int64_t>(i))));
  return s;
}

double Rms(const Signal& s, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, s.size());
  double e = 0.0;
  for (size_t i = from; i < to; ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / static_cast<double>(std::max<size_t>(1, to - from)));
}

// Steady-state gain of a filter for a sine, skipping the settling time.
template <class Process>
double GainAt(double hz, Process process) {
  Signal in = SineWave(hz, 0.5);
  Signal out(in.size());
  for (size_t i = 0; i < in.size(); ++i) out[i] = process(in[i]);
  size_t settle = in.size() / 2;
  return Rms(out, settle) / Rms(in, settle);
}

TEST(Grid, EveryPackTempoHasWholeFramesPerBeatAt48kHz) {
  struct Case {
    double bpm;
    int64_t frames;
  };
  // 140 and 126 BPM do not divide 48 kHz evenly: their beats round to the nearest frame.
  for (Case c : {Case{140.0, 20571}, Case{120.0, 24000}, Case{126.0, 22857}, Case{100.0, 28800}}) {
    Grid g{c.bpm};
    EXPECT_EQ(g.FramesPerBeat(), c.frames) << c.bpm;
    EXPECT_EQ(g.FrameOf(6.0), 6 * c.frames) << c.bpm;
  }
}

enum class FilterKind { BiquadLow, BiquadHigh, BiquadBand, SvfLow, SvfBand, OnePoleLow };

// A fresh filter with its corner (or centre) at 1 kHz.
std::function<float(float)> MakeFilter(FilterKind kind) {
  switch (kind) {
    case FilterKind::BiquadLow: return [f = Biquad::LowPass(1000.0, 0.707)](float x) mutable { return f.Process(x); };
    case FilterKind::BiquadHigh: return [f = Biquad::HighPass(1000.0, 0.707)](float x) mutable { return f.Process(x); };
    case FilterKind::BiquadBand: return [f = Biquad::BandPass(1000.0, 2.0)](float x) mutable { return f.Process(x); };
    case FilterKind::SvfLow: {
      Svf f;
      f.Set(1000.0, 0.707);
      return [f](float x) mutable { return f.Process(x).low; };
    }
    case FilterKind::SvfBand: {
      Svf f;
      f.Set(1000.0, 2.0);
      // The band output peaks at Q; scaled by 1/Q it is unity at the centre.
      return [f](float x) mutable { return f.Process(x).band / 2.0f; };
    }
    case FilterKind::OnePoleLow: {
      OnePole f;
      f.SetLowPass(1000.0);
      return [f](float x) mutable { return f.LowPass(x); };
    }
  }
  return {};
}

TEST(Filters, PassTheirBandAndCutTheRest) {
  struct Case {
    FilterKind kind;
    double hz;
    double minGain, maxGain;
  };
  const Case cases[] = {
      {FilterKind::BiquadLow, 100.0, 0.95, 1.05},   {FilterKind::BiquadLow, 8000.0, 0.0, 0.03},
      {FilterKind::BiquadHigh, 100.0, 0.0, 0.03},   {FilterKind::BiquadHigh, 8000.0, 0.95, 1.05},
      {FilterKind::BiquadBand, 1000.0, 0.95, 1.05}, {FilterKind::BiquadBand, 100.0, 0.0, 0.1},
      {FilterKind::BiquadBand, 8000.0, 0.0, 0.1},   {FilterKind::SvfLow, 100.0, 0.95, 1.05},
      {FilterKind::SvfLow, 8000.0, 0.0, 0.03},      {FilterKind::SvfBand, 1000.0, 0.95, 1.05},
      {FilterKind::SvfBand, 8000.0, 0.0, 0.1},      {FilterKind::OnePoleLow, 100.0, 0.95, 1.01},
      {FilterKind::OnePoleLow, 8000.0, 0.0, 0.2},
  };
  for (const Case& c : cases) {
    double g = GainAt(c.hz, MakeFilter(c.kind));
    EXPECT_GE(g, c.minGain) << static_cast<int>(c.kind) << " at " << c.hz << " Hz";
    EXPECT_LE(g, c.maxGain) << static_cast<int>(c.kind) << " at " << c.hz << " Hz";
  }
}

TEST(Osc, EveryWaveRepeatsAtItsFrequency) {
  // 480 Hz is exactly 100 frames a cycle.
  for (Wave w : {Wave::Sine, Wave::Triangle, Wave::Saw, Wave::Square}) {
    Osc osc(w);
    Signal s(4800);
    for (float& v : s) v = osc.Next(480.0);
    double maxDiff = 0.0;
    for (size_t i = 1000; i + 100 < s.size(); ++i) maxDiff = std::max(maxDiff, std::abs(double(s[i]) - s[i + 100]));
    EXPECT_LT(maxDiff, 1e-3) << static_cast<int>(w);
    EXPECT_GT(Rms(s), 0.4) << static_cast<int>(w);
    EXPECT_LT(Peak(s), 1.2f) << static_cast<int>(w);
  }
}

TEST(Phasor, MatchesSine) {
  Phasor p(440.0);
  double worst = 0.0;
  for (int64_t i = 0; i < 2 * kSampleRate; ++i)
    worst = std::max(worst, std::abs(p.Next() - std::sin(kTwoPi * 440.0 * TimeOf(i))));
  EXPECT_LT(worst, 1e-5);
}

TEST(Noise, SameSeedSameStreamOtherSeedOtherStream) {
  Noise a(7), b(7), c(8);
  int differ = 0;
  double sum = 0.0;
  for (int i = 0; i < 10000; ++i) {
    float x = a.White();
    EXPECT_EQ(x, b.White());
    if (x != c.White()) ++differ;
    EXPECT_GE(x, -1.0f);
    EXPECT_LT(x, 1.0f);
    sum += x;
  }
  EXPECT_GT(differ, 9900);
  EXPECT_LT(std::abs(sum / 10000.0), 0.03);
}

TEST(Adsr, StartsAndEndsOnZero) {
  Adsr env{0.01, 0.1, 0.5, 0.2};
  const double gate = 0.5;
  EXPECT_EQ(env.At(0.0, gate), 0.0f);
  EXPECT_NEAR(env.At(0.01, gate), 1.0f, 1e-3);
  EXPECT_NEAR(env.At(0.45, gate), 0.5f, 0.01);
  EXPECT_EQ(env.At(gate + 0.2, gate), 0.0f);
  float previous = env.At(gate, gate);
  for (double t = gate; t < gate + 0.2; t += 0.001) {
    float v = env.At(t, gate);
    EXPECT_LE(v, previous + 1e-6f) << t;
    previous = v;
  }
  EXPECT_LT(env.At(gate + 0.199, gate), 1e-4f);
}

TEST(Fades, FadeOutEndsOnZeroAndLeavesTheRest) {
  Signal s(1000, 0.5f);
  FadeOut(s, 0.005);  // 240 frames
  EXPECT_EQ(s.back(), 0.0f);
  EXPECT_EQ(s[1000 - 240 - 1], 0.5f);
  EXPECT_NEAR(s[1000 - 120], 0.25f, 0.01f);
}

TEST(Loop, TailPastTheEndWrapsToTheStart) {
  Loop loop(Grid{120.0}, 1);
  const int64_t n = loop.Frames();
  ASSERT_EQ(n, 96000);
  Signal block(1000, 1.0f);
  loop.AddAtFrame(block, n - 400, 1.0f, 0.0f);
  for (int64_t i : {int64_t{0}, int64_t{599}, n - 400, n - 1}) EXPECT_NEAR(loop.left()[size_t(i)], 1.0f, 1e-6) << i;
  for (int64_t i : {int64_t{600}, n / 2, n - 401}) EXPECT_EQ(loop.left()[size_t(i)], 0.0f) << i;
}

TEST(Loop, PanMovesTheSoundBetweenSides) {
  Loop loop(Grid{120.0}, 1);
  loop.Add(Signal{1.0f}, 0.0, 1.0f, -1.0f);
  loop.Add(Signal{1.0f}, 1.0, 1.0f, 1.0f);
  loop.Add(Signal{1.0f}, 2.0, 1.0f, 0.0f);
  EXPECT_GT(loop.left()[0], 1.0f);
  EXPECT_NEAR(loop.right()[0], 0.0f, 1e-6);
  EXPECT_NEAR(loop.left()[24000], 0.0f, 1e-6);
  EXPECT_GT(loop.right()[24000], 1.0f);
  EXPECT_NEAR(loop.left()[48000], loop.right()[48000], 1e-6);
}

TEST(Pattern, HitsLandOnTheGridWithTheirLevels) {
  Loop loop(Grid{120.0}, 1);
  // Two beats of pattern, repeated over the 4-beat bar; the second step is swung late.
  AddPattern(loop, "Xo.. x... ", 0.25, Signal{1.0f}, 1.0f, 0.0f, 0.5);
  struct Hit {
    int64_t frame;
    float level;
  };
  // Sixteenths at 120 BPM are 6000 frames; the swung step lands half a step late.
  const Hit hits[] = {{0, 1.0f}, {9000, 0.5f}, {24000, 0.75f}, {48000, 1.0f}, {57000, 0.5f}, {72000, 0.75f}};
  double total = 0.0;
  for (float v : loop.left()) total += v;
  double expected = 0.0;
  for (Hit h : hits) {
    EXPECT_NEAR(loop.left()[size_t(h.frame)], h.level, 1e-6) << h.frame;
    expected += h.level;
  }
  EXPECT_NEAR(total, expected, 1e-4);  // nothing anywhere else
}

TEST(ProcessCircular, EchoOfTheLastBeatSoundsAtTheStart) {
  Loop loop(Grid{120.0}, 1);
  const int64_t n = loop.Frames();
  loop.AddAtFrame(Signal{1.0f}, n - 100, 1.0f, -1.0f);
  ProcessCircular(loop, Echo(1000, 0.5f, 1.0f, 20000.0, false));
  EXPECT_GT(loop.left()[900], 0.5f);
  // The second repeat, at half the level, one more delay later.
  EXPECT_GT(loop.left()[1900], 0.25f);
  EXPECT_LT(loop.left()[1900], loop.left()[900]);
}

TEST(ProcessCircular, LoopSoundsAsIfItHadAlwaysBeenPlaying) {
  // A click every beat through a long reverb: every beat of the output must match, including the
  // first, whose reverb comes from the previous repetition.
  Loop loop(Grid{120.0}, 1);
  for (int b = 0; b < 4; ++b) loop.Add(Signal{1.0f, 0.5f, 0.25f}, b, 1.0f, 0.3f);
  ProcessCircular(loop, Reverb(0.9f, 0.3f, 1.0f));
  const size_t beat = 24000;
  double worst = 0.0, level = 0.0;
  for (size_t i = 100; i < beat; ++i) {
    worst = std::max(worst, double(std::abs(loop.left()[i] - loop.left()[i + 2 * beat])));
    level = std::max(level, double(std::abs(loop.left()[i + 2 * beat])));
  }
  EXPECT_GT(level, 1e-3);
  EXPECT_LT(worst, 0.01 * level);
}

// Energy above 1 kHz in a window centred on `beat` of a note that started at `start`.
double BrightnessAt(const Signal& s, const Grid& g, double start, double beat) {
  Biquad hp = Biquad::HighPass(1000.0, 0.7);
  Signal high(s.size());
  for (size_t i = 0; i < s.size(); ++i) high[i] = hp.Process(s[i]);
  int64_t centre = g.FrameOf(beat - start), half = g.FrameOf(0.05);
  return Rms(high, size_t(std::max<int64_t>(0, centre - half)), size_t(centre + half));
}

TEST(Wobble, FilterFollowsTheBarNotTheNoteStart) {
  const Grid g{140.0};
  WobbleParams p;
  p.lfoBeats = 0.5;
  Voice voice = Wobble(p);
  // Notes starting on and between grid lines close the filter on the same absolute beats.
  for (double start : {0.0, 0.25, 0.125}) {
    Signal s = voice(Note{start, 2.0, 41.0, 1.0f}, g);
    for (double closed : {1.0, 1.5}) {
      double shut = BrightnessAt(s, g, start, closed);
      double open = BrightnessAt(s, g, start, closed + 0.25);
      EXPECT_LT(shut * 3.0, open) << "start " << start << " beat " << closed;
    }
  }
}

// Energy in a band around `hz`, over the steady part of a sung note.
double BandEnergy(const Signal& s, double hz) {
  Biquad band = Biquad::BandPass(hz, 4.0);
  Signal out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = band.Process(s[i]);
  return Rms(out, s.size() / 3, 2 * s.size() / 3);
}

TEST(Sing, VowelsPutTheirEnergyAtTheirFormants) {
  const Grid g{120.0};
  auto sing = [&](Vowel v) {
    SingParams p;
    p.from = v;
    p.to = v;
    p.breath = 0.0f;
    return Sing(p)(Note{0.0, 1.0, 48.0, 1.0f}, g);
  };
  Signal ah = sing(VowelA()), ee = sing(VowelI());
  // "ee" has its second formant high (2300 Hz) and its first low (300 Hz); "ah" the opposite.
  EXPECT_GT(BandEnergy(ee, 2300.0) / BandEnergy(ee, 1150.0), 2.0 * BandEnergy(ah, 2300.0) / BandEnergy(ah, 1150.0));
  EXPECT_GT(BandEnergy(ah, 800.0) / BandEnergy(ah, 300.0), 2.0 * BandEnergy(ee, 800.0) / BandEnergy(ee, 300.0));
}

}  // namespace
}  // namespace soundgen
