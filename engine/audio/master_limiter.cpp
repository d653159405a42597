#include "engine/audio/master_limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mt {

namespace {

// Non-finite samples, and finite ones far beyond any mix, are silence: the interpolator can then
// never overflow into NaN. Written without a branch so the loop vectorises.
float Sane(float x) { return std::fabs(x) <= 1e6f ? x : 0.0f; }

}  // namespace

float MasterLimiter::Ceiling() {
  // -1 dBFS, less the most a band-limited peak can hide between points of the 4x grid.
  const double kGrid = 1.0 - (M_PI / 8) * (M_PI / 8) / 2;
  return static_cast<float>(std::pow(10.0, -1.0 / 20) * kGrid);
}

void MasterLimiter::Box::Init(int n) {
  length = std::max(1, n);
  values = FixedArray<float>(length);
  std::fill_n(values.Data(), length, 1.0f);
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
  minIndex_ = FixedArray<int64_t>(cap);
  minValue_ = FixedArray<float>(cap);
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
    double l1 = 0;
    for (float& tap : taps_[p - 1]) {
      tap = static_cast<float>(tap / sum);  // unit gain at DC
      l1 += std::fabs(tap);
    }
    tapsL1_ = std::max(tapsL1_, static_cast<float>(l1 * 1.0001));
  }
}

MasterLimiter::~MasterLimiter() = default;

float MasterLimiter::PeakAt(int i) const { return PeakOf(histL_ + i, histR_ + i); }

float MasterLimiter::PeakOf(const float* left, const float* right) const {
  // Frames 0 and 1 are the grid's whole points; taps cover frames 1 - kHalfTaps on.
  float peak = std::max({std::fabs(left[0]), std::fabs(right[0]), std::fabs(left[1]), std::fabs(right[1])});
  const float* l = left - kHalfTaps + 1;
  const float* r = right - kHalfTaps + 1;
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
    float* in = Waiting() + 2 * delay_;  // the chunk enters the delay line behind the frames waiting
    for (int q = 0; q < n; ++q) {
      in[2 * q] = histL_[kKeep + q] = Sane(io[2 * q]);
      in[2 * q + 1] = histR_[kKeep + q] = Sane(io[2 * q + 1]);
    }
    if (Resting() && QuietChunk(n, ceiling)) {
      PassThrough(io, n);
    } else {
      LimitChunk(io, n, ceiling);
    }
    std::memmove(line_, line_ + 2 * n, sizeof(float) * 2 * static_cast<size_t>(kPast + delay_));
    std::memmove(histL_, histL_ + n, sizeof(float) * kKeep);
    std::memmove(histR_, histR_ + n, sizeof(float) * kKeep);
    io += 2 * n;
    frames -= n;
  }
}

bool MasterLimiter::Resting() const {
  return held_ == 1.0f && box1_.below == 0 && box2_.below == 0 && minCount_ == 1 && minValue_[minHead_] == 1.0f;
}

bool MasterLimiter::QuietChunk(int n, float ceiling) {
  // Every interpolated point is a weighted sum of the history: at most its largest magnitude
  // times the largest sum of |taps|. Under the ceiling, every frame of the chunk needs gain 1.
  float most = 0;
  for (int i = 0; i < n + 2 * kHalfTaps; ++i)
    most = std::max(most, std::max(std::fabs(histL_[i]), std::fabs(histR_[i])));
  const float bound = most * tapsL1_;
  if (!(bound <= ceiling) || !(prevInterval_ <= ceiling)) return false;
  prevInterval_ = bound;  // an upper bound of the last interval's peak, still under the ceiling
  return true;
}

void MasterLimiter::PassThrough(float* io, int n) {
  count_ += n;
  minIndex_[minHead_] = count_ - 1;  // the window's minimum is 1, last seen now
  lastGain_ = 1;
  const float* out = Waiting();
  for (int i = 0; i < 2 * n; ++i) io[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void MasterLimiter::LimitChunk(float* io, int n, float ceiling) {
  const float* out = Waiting();
  {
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
      io[2 * q] = std::clamp(out[2 * q] * gain, -1.0f, 1.0f);
      io[2 * q + 1] = std::clamp(out[2 * q + 1] * gain, -1.0f, 1.0f);
    }
  }
}

bool MasterLimiter::AddToLookAhead(const float* add, int frames) {
  if (frames <= 0) return true;
  if (frames > delay_) return false;
  // The line per channel, before and after: kPast frames that left, then the delay_ waiting.
  constexpr int kMax = kPast + kMaxDelay;
  const int size = kPast + delay_, first = size - frames;
  float oldL[kMax], oldR[kMax], newL[kMax], newR[kMax];
  for (int j = 0; j < size; ++j) {
    oldL[j] = newL[j] = line_[2 * j];
    oldR[j] = newR[j] = line_[2 * j + 1];
  }
  for (int j = first; j < size; ++j) {
    newL[j] = Sane(oldL[j] + add[2 * (j - first)]);
    newR[j] = Sane(oldR[j] + add[2 * (j - first) + 1]);
  }
  // The points already weighed are those up to the interval after the kHalfTaps + 1-th newest frame;
  // the ones after it are weighed with the next chunk, from the history updated below.
  const float ceiling = Ceiling();
  float last = 0;
  for (int i = first - kHalfTaps; i <= size - kHalfTaps - 1; ++i) {
    const float before = PeakOf(oldL + i, oldR + i), after = PeakOf(newL + i, newR + i);
    if (!(before <= ceiling) || !(after <= ceiling)) return false;
    last = after;
  }
  for (int j = first; j < size; ++j) {
    line_[2 * j] = newL[j];
    line_[2 * j + 1] = newR[j];
  }
  constexpr int kKeep = 2 * kHalfTaps;
  for (int q = 0; q < kKeep; ++q) {
    histL_[q] = newL[size - kKeep + q];
    histR_[q] = newR[size - kKeep + q];
  }
  prevInterval_ = std::max(prevInterval_, last);
  return true;
}

}  // namespace mt
