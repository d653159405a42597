#pragma once
// Touches, keys and virtual axes as seen by behaviours during a frame. The backends (window events,
// scripted sessions) feed raw events at any time; NewFrame, run once at the start of every frame's
// input phase, turns them into this frame's state. Positions are canvas pixels (engine/input/screen.h).
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace mt {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

const char* TouchPhaseName(TouchPhase phase);

struct Touch {
  int fingerId = 0;
  Vec2 position;       // canvas pixels, origin bottom-left, y up
  Vec2 deltaPosition;  // since the previous frame; zero on the frame it began
  float deltaTime = 0;  // real seconds since the finger's previous reported change
  TouchPhase phase = TouchPhase::Began;
  // When the event that gave this phase happened, on the real-time clock (Time::RealtimeSinceStartup);
  // the frame's time for a finger that only stays or moves.
  double time = 0;
};

class TouchPad;

class Input {
 public:
  // --- what behaviours read ---
  static int touchCount();
  // The i-th touch of this frame, in finger order of arrival; an out-of-range index gives a
  // default touch and an error in the log.
  static Touch GetTouch(int index);
  static const std::vector<Touch>& touches();

  // Keys by SDL-style lower-case names: "a", "escape", "f11", "space", "left", "return".
  static bool GetKey(std::string_view name);      // held
  static bool GetKeyDown(std::string_view name);  // went down this frame
  static bool GetKeyUp(std::string_view name);    // went up this frame

  // Virtual axes: "Mouse X" and "Mouse Y" carry finger drags while a TouchPad is enabled
  // (see touch_pad.h); every other name reads 0.
  static float GetAxis(std::string_view name);

  // When the key went down or up this frame (the event's time on the real-time clock), else the
  // frame's time.
  static double GetKeyTime(std::string_view name);
  // The time of the input event being dispatched (a touch, or a press a behaviour passes on with
  // its event's time), else the frame's time. A press judged by it is judged at the moment the
  // user pressed, however late the frame that handles it.
  static double CurrentEventTime();
  // Set by the dispatcher around each event it delivers; a negative time means none.
  static double SetDispatchedEventTime(double time);

  // The desktop pointer, when the backend has one (hover looks).
  static bool mousePresent();
  static Vec2 mousePosition();

  // --- what backends feed ---
  // Began, Moved, Ended or Canceled for one finger. The mouse is finger 0 on a desktop.
  // `time` is when it happened on the real-time clock; a negative time means "now".
  static void FeedTouch(int fingerId, TouchPhase phase, Vec2 position, double time = -1);
  static void FeedKey(std::string_view name, bool down, double time = -1);
  static void FeedMousePosition(Vec2 position);
  static void FeedMouseLeft();

  // Builds this frame's touches and keys from the events fed since the previous frame. A finger or
  // key changes its phase at most once a frame (a press and release fed together are seen on two
  // consecutive frames), so no press is ever lost between frames.
  static void NewFrame();
  // Forgets every finger, key, axis and queued event (tests, new hosts).
  static void Reset();

 private:
  friend class TouchPad;
  static void RegisterTouchPad(TouchPad* pad);
  static void UnregisterTouchPad(TouchPad* pad);
};

}  // namespace mt
