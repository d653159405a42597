#pragma once
// The audio output's latency as the player hears it: presses are judged this much earlier, since
// a player presses to a sound that reaches the ear late. Stored in the preferences in milliseconds.
#include <vector>

namespace musictoy {

class AudioOffset {
 public:
  static constexpr const char* kKey = "rhythm_audio_offset_ms";
  static constexpr int kMinMs = -100;
  static constexpr int kMaxMs = 400;

  // The offset judgement uses, in milliseconds.
  static int Ms() { return currentMs_; }
  static double Seconds() { return currentMs_ / 1000.0; }
  // Reads the stored offset (0 when none), clamped to the range.
  static int Load();
  // Clamps, uses and stores the offset; returns what was stored.
  static int Store(int ms);
  // A tap-along's estimate: the median of the taps' delays after their beats, in milliseconds.
  // Each tap is matched with its nearest beat; taps further than half a beat from every beat are
  // dropped. Empty when fewer than `minTaps` remain.
  static std::vector<int> Delays(const std::vector<double>& beats, const std::vector<double>& taps, double beatSeconds);
  static bool Estimate(const std::vector<double>& beats, const std::vector<double>& taps, double beatSeconds,
                       int minTaps, int& ms);

 private:
  static inline int currentMs_ = 0;
};

}  // namespace musictoy
