/*
 * Keeps the latency offset within its range and estimates it from a player's taps. Load and Store
 * set the value that judgement reads; Estimate only computes one, so its result takes effect when
 * a caller passes it to Store.
 */
#include "app/rhythm/audio_offset.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/player_prefs.h"

namespace musictoy {

int AudioOffset::Load() {
  currentMs_ = std::clamp(mt::PlayerPrefs::GetInt(kKey, 0), kMinMs, kMaxMs);
  return currentMs_;
}

int AudioOffset::Store(int ms) {
  currentMs_ = std::clamp(ms, kMinMs, kMaxMs);
  mt::PlayerPrefs::SetInt(kKey, currentMs_);
  return currentMs_;
}

std::vector<int> AudioOffset::Delays(const std::vector<double>& beats, const std::vector<double>& taps,
                                     double beatSeconds) {
  std::vector<int> out;
  for (double tap : taps) {
    // The huge start value loses to any real beat; with no beats it stays and the tap is dropped
    // below.
    double best = 1e9;
    for (double beat : beats)
      if (std::abs(tap - beat) < std::abs(best)) best = tap - beat;
    // The sign is kept: a tap at 1.08 s for a beat at 1.0 s gives 80, one at 0.95 s gives -50.
    if (std::abs(best) <= beatSeconds / 2) out.push_back(static_cast<int>(std::lround(best * 1000)));
  }
  return out;
}

bool AudioOffset::Estimate(const std::vector<double>& beats, const std::vector<double>& taps, double beatSeconds,
                           int minTaps, int& ms) {
  std::vector<int> d = Delays(beats, taps, beatSeconds);
  // The empty check matters when minTaps is 0 or less, as the median below needs an element. On
  // failure ms is left untouched.
  if (static_cast<int>(d.size()) < minTaps || d.empty()) return false;
  std::sort(d.begin(), d.end());
  const size_t n = d.size();
  // Delays of 40, 60, 80 and 300 give (60 + 80) / 2 = 70, so one stray tap hardly moves the
  // result.
  ms = n % 2 ? d[n / 2] : (d[n / 2 - 1] + d[n / 2]) / 2;
  return true;
}

}  // namespace musictoy
