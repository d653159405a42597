#include "engine/core/time.h"

#include <algorithm>

namespace mt {
namespace {
struct Clock {
  double delta = 0, unscaledDelta = 0, time = 0, realtime = 0;
  float scale = 1;
  int64_t frames = 0;
};
Clock g_clock;
}  // namespace

float Time::DeltaTime() { return static_cast<float>(g_clock.delta); }
float Time::UnscaledDeltaTime() { return static_cast<float>(g_clock.unscaledDelta); }
float Time::TimeScale() { return g_clock.scale; }
void Time::SetTimeScale(float scale) { g_clock.scale = std::max(0.0f, scale); }
double Time::TimeSinceStart() { return g_clock.time; }
double Time::RealtimeSinceStartup() { return g_clock.realtime; }
int64_t Time::FrameCount() { return g_clock.frames; }

void Time::Reset() { g_clock = Clock{}; }

void Time::Advance(double realDelta) {
  realDelta = std::clamp(realDelta, 0.0, kMaximumDeltaTime);
  g_clock.unscaledDelta = realDelta;
  g_clock.delta = realDelta * g_clock.scale;
  g_clock.realtime += realDelta;
  g_clock.time += g_clock.delta;
  ++g_clock.frames;
}

}  // namespace mt
