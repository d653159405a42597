// Interface feedback: a bright rising chime for success, a short low buzz for refusal, and the
// metronome's two clicks (a higher one for the downbeat).
#include <cmath>

#include "tools/soundgen/generators.h"
#include "tools/soundgen/instruments.h"

namespace soundgen {

namespace {

Clip Success() {
  const Grid grid{120.0};
  Voice bell = Mallet(0.45, 0.3, 0.003);
  Signal out;
  MixAt(out, bell(Note{0.0, 1.0, 84.0, 1.0f}, grid), 0, 0.8f);                // C6
  MixAt(out, bell(Note{0.0, 1.0, 91.0, 1.0f}, grid), FramesFor(0.09), 1.0f);  // G6
  return MonoClip(WithRoom(out, 0.2, 0.4f, 0.5f, 0.5f));
}

Clip Deny() {
  const double seconds = 0.3;
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Osc a(Wave::Square), b(Wave::Square, 0.3);
  Biquad lp = Biquad::LowPass(900.0, 0.8);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    // Two pulses; slightly detuned squares beat against each other for a "nope" rasp.
    float gate = 0.0f;
    for (double start : {0.0, 0.15}) {
      double u = t - start;
      if (u >= 0.0 && u < 0.12) gate = static_cast<float>(std::min({1.0, u / 0.004, (0.12 - u) / 0.01}));
    }
    float x = 0.5f * (a.Next(110.0) + b.Next(116.5));
    out[static_cast<size_t>(i)] = Saturate(1.5f * lp.Process(x)) * gate;
  }
  return MonoClip(out);
}

// A metronome click: a woodblock-like ping at `hz` that starts at full level on its first sample,
// so its onset is exact, and dies away within a tenth of a second.
Clip Click(double hz, uint64_t seed) {
  const int64_t n = FramesFor(0.12);
  Signal out(static_cast<size_t>(n));
  Noise noise(seed);
  Biquad band = Biquad::BandPass(hz * 2.0, 2.0);
  for (int64_t i = 0; i < n; ++i) {
    const double t = TimeOf(i);
    const double tone = std::cos(kTwoPi * hz * t) * std::exp(-t / 0.018);
    const double tick = band.Process(noise.White()) * std::exp(-t / 0.003);
    out[static_cast<size_t>(i)] = static_cast<float>(0.8 * tone + 0.5 * tick);
  }
  return MonoClip(out);
}

}  // namespace

void AddUiSounds(std::vector<Sound>& pack) {
  pack.push_back({"ui_success", Kind::OneShot, 0.0, Success});
  pack.push_back({"ui_deny", Kind::OneShot, 0.0, Deny});
  pack.push_back({"ui_click", Kind::OneShot, 0.0, [] { return Click(1320.0, 71); }});         // E6
  pack.push_back({"ui_click_accent", Kind::OneShot, 0.0, [] { return Click(1760.0, 72); }});  // A6
}

}  // namespace soundgen
