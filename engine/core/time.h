#pragma once
// The engine clock. Game (scaled) time follows the time scale; real (unscaled) time does not.
// In a headless run every frame has the same fixed real length, so both clocks are exact.
#include <cstdint>

namespace mt {

class Time {
 public:
  static float DeltaTime();          // scaled length of this frame, seconds
  static float UnscaledDeltaTime();  // real length of this frame, seconds
  static float TimeScale();
  static void SetTimeScale(float scale);  // negative values are taken as 0
  static double TimeSinceStart();         // scaled seconds since the engine started
  static double RealtimeSinceStartup();   // real seconds since the engine started
  static int64_t FrameCount();            // frames started so far
  // Longest real frame the clocks advance by; a stall longer than this is not caught up.
  static constexpr double kMaximumDeltaTime = 1.0 / 3.0;

 private:
  friend class Engine;
  static void Reset();
  static void Advance(double realDelta);
};

}  // namespace mt
