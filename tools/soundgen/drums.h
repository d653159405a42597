#pragma once
// Drum voices made from scratch: pitched sines with a pitch drop for kicks and toms, noise plus a
// tuned body for snares, bursts for claps, and noise with inharmonic square partials for metal.
#include <cstdint>

#include "tools/soundgen/dsp.h"

namespace soundgen {

struct KickParams {
  double startHz = 160.0;
  double endHz = 50.0;
  double pitchTau = 0.035;  // how fast the pitch falls
  double ampTau = 0.22;
  double seconds = 0.6;
  float click = 0.35f;  // level of the beater transient
  float drive = 1.6f;   // saturation for punch
  uint64_t seed = 1;
};
Signal Kick(const KickParams& p);

struct SnareParams {
  double bodyHz = 190.0;
  double bodyTau = 0.05;
  double noiseTau = 0.11;
  float noiseLevel = 0.9f;
  double brightHz = 6500.0;  // top of the snare-wire noise
  double seconds = 0.4;
  uint64_t seed = 2;
};
Signal Snare(const SnareParams& p);

Signal Clap(double seconds, double tailTau, double centreHz, uint64_t seed);
Signal Rim(uint64_t seed);

struct MetalParams {
  double attack = 0.0015;
  double tau = 0.04;
  double seconds = 0.2;
  double highPassHz = 7000.0;
  float metal = 0.5f;  // balance of square partials against noise
  double pitch = 1.0;  // scales the partial frequencies
  float bell = 0.0f;   // tonal ping of a ride's bell
  uint64_t seed = 3;
};
// Hats and cymbals.
Signal Metal(const MetalParams& p);

Signal Tom(double hz, double seconds, uint64_t seed);
Signal Shaker(double seconds, uint64_t seed);

}  // namespace soundgen
