#include "engine/audio/master_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mt {

namespace {

float Finite(float x) { return std::isfinite(x) ? x : 0.0f; }

}  // namespace

float MasterLimiter::Ceiling() {
  // -1 dBFS, less the most a band-limited peak can hide between points of the 4x grid.
  const double kGrid = 1.0 - (M_PI / 8) * (M_PI / 8) / 2;
  return static_cast<float>(std::pow(10.0, -1.0 / 20) * kGrid);
}

void MasterLimiter::Box::Init(int n) {
  length = std::max(1, n);
  values = std::make_unique<float[]>(length);
  std::fill_n(values.get(), length, 1.0f);
  pos = 0;
  below = 0;
  sum = length;
}

float MasterLimiter::Box::Push(float v) {
  const float old = values[pos];
  values[pos] = v;
  if (++pos == length) pos = 0;
  below += (v < 1.0f) - (old < 1.0f);
  if (below == 0) {
    sum = length;  // exact again: no drift is carried out of a limited stretch
    return 1.0f;
  }
  sum += static_cast<double>(v) - old;
  return static_cast<float>(sum / length);
}

MasterLimiter::MasterLimiter(int sampleRate) {
  const int rate = sampleRate > 0 ? sampleRate : 48000;
  delay_ = std::clamp(static_cast<int>(std::lround(kLookAheadSeconds * rate)), 2 * kHalfTaps + 4, kMaxDelay);
  window_ = delay_ - kHalfTaps + 1;
  const int first = (window_ + 1) / 2;
  box1_.Init(first);
  box2_.Init(window_ + 1 - first);
  release_ = static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * rate)));
  int cap = 2;
  while (cap < window_ + 2) cap <<= 1;
  minMask_ = cap - 1;
  minIndex_ = std::make_unique<int64_t[]>(cap);
  minValue_ = std::make_unique<float[]>(cap);
  // Windowed-sinc taps for the points 1/4, 2/4 and 3/4 of the way to the next sample.
  for (int p = 1; p <= 3; ++p) {
    double sum = 0;
    for (int k = 0; k < 2 * kHalfTaps; ++k) {
      const double t = static_cast<double>(k - kHalfTaps + 1) - p / 4.0;  // tap's distance from the point
      const double sinc = t == 0 ? 1.0 : std::sin(M_PI * t) / (M_PI * t);
      const double w = 0.42 + 0.5 * std::cos(M_PI * t / kHalfTaps) + 0.08 * std::cos(2 * M_PI * t / kHalfTaps);
      taps_[p - 1][k] = static_cast<float>(sinc * w);
      sum += sinc * w;
    }
    for (float& tap : taps_[p - 1]) tap = static_cast<float>(tap / sum);  // unit gain at DC
  }
}

MasterLimiter::~MasterLimiter() = default;

float MasterLimiter::PeakAt(int i) const {
  // History frame i and i + 1 are the grid's whole points; taps cover frames i - kHalfTaps + 1 on.
  float peak = std::max({std::fabs(histL_[i]), std::fabs(histR_[i]), std::fabs(histL_[i + 1]), std::fabs(histR_[i + 1])});
  const float* l = histL_ + i - kHalfTaps + 1;
  const float* r = histR_ + i - kHalfTaps + 1;
  for (const auto& taps : taps_) {
    float yl = 0, yr = 0;
    for (int k = 0; k < 2 * kHalfTaps; ++k) {
      yl += l[k] * taps[k];
      yr += r[k] * taps[k];
    }
    peak = std::max({peak, std::fabs(yl), std::fabs(yr)});
  }
  return peak;
}

void MasterLimiter::Process(float* io, int frames) {
  const float ceiling = Ceiling();
  constexpr int kKeep = 2 * kHalfTaps;
  while (frames > 0) {
    const int n = std::min(frames, kChunk);
    for (int q = 0; q < n; ++q) {
      // Far beyond any mix but finite, so the interpolator cannot overflow into NaN.
      histL_[kKeep + q] = std::clamp(Finite(io[2 * q]), -1e6f, 1e6f);
      histR_[kKeep + q] = std::clamp(Finite(io[2 * q + 1]), -1e6f, 1e6f);
    }
    for (int q = 0; q < n; ++q) {
      // Frame c (kHalfTaps behind the newest) is the latest whose surroundings are all known.
      const float interval = PeakAt(kHalfTaps + q);
      const float peak = std::max(prevInterval_, interval);
      prevInterval_ = interval;
      const float need = peak > ceiling ? ceiling / peak : 1.0f;
      const int64_t c = count_++;
      // Sliding minimum of the needs over the last window_ frames.
      while (minCount_ > 0 && minValue_[(minHead_ + minCount_ - 1) & minMask_] >= need) --minCount_;
      minIndex_[(minHead_ + minCount_) & minMask_] = c;
      minValue_[(minHead_ + minCount_) & minMask_] = need;
      ++minCount_;
      while (minIndex_[minHead_] <= c - window_) {
        minHead_ = (minHead_ + 1) & minMask_;
        --minCount_;
      }
      const float least = minValue_[minHead_];
      held_ = std::min(least, held_ + (1.0f - held_) * release_);
      if (least == 1.0f && held_ > 1.0f - 1e-6f) held_ = 1.0f;
      const float gain = box2_.Push(box1_.Push(held_));
      lastGain_ = gain;
      // Out goes the frame the gain belongs to, delay_ frames old.
      float* slot = delayLine_ + 2 * delayPos_;
      const float l = slot[0], r = slot[1];
      slot[0] = histL_[kKeep + q];
      slot[1] = histR_[kKeep + q];
      if (++delayPos_ == delay_) delayPos_ = 0;
      io[2 * q] = std::clamp(l * gain, -1.0f, 1.0f);
      io[2 * q + 1] = std::clamp(r * gain, -1.0f, 1.0f);
    }
    std::memmove(histL_, histL_ + n, sizeof(float) * kKeep);
    std::memmove(histR_, histR_ + n, sizeof(float) * kKeep);
    io += 2 * n;
    frames -= n;
  }
}

}  // namespace mt
