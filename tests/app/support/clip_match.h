#pragma once
// Finding a clip of the sound pack in a recorded output mix: how well and how loud it is heard at a
// place, and the place it is heard best.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/support/wav_read.h"

namespace musictoy {

namespace apptest {

// The left channel of a clip of the sound pack the app plays.
inline std::vector<float> PackClip(const std::string& name) {
  return LeftChannel(std::filesystem::path(MT_SOUNDS_DIR) / (name + ".wav"));
}

// How well `clip`, placed so that its frame 0 falls on output frame `lag` (and looping), matches the
// recording over [from, to): the normalised correlation, 1 for the clip alone at that place.
inline double Match(const std::vector<float>& mix, const std::vector<float>& clip, int64_t lag, int64_t from,
                    int64_t to) {
  const auto n = static_cast<int64_t>(clip.size());
  double mc = 0, mm = 0, cc = 0;
  for (int64_t t = from; t < to; ++t) {
    const double c = clip[static_cast<size_t>((((t - lag) % n) + n) % n)];
    const double m = mix[static_cast<size_t>(t)];
    mc += m * c;
    mm += m * m;
    cc += c * c;
  }
  return mm > 0 && cc > 0 ? mc / std::sqrt(mm * cc) : 0;
}

// The level the clip, placed as in Match, is heard at in the recording over [from, to).
inline double Gain(const std::vector<float>& mix, const std::vector<float>& clip, int64_t lag, int64_t from,
                   int64_t to) {
  const auto n = static_cast<int64_t>(clip.size());
  double mc = 0, cc = 0;
  for (int64_t t = from; t < to; ++t) {
    const double c = clip[static_cast<size_t>((((t - lag) % n) + n) % n)];
    mc += mix[static_cast<size_t>(t)] * c;
    cc += c * c;
  }
  return cc > 0 ? mc / cc : 0;
}

// The lag within [lo, hi] at which the clip matches the recording best.
inline int64_t BestLag(const std::vector<float>& mix, const std::vector<float>& clip, int64_t lo, int64_t hi,
                       int64_t from, int64_t to, double* match) {
  int64_t best = lo;
  double bestMatch = -2;
  for (int64_t lag = lo; lag <= hi; ++lag)
    if (double m = Match(mix, clip, lag, from, to); m > bestMatch) {
      bestMatch = m;
      best = lag;
    }
  *match = bestMatch;
  return best;
}

}  // namespace apptest

}  // namespace musictoy
