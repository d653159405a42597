/*
 * Provides the sample-level parts for sound synthesis: seeded noise, oscillators, envelopes,
 * filters, and helpers that measure, scale, mix and fade whole buffers. Noise, oscillators and
 * filters advance their own state by one sample per call, so every independent stream needs its
 * own instance and its samples must go through in order. The envelopes hold no running state and
 * can be evaluated at any time. Callers work in Hz and seconds, which are converted here with
 * kSampleRate.
 */
#include "tools/soundgen/dsp.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

int64_t FramesFor(double seconds) { return static_cast<int64_t>(std::llround(seconds * kSampleRate)); }

// Note 69 is 440 Hz and each 12 notes double it, so 57 gives 220 Hz. Fractions are allowed for
// detuning.
double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

Noise::Noise(uint64_t seed) {
  // splitmix64 spreads small seeds (1, 2, 3...) into well-mixed, never-zero states.
  uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  state_ = (z ^ (z >> 31)) | 1ull;
}

// An xorshift step whose multiply scrambles only the returned value, not the state. A zero state
// would stay zero for ever, hence the low bit forced on in the constructor.
uint64_t Noise::NextU64() {
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return state_ * 0x2545F4914F6CDD1Dull;
}

// Keeps the top 53 bits, all a double can hold exactly, and scales by 2^-53, so the result is at
// least 0 and below 1.
double Noise::Uniform() { return static_cast<double>(NextU64() >> 11) * (1.0 / 9007199254740992.0); }

float Noise::White() { return static_cast<float>(Uniform() * 2.0 - 1.0); }

float Noise::Pink() {
  // Paul Kellet's filter bank approximation of 1/f noise.
  float w = White();
  p0_ = 0.99886f * p0_ + w * 0.0555179f;
  p1_ = 0.99332f * p1_ + w * 0.0750759f;
  p2_ = 0.96900f * p2_ + w * 0.1538520f;
  p3_ = 0.86650f * p3_ + w * 0.3104856f;
  p4_ = 0.55000f * p4_ + w * 0.5329522f;
  p5_ = -0.7616f * p5_ - w * 0.0168980f;
  float pink = p0_ + p1_ + p2_ + p3_ + p4_ + p5_ + p6_ + w * 0.5362f;
  // Set after the sum, so pink uses the previous call's white value. Moving it up would lose that
  // one-sample delay.
  p6_ = w * 0.115926f;
  return pink * 0.2f;
}

namespace {

// Removes the step discontinuity of a naive saw/square around the wrap point.
double PolyBlep(double t, double dt) {
  // Just after the wrap the correction climbs from -1 to 0. With dt at 0 neither branch runs, so a
  // stopped oscillator does not divide by zero.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  // Just before the wrap it climbs from 0 to +1.
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

float Osc::Next(double hz) {
  // Staying under half a cycle per sample keeps the two PolyBlep zones apart and lets a single
  // subtraction wrap the phase.
  double dt = std::clamp(hz / kSampleRate, 0.0, 0.49);
  double out = 0.0;
  switch (wave_) {
    case Wave::Sine: out = std::sin(kTwoPi * phase_); break;
    case Wave::Triangle: out = 4.0 * std::abs(phase_ - 0.5) - 1.0; break;
    case Wave::Saw: out = 2.0 * phase_ - 1.0 - PolyBlep(phase_, dt); break;
    case Wave::Square: {
      // Shifted by half a cycle so that it wraps at the falling edge. At phase 0.5 the output is
      // -1 + 0 + 1 = 0, the middle of the step.
      double half = phase_ + 0.5;
      if (half >= 1.0) half -= 1.0;
      out = (phase_ < 0.5 ? 1.0 : -1.0) + PolyBlep(phase_, dt) - PolyBlep(half, dt);
      break;
    }
  }
  phase_ += dt;
  if (phase_ >= 1.0) phase_ -= 1.0;
  return static_cast<float>(out);
}

// c_ and s_ hold the starting point on the unit circle, cr_ and sr_ the rotation that one sample
// makes.
Phasor::Phasor(double hz, double phase)
    : c_(std::cos(kTwoPi * phase)),
      s_(std::sin(kTwoPi * phase)),
      cr_(std::cos(kTwoPi * hz / kSampleRate)),
      sr_(std::sin(kTwoPi * hz / kSampleRate)) {}

// gate is how long the note is held. Release starts from the level reached at that moment, so a
// gate of half the attack time releases from 0.5 without a jump.
float Adsr::At(double t, double gate) const {
  auto held = [this](double u) {
    if (u < attack) return u / attack;
    // The decay reaches ~95% of the way to the sustain level after `decay` seconds.
    return sustain + (1.0 - sustain) * std::exp(-3.0 * (u - attack) / std::max(decay, 1e-6));
  };
  if (t < 0.0) return 0.0f;
  if (t < gate) return static_cast<float>(held(t));
  if (t >= gate + release) return 0.0f;
  double u = (t - gate) / std::max(release, 1e-6);
  if (u >= 1.0) return 0.0f;
  // Squared ramp: reaches zero with zero slope, so the tail leaves no edge.
  return static_cast<float>(held(gate) * (1.0 - u) * (1.0 - u));
}

// Linear rise to 1, then a fall to 37% after each further tau. An attack of 0 skips the division;
// tau must be positive.
float Percussive(double t, double attack, double tau) {
  if (t < 0.0) return 0.0f;
  if (t < attack) return static_cast<float>(t / attack);
  return static_cast<float>(std::exp(-(t - attack) / tau));
}

namespace {

struct Rbj {
  double w0, cosw, alpha;
};

// The clamp keeps w0 between 0 and pi, so alpha stays positive for any positive q, as a stable
// filter needs.
Rbj Prepare(double hz, double q) {
  double w0 = kTwoPi * std::clamp(hz, 10.0, kSampleRate * 0.49) / kSampleRate;
  return {w0, std::cos(w0), std::sin(w0) / (2.0 * q)};
}

}  // namespace

Biquad Biquad::LowPass(double hz, double q) {
  Rbj r = Prepare(hz, q);
  Biquad f;
  double a0 = 1.0 + r.alpha;
  f.b0_ = (1.0 - r.cosw) / 2.0 / a0;
  f.b1_ = (1.0 - r.cosw) / a0;
  f.b2_ = f.b0_;
  f.a1_ = -2.0 * r.cosw / a0;
  f.a2_ = (1.0 - r.alpha) / a0;
  return f;
}

Biquad Biquad::HighPass(double hz, double q) {
  Rbj r = Prepare(hz, q);
  Biquad f;
  double a0 = 1.0 + r.alpha;
  f.b0_ = (1.0 + r.cosw) / 2.0 / a0;
  f.b1_ = -(1.0 + r.cosw) / a0;
  f.b2_ = f.b0_;
  f.a1_ = -2.0 * r.cosw / a0;
  f.a2_ = (1.0 - r.alpha) / a0;
  return f;
}

// Gain at the centre is 1 for any q, so a higher q passes a narrower band and makes noise quieter.
Biquad Biquad::BandPass(double hz, double q) {
  Rbj r = Prepare(hz, q);
  Biquad f;
  double a0 = 1.0 + r.alpha;
  f.b0_ = r.alpha / a0;
  f.b1_ = 0.0;
  f.b2_ = -r.alpha / a0;
  f.a1_ = -2.0 * r.cosw / a0;
  f.a2_ = (1.0 - r.alpha) / a0;
  return f;
}

Biquad Biquad::Peak(double hz, double q, double gainDb) {
  Rbj r = Prepare(hz, q);
  // Divided by 40, not 20, because a acts once in the numerator and once in the denominator. For 4
  // dB a is 1.259 and the centre gain 1.585.
  double a = std::pow(10.0, gainDb / 40.0);
  Biquad f;
  double a0 = 1.0 + r.alpha / a;
  f.b0_ = (1.0 + r.alpha * a) / a0;
  f.b1_ = -2.0 * r.cosw / a0;
  f.b2_ = (1.0 - r.alpha * a) / a0;
  f.a1_ = -2.0 * r.cosw / a0;
  f.a2_ = (1.0 - r.alpha / a) / a0;
  return f;
}

float Biquad::Process(float x) {
  double y = b0_ * x + z1_;
  // Needs the old z2_, so it must run before the next line replaces it.
  z1_ = b1_ * x - a1_ * y + z2_;
  z2_ = b2_ * x - a2_ * y;
  return static_cast<float>(y);
}

// Only coefficients change here, not the integrator state, so the cutoff can move while a sound is
// running.
void Svf::Set(double hz, double q) {
  g_ = std::tan(kPi * std::clamp(hz, 10.0, kSampleRate * 0.45) / kSampleRate);
  k_ = 1.0 / q;
  a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
  a2_ = g_ * a1_;
  a3_ = g_ * a2_;
}

// One pass yields low, band and high outputs, in that order. The integrators update only after v1
// and v2 have used their old values.
Svf::Out Svf::Process(float x) {
  double v3 = x - ic2_;
  double v1 = a1_ * ic1_ + a2_ * v3;
  double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(x - k_ * v1 - v2)};
}

void OnePole::SetLowPass(double hz) { a_ = 1.0 - std::exp(-kTwoPi * hz / kSampleRate); }

// Empty or silent input gives 0, so check before dividing by it.
float Peak(const Signal& s) {
  float p = 0.0f;
  for (float v : s) p = std::max(p, std::abs(v));
  return p;
}

void Scale(Signal& s, float gain) {
  for (float& v : s) v *= gain;
}

// A negative position becomes 0, which shifts src rather than trimming it. dst grows as needed: 50
// frames mixed at 80 into 100 make 130. The two must be different signals, since resizing would
// alter src.
void MixAt(Signal& dst, const Signal& src, int64_t at, float gain) {
  if (at < 0) at = 0;
  size_t need = static_cast<size_t>(at) + src.size();
  if (dst.size() < need) dst.resize(need, 0.0f);
  for (size_t i = 0; i < src.size(); ++i) dst[static_cast<size_t>(at) + i] += src[i] * gain;
}

void FadeIn(Signal& s, double seconds) {
  size_t n = std::min(s.size(), static_cast<size_t>(FramesFor(seconds)));
  for (size_t i = 0; i < n; ++i) s[i] *= static_cast<float>(i) / static_cast<float>(n);
}

void FadeOut(Signal& s, double seconds) {
  size_t n = std::min(s.size(), static_cast<size_t>(FramesFor(seconds)));
  // The ramp divides by n - 1, so a single frame needs its own case. Four frames get 1, 2/3, 1/3
  // and 0.
  if (n < 2) {
    if (!s.empty()) s.back() = 0.0f;
    return;
  }
  size_t start = s.size() - n;
  for (size_t i = 0; i < n; ++i) s[start + i] *= static_cast<float>(n - 1 - i) / static_cast<float>(n - 1);
}

}  // namespace soundgen
