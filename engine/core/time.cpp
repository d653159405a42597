/*
 * Keeps a scaled and an unscaled clock for each service context, and Advance moves both once per
 * frame, so reads within a frame agree. Each advance also stores a wall reading, the anchor for
 * converting between wall and real time. Decorative animation reads the real clock rounded down to
 * pace steps, and DecorativeStep banks frame deltas until that rounded value changes.
 */
#include "engine/core/time.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "engine/core/service_context.h"

namespace mt {
namespace {
struct Clock {
  double delta = 0, unscaledDelta = 0, time = 0, realtime = 0;
  float scale = 1;
  int64_t frames = 0;
  double frameWall = 0;  // wall reading when the clocks last advanced
};
// The run's clocks, in the current service context.
struct TimeState : ServiceContext::State {
  Clock clock;
  // NaN means no event is being dispatched; test it with isnan, since NaN compares unequal even to
  // itself.
  double eventTime = std::nan("");
  double paceHz = 0, restSeconds = 0;
  double lastActivity = 0;  // real time
};
TimeState& S() { return ServiceContext::Get<TimeState>(); }
Clock& C() { return ServiceContext::Get<TimeState>().clock; }
// The wall clock is the host's and is read by the audio thread: it stays process-wide.
std::atomic<Time::WallClock> g_wall{nullptr};
}  // namespace

float Time::DeltaTime() { return static_cast<float>(C().delta); }
float Time::UnscaledDeltaTime() { return static_cast<float>(C().unscaledDelta); }
float Time::TimeScale() { return C().scale; }
void Time::SetTimeScale(float scale) { C().scale = std::max(0.0f, scale); }
double Time::TimeSinceStart() { return C().time; }
double Time::RealtimeSinceStartup() { return C().realtime; }
int64_t Time::FrameCount() { return C().frames; }

void Time::SetDecorativePace(double hz, double restSeconds) {
  S().paceHz = std::max(0.0, hz);
  S().restSeconds = std::max(0.0, restSeconds);
  NoteActivity();
}

bool Time::DecorativePaced() { return S().paceHz > 0; }

void Time::NoteActivity() { S().lastActivity = RealtimeNow(); }

bool Time::DecorativeResting() {
  const TimeState& s = S();
  return s.paceHz > 0 && s.restSeconds > 0 && C().realtime >= s.lastActivity + s.restSeconds;
}

double Time::DecorativeTime() {
  const TimeState& s = S();
  double t = C().realtime;
  if (s.paceHz <= 0) return t;
  // Capping t where the rest begins freezes the result: with activity at 2 and a rest of 5, it
  // stops at 7.
  if (s.restSeconds > 0) t = std::min(t, s.lastActivity + s.restSeconds);
  // The nudge keeps a step that rounding puts a hair after t (0.45 as 0.4500000001) on its step.
  return std::floor(t * s.paceHz + 1e-9) / s.paceHz;
}

float DecorativeStep::Take(float delta) {
  if (!Time::DecorativePaced()) return delta;
  if (Time::DecorativeResting()) {
    // Dropping the banked time keeps the animation from jumping when activity resumes.
    held_ = 0;
    return 0;
  }
  held_ += delta;
  const double now = Time::DecorativeTime();
  // Exact comparison works because one step number always divides to the same double. At 10 Hz
  // with 0.04 s frames, the first call returns 0.04, the second 0, and the third, at 0.12, returns
  // 0.08.
  if (now == step_) return 0;
  step_ = now;
  const float out = held_;
  held_ = 0;
  return out;
}

void Time::Reset() {
  // The time scale returns to 1 here, while the pace and rest settings stay.
  C() = Clock{};
  C().frameWall = WallNow();
}

void Time::Advance(double realDelta) {
  Clock& clock = C();
  // Clamping comes before scaling, so a 0.5 s stall at scale 0.5 adds 1/3 s of real time and 1/6 s
  // of game time.
  realDelta = std::clamp(realDelta, 0.0, kMaximumDeltaTime);
  clock.unscaledDelta = realDelta;
  clock.delta = realDelta * clock.scale;
  clock.realtime += realDelta;
  clock.time += clock.delta;
  ++clock.frames;
  clock.frameWall = WallNow();
}

void Time::SetWallClock(WallClock clock) {
  g_wall.store(clock);
  // Re-anchors at once, as readings from two different clocks cannot be subtracted.
  C().frameWall = WallNow();
}

bool Time::HasWallClock() { return g_wall.load() != nullptr; }

double Time::WallNow() {
  // One load into a local keeps the null test and the call on the same pointer if another thread
  // swaps the clock.
  WallClock c = g_wall.load(std::memory_order_relaxed);
  return c ? c() : 0.0;
}

double Time::SteadyWallClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Time::RealtimeAtWall(double wall) {
  if (!HasWallClock()) return C().realtime;
  return C().realtime + (wall - C().frameWall);
}

double Time::WallAtRealtime(double realtime) {
  if (!HasWallClock()) return C().frameWall;
  return C().frameWall + (realtime - C().realtime);
}

double Time::DispatchedEventTime() { return ServiceContext::Get<TimeState>().eventTime; }

// Saving the outer time lets scopes nest, provided they end in reverse order.
Time::EventScope::EventScope(double eventTime) : saved_(DispatchedEventTime()) {
  ServiceContext::Get<TimeState>().eventTime = eventTime;
}
Time::EventScope::~EventScope() { ServiceContext::Get<TimeState>().eventTime = saved_; }

}  // namespace mt
