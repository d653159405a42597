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

  // --- the wall clock under the real clock ---
  // A monotonic wall clock in seconds, read by events that arrive between frames and by the audio
  // thread. The window backend installs one (SteadyWallClock); headless runs have none, so their
  // timing never depends on the wall. Tests may install a fake.
  using WallClock = double (*)();
  static void SetWallClock(WallClock clock);
  static bool HasWallClock();
  static double WallNow();  // 0 without a wall clock; safe on any thread
  static double SteadyWallClock();
  // The real clock (RealtimeSinceStartup's scale) for a wall reading, and back: this frame's real
  // time plus the wall time passed since its clocks advanced. Without a wall clock both give the
  // frame's real time.
  static double RealtimeAtWall(double wall);
  static double WallAtRealtime(double realtime);
  static double RealtimeNow() { return RealtimeAtWall(WallNow()); }

  // --- the pace of decorative animation ---
  // A glow that breathes or a record's idle spin needs the rate the eye reads it at, not every
  // frame: each step it takes redraws its part of the window. A window run sets a pace (steps a
  // second) and a rest: once nobody has touched the app for `restSeconds` (NoteActivity), the
  // decoration holds still until the next input. Without a pace (headless runs, tests) decoration
  // follows every frame, so scripted sessions see what they always saw.
  static void SetDecorativePace(double hz, double restSeconds);
  static bool DecorativePaced();
  static void NoteActivity();  // the user did something now (a key, a touch, the mouse, a note)
  // Real seconds since start, held to steps of the pace and still while at rest; with no pace,
  // RealtimeSinceStartup.
  static double DecorativeTime();
  static bool DecorativeResting();  // paced, and the rest has begun

  // The real time of the input event whose handlers are running, NaN when none (Input sets it
  // around every dispatch; see Input::CurrentEventTime).
  static double DispatchedEventTime();
  class EventScope {
   public:
    explicit EventScope(double eventTime);
    ~EventScope();
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

   private:
    double saved_;
  };

 private:
  friend class Engine;
  friend class ManualClock;
  static void Reset();
  static void Advance(double realDelta);
};

// Hands a decorative animation its share of each frame's time: with no pace, all of `delta` every
// frame; paced, what has built up, at each step of the pace, and nothing (and nothing kept) at rest.
class DecorativeStep {
 public:
  float Take(float delta);

 private:
  float held_ = 0;
  double step_ = -1;  // the DecorativeTime last handed out at
};

// Drives the clocks without an engine, for running one part of it (a scheduler) on its own: starts
// them from zero, then advances them a frame at a time. An engine's frame loop drives them itself.
class ManualClock {
 public:
  ManualClock() { Time::Reset(); }
  void Advance(double realDelta) { Time::Advance(realDelta); }
};

}  // namespace mt
