/*
 * Renders single drum hits frame by frame from oscillators, filtered noise and decay envelopes.
 * Each voice sizes its buffer with FramesFor, shapes its layers with Percussive, and ends with
 * FadeOut because an exponential decay never quite reaches zero. Oscillators, noise and filters
 * carry state from one frame to the next, so the frames must be computed in order. That state is
 * local to the call and the noise starts from the caller's seed, so equal arguments give the same
 * hit.
 */
#include "tools/soundgen/drums.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace soundgen {

Signal Kick(const KickParams& p) {
  const int64_t n = FramesFor(p.seconds);
  Signal out(static_cast<size_t>(n));
  Osc body(Wave::Sine);
  Noise noise(p.seed);
  Biquad clickTone = Biquad::BandPass(3200.0, 0.9);
  // Dividing by this makes an input of 1 come out as 1 whatever the drive, so drive alters the
  // shape more than the full-scale level.
  const float norm = Saturate(p.drive);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    // With the header defaults the pitch starts at 160 Hz and is near 90 Hz after 35 ms. Osc adds
    // up phase, so the sweep has no jumps.
    double hz = p.endHz + (p.startHz - p.endHz) * std::exp(-t / p.pitchTau);
    float x = body.Next(hz) * Percussive(t, 0.0012, p.ampTau);
    x += clickTone.Process(noise.White()) * p.click * Percussive(t, 0.0004, 0.004);
    out[static_cast<size_t>(i)] = Saturate(x * p.drive) / norm;
  }
  FadeOut(out, 0.02);
  return out;
}

Signal Snare(const SnareParams& p) {
  const int64_t n = FramesFor(p.seconds);
  Signal out(static_cast<size_t>(n));
  Osc low(Wave::Sine), high(Wave::Sine, 0.25);
  Noise noise(p.seed);
  Biquad hp = Biquad::HighPass(1200.0, 0.7);
  Biquad lp = Biquad::LowPass(p.brightHz, 0.7);
  Biquad presence = Biquad::Peak(4200.0, 1.2, 4.0);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    // Both shell tones start 25% sharp and share this factor, which keeps their 1.62 ratio fixed.
    // A 190 Hz body begins at 237.5 Hz and is near 207 Hz after 15 ms.
    double drop = 1.0 + 0.25 * std::exp(-t / 0.015);
    float shell = 0.8f * low.Next(p.bodyHz * drop) + 0.45f * high.Next(p.bodyHz * 1.62 * drop);
    shell *= Percussive(t, 0.001, p.bodyTau);
    // The noise is filtered before the envelope is applied, so filter ringing cannot blur the
    // attack.
    float wires = presence.Process(lp.Process(hp.Process(noise.White())));
    wires *= p.noiseLevel * Percussive(t, 0.0015, p.noiseTau);
    out[static_cast<size_t>(i)] = Saturate(1.3f * (shell + wires));
  }
  FadeOut(out, 0.02);
  return out;
}

Signal Clap(double seconds, double tailTau, double centreHz, uint64_t seed) {
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Noise noise(seed);
  Biquad band = Biquad::BandPass(centreHz, 1.1);
  Biquad hp = Biquad::HighPass(600.0, 0.7);
  // Several hands a few milliseconds apart, then the room's tail.
  const double bursts[] = {0.0, 0.009, 0.018, 0.029};
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    float env = 0.0f;
    // Percussive returns 0 for negative time, so a burst is silent until its offset. Taking the
    // maximum instead of a sum keeps overlapping bursts from exceeding 1.
    for (double b : bursts) env = std::max(env, Percussive(t - b, 0.0008, 0.0045));
    // The tail starts with the last burst but peaks at 0.8, so the burst leads first. With a
    // tailTau of 0.07 the tail takes over about 2 ms later.
    env = std::max(env, 0.8f * Percussive(t - 0.029, 0.001, tailTau));
    out[static_cast<size_t>(i)] = 1.6f * hp.Process(band.Process(noise.White())) * env;
  }
  FadeOut(out, 0.02);
  return out;
}

// The noise dies first (6 ms), then the triangle (12 ms), leaving the sine (18 ms) to end the hit.
Signal Rim(uint64_t seed) {
  const int64_t n = FramesFor(0.14);
  Signal out(static_cast<size_t>(n));
  Noise noise(seed);
  Osc ping(Wave::Sine), knock(Wave::Triangle);
  Biquad band = Biquad::BandPass(2300.0, 3.0);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    float x = 0.6f * ping.Next(1720.0) * Percussive(t, 0.0005, 0.018);
    x += 0.4f * knock.Next(480.0) * Percussive(t, 0.0005, 0.012);
    x += 0.8f * band.Process(noise.White()) * Percussive(t, 0.0003, 0.006);
    out[static_cast<size_t>(i)] = x;
  }
  FadeOut(out, 0.01);
  return out;
}

Signal Metal(const MetalParams& p) {
  const int64_t n = FramesFor(p.seconds);
  Signal out(static_cast<size_t>(n));
  Noise noise(p.seed);
  // Inharmonic square partials, the classic recipe for a metallic shimmer.
  const double ratios[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  std::vector<Osc> partials;
  // Drawing start phases from the seeded noise keeps the squares from all switching together at
  // frame 0, yet stays repeatable.
  for (size_t k = 0; k < std::size(ratios); ++k) partials.emplace_back(Wave::Square, noise.Uniform());
  Osc bellA(Wave::Sine), bellB(Wave::Sine);
  Biquad hp1 = Biquad::HighPass(p.highPassHz, 0.7);
  // Two equal high-passes in series double the slope to 24 dB per octave.
  Biquad hp2 = Biquad::HighPass(p.highPassHz, 0.7);
  Biquad sheen = Biquad::Peak(10000.0, 0.8, 3.0);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    float metal = 0.0f;
    // At pitch 1.2 the fundamentals run from about 493 to 1920 Hz, far below the hats' high-pass,
    // so mainly their upper harmonics are heard.
    for (size_t k = 0; k < partials.size(); ++k) metal += partials[k].Next(ratios[k] * 2.0 * p.pitch);
    metal *= 1.0f / static_cast<float>(partials.size());
    float x = p.metal * metal + (1.0f - p.metal) * noise.White();
    x = sheen.Process(hp2.Process(hp1.Process(x)));
    x *= Percussive(t, p.attack, p.tau);
    // The bell joins after the high-passes so they cannot thin it, and its shorter decay lets the
    // shimmer outlast it.
    if (p.bell > 0.0f) {
      float ping = 0.6f * bellA.Next(2730.0 * p.pitch) + 0.4f * bellB.Next(4105.0 * p.pitch);
      x += p.bell * ping * Percussive(t, 0.001, p.tau * 0.8);
    }
    out[static_cast<size_t>(i)] = 1.8f * x;
  }
  // The cap keeps the fade to a quarter of a short sound: 0.1 s gets 25 ms, not 50.
  FadeOut(out, std::min(0.05, p.seconds * 0.25));
  return out;
}

Signal Tom(double hz, double seconds, uint64_t seed) {
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Osc fundamental(Wave::Sine), overtone(Wave::Sine);
  Noise noise(seed);
  Biquad stick = Biquad::BandPass(hz * 6.0, 1.0);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    double bend = 1.0 + 0.45 * std::exp(-t / 0.03);
    float x = fundamental.Next(hz * bend) * Percussive(t, 0.001, seconds * 0.35);
    x += 0.3f * overtone.Next(hz * 1.58 * bend) * Percussive(t, 0.001, seconds * 0.15);
    x += 0.25f * stick.Process(noise.White()) * Percussive(t, 0.0005, 0.01);
    out[static_cast<size_t>(i)] = Saturate(1.2f * x);
  }
  FadeOut(out, 0.03);
  return out;
}

// The envelope peaks 18 ms in, so the loudest point falls that much after the position where the
// hit is placed.
Signal Shaker(double seconds, uint64_t seed) {
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Noise noise(seed);
  Biquad hp = Biquad::HighPass(5200.0, 0.8);
  Biquad lp = Biquad::LowPass(12000.0, 0.7);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    // Beads build up before they hit the shell: a slow attack, then a quick settle.
    float env = Percussive(t, 0.018, 0.035);
    out[static_cast<size_t>(i)] = lp.Process(hp.Process(noise.White())) * env;
  }
  FadeOut(out, 0.01);
  return out;
}

}  // namespace soundgen
