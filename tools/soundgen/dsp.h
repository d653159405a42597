#pragma once
// The synth toolkit's building blocks: noise, oscillators, envelopes and filters, all working on
// mono float signals at the pack's single sample rate.
#include <cstdint>
#include <vector>

#include "app/sound/pack_tempo.h"

namespace soundgen {

constexpr int kSampleRate = musictoy::pack::kSampleRate;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Signal = std::vector<float>;

int64_t FramesFor(double seconds);
double MidiToHz(double note);
// Seconds of frame index i.
inline double TimeOf(int64_t i) { return static_cast<double>(i) / kSampleRate; }

// xorshift64* seeded through splitmix64: the same seed gives the same stream on every machine,
// which keeps the pack byte-identical between builds.
class Noise {
 public:
  explicit Noise(uint64_t seed);
  uint64_t NextU64();
  double Uniform();  // [0, 1)
  float White();     // [-1, 1)
  // Roughly -3 dB/octave, scaled to about the same loudness as White().
  float Pink();

 private:
  uint64_t state_;
  float p0_ = 0, p1_ = 0, p2_ = 0, p3_ = 0, p4_ = 0, p5_ = 0, p6_ = 0;
};

enum class Wave { Sine, Triangle, Saw, Square };

// Phase-accumulating oscillator; the frequency may change every sample (pitch drops, vibrato).
// Saw and square are band-limited with polyBLEP so bass and leads stay free of aliasing hiss.
class Osc {
 public:
  explicit Osc(Wave wave, double phase = 0.0) : wave_(wave), phase_(phase) {}
  float Next(double hz);
  double Phase() const { return phase_; }

 private:
  Wave wave_;
  double phase_;
};

// Fixed-frequency sine by rotating a unit phasor: exact pitch without a sin() call per sample,
// for additive voices that run many partials at once.
class Phasor {
 public:
  explicit Phasor(double hz, double phase = 0.0);
  float Next() {
    double s = s_;
    double c = c_ * cr_ - s_ * sr_;
    s_ = s_ * cr_ + c_ * sr_;
    c_ = c;
    return static_cast<float>(s);
  }

 private:
  double c_, s_, cr_, sr_;
};

// Attack/decay/sustain/release evaluated at time t for a note held for `gate` seconds.
// Attack and release are linear ramps from and to zero, so notes never start or end on a jump.
struct Adsr {
  double attack = 0.005;
  double decay = 0.1;
  double sustain = 0.7;
  double release = 0.1;

  float At(double t, double gate) const;
  double Length(double gate) const { return gate + release; }
};

// Exponential decay with time constant tau, after a short linear attack.
float Percussive(double t, double attack, double tau);

class Biquad {
 public:
  static Biquad LowPass(double hz, double q);
  static Biquad HighPass(double hz, double q);
  static Biquad BandPass(double hz, double q);  // 0 dB at the centre
  static Biquad Peak(double hz, double q, double gainDb);

  float Process(float x);
  void Reset() { z1_ = z2_ = 0; }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double z1_ = 0, z2_ = 0;
};

// Trapezoidal state variable filter: stays stable while its cutoff is swept every sample, which is
// what wobble basses, risers and vowel glides do.
class Svf {
 public:
  struct Out {
    float low, band, high;
  };
  void Set(double hz, double q);
  Out Process(float x);

 private:
  double g_ = 0, k_ = 1, a1_ = 1, a2_ = 0, a3_ = 0;
  double ic1_ = 0, ic2_ = 0;
};

class OnePole {
 public:
  void SetLowPass(double hz);
  float LowPass(float x) {
    z_ += a_ * (x - z_);
    return static_cast<float>(z_);
  }
  float HighPass(float x) { return x - LowPass(x); }

 private:
  double a_ = 1, z_ = 0;
};

// Soft saturation that keeps small signals linear and rounds off peaks.
inline float Saturate(float x) {
  // Padé approximation of tanh: cheap and smooth on the range that matters here.
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

float Peak(const Signal& s);
void Scale(Signal& s, float gain);
// Adds src into dst starting at frame `at`, growing dst if needed.
void MixAt(Signal& dst, const Signal& src, int64_t at, float gain = 1.0f);
// Linear ramps; the fade out ends exactly on zero at the last sample.
void FadeIn(Signal& s, double seconds);
void FadeOut(Signal& s, double seconds);

}  // namespace soundgen
