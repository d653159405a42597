#include "engine/core/time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace mt {
namespace {
struct Clock {
  double delta = 0, unscaledDelta = 0, time = 0, realtime = 0;
  float scale = 1;
  int64_t frames = 0;
  double frameWall = 0;  // wall reading when the clocks last advanced
};
Clock g_clock;
std::atomic<Time::WallClock> g_wall{nullptr};
double g_eventTime = std::nan("");
}  // namespace

float Time::DeltaTime() { return static_cast<float>(g_clock.delta); }
float Time::UnscaledDeltaTime() { return static_cast<float>(g_clock.unscaledDelta); }
float Time::TimeScale() { return g_clock.scale; }
void Time::SetTimeScale(float scale) { g_clock.scale = std::max(0.0f, scale); }
double Time::TimeSinceStart() { return g_clock.time; }
double Time::RealtimeSinceStartup() { return g_clock.realtime; }
int64_t Time::FrameCount() { return g_clock.frames; }

void Time::Reset() {
  g_clock = Clock{};
  g_clock.frameWall = WallNow();
}

void Time::Advance(double realDelta) {
  realDelta = std::clamp(realDelta, 0.0, kMaximumDeltaTime);
  g_clock.unscaledDelta = realDelta;
  g_clock.delta = realDelta * g_clock.scale;
  g_clock.realtime += realDelta;
  g_clock.time += g_clock.delta;
  ++g_clock.frames;
  g_clock.frameWall = WallNow();
}

void Time::SetWallClock(WallClock clock) {
  g_wall.store(clock);
  g_clock.frameWall = WallNow();
}

bool Time::HasWallClock() { return g_wall.load() != nullptr; }

double Time::WallNow() {
  WallClock c = g_wall.load(std::memory_order_relaxed);
  return c ? c() : 0.0;
}

double Time::SteadyWallClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Time::RealtimeAtWall(double wall) {
  if (!HasWallClock()) return g_clock.realtime;
  return g_clock.realtime + (wall - g_clock.frameWall);
}

double Time::WallAtRealtime(double realtime) {
  if (!HasWallClock()) return g_clock.frameWall;
  return g_clock.frameWall + (realtime - g_clock.realtime);
}

double Time::DispatchedEventTime() { return g_eventTime; }

Time::EventScope::EventScope(double eventTime) : saved_(g_eventTime) { g_eventTime = eventTime; }
Time::EventScope::~EventScope() { g_eventTime = saved_; }

}  // namespace mt
