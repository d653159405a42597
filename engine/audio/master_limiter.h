#pragma once
// The last stage of the output: a look-ahead peak limiter on interleaved stereo float.
//
// Each frame's peak is estimated 4x oversampled (a 48-tap windowed-sinc interpolator gives the
// three points between two samples), so peaks that fall between samples are seen too. The gain a
// frame needs is ceiling / peak; the gain applied is the minimum of the needed gains over the
// look-ahead window, released towards 1 with a one-pole curve and smoothed by two moving averages
// whose spans add up to that window. Every frame's applied gain is therefore an average of values
// at or below its own need: the gain is in place before a peak arrives, with no step and no
// overshoot. The audio leaves delayed by the look-ahead (DelayFrames).
//
// The ceiling sits 0.7 dB under -1 dBFS: between two points of the 4x grid a band-limited signal
// can peak at most that much above them (1 - (pi/8)^2 / 2 of the peak at worst, at half the
// rate), so true peaks stay at or below -1 dBFS. Below the ceiling the gain is exactly 1 and the
// audio passes unchanged, only delayed.
//
// Non-finite input is taken as silence. Process allocates nothing and takes no lock.
#include <cstdint>
#include <memory>

#include "engine/audio/fixed_array.h"

namespace mt {

class MasterLimiter {
 public:
  static constexpr int kHalfTaps = 6;  // interpolator taps each side of the point
  static constexpr int kMaxDelay = 128;
  static constexpr double kLookAheadSeconds = 0.002;
  static constexpr double kReleaseSeconds = 0.06;
  static float Ceiling();  // linear, for the oversampled peak estimate

  explicit MasterLimiter(int sampleRate);
  ~MasterLimiter();

  int DelayFrames() const { return delay_; }
  // In place: `io` holds `frames` interleaved stereo frames in, and the same number out, delayed.
  void Process(float* io, int frames);
  // Adds `frames` interleaved stereo frames (at most DelayFrames) onto the newest frames waiting in
  // the delay line: a sound that must be heard sooner than the look-ahead allows. Only when no gain
  // the limiter has worked out changes by it, that is when every point those frames touch was
  // under the ceiling and stays there; otherwise nothing changes and it returns false.
  bool AddToLookAhead(const float* add, int frames);
  // The gain applied to the last frame that left.
  float Gain() const { return lastGain_; }

 private:
  struct Box {
    int length = 1;
    int pos = 0;
    int below = 0;  // entries under 1: none means the average is exactly 1
    double sum = 0;
    FixedArray<float> values;
    void Init(int n);
    float Push(float v);
  };

  float PeakAt(int i) const;  // oversampled peak of the interval after history frame i
  // The same for the interval after l[0], r[0] (per channel, with kHalfTaps frames around it).
  float PeakOf(const float* l, const float* r) const;
  // At rest (gain 1, nothing limited in the window) a chunk whose peaks provably stay under the
  // ceiling only passes through the delay line.
  bool Resting() const;
  bool QuietChunk(int n, float ceiling);
  void PassThrough(float* io, int n);
  void LimitChunk(float* io, int n, float ceiling);

  int delay_ = 0;
  int window_ = 0;  // look-ahead window of the minimum
  float release_ = 0;
  float taps_[3][2 * kHalfTaps] = {};
  float tapsL1_ = 1;  // the largest sum of |taps| of a point (a bound on its gain)
  // Input history for the interpolator, per channel: the last 2 * kHalfTaps frames, then a chunk.
  static constexpr int kChunk = 256;
  float histL_[2 * kHalfTaps + kChunk] = {};
  float histR_[2 * kHalfTaps + kChunk] = {};
  float prevInterval_ = 0;
  // Sliding minimum over window_ needs: a ring of (index, value) with increasing values.
  FixedArray<int64_t> minIndex_;
  FixedArray<float> minValue_;
  int minHead_ = 0, minCount_ = 0, minMask_ = 0;
  int64_t count_ = 0;
  float held_ = 1;  // the released minimum
  Box box1_, box2_;
  // The delay line, interleaved stereo: the last kPast frames that left (what the points next to the
  // waiting ones are made of), the delay_ frames waiting, then the chunk in hand.
  static constexpr int kPast = 2 * kHalfTaps;
  float line_[2 * (kPast + kMaxDelay + kChunk)] = {};
  float* Waiting() { return line_ + 2 * kPast; }
  float lastGain_ = 1;
};

}  // namespace mt
