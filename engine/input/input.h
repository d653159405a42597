#pragma once
// Touches, keys and virtual axes as seen by behaviours during a frame. The backends (window events,
// scripted sessions) feed raw events at any time; NewFrame, run once at the start of every frame's
// input phase, turns them into this frame's state. Positions are canvas pixels (engine/input/screen.h).
//
// Every event carries its time on the real clock (Time::RealtimeSinceStartup's scale; a window
// event is stamped when it arrives, a scripted one with its frame's time). A press, release or key
// change that arrives between frames can be delivered at once (DispatchArrivals, called by the
// engine's Arrival hooks); NewFrame still shows it as that change in the next frame, marked as
// delivered, so no handler sees it twice.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace mt {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

const char* TouchPhaseName(TouchPhase phase);

struct Touch {
  int fingerId = 0;
  Vec2 position;        // canvas pixels, origin bottom-left, y up
  Vec2 deltaPosition;   // since the previous frame; zero on the frame it began
  float deltaTime = 0;  // real seconds since the finger's previous reported change
  TouchPhase phase = TouchPhase::Began;
  double time = 0;  // real time of the finger's latest event
  // Its Began, Ended or Canceled was delivered to handlers when it arrived (DispatchArrivals).
  bool deliveredOnArrival = false;
};

class TouchPad;

class Input {
 public:
  // --- what behaviours read ---
  static int TouchCount();
  // The i-th touch of this frame, in finger order of arrival; an out-of-range index gives a
  // default touch and an error in the log.
  static Touch GetTouch(int index);
  static const std::vector<Touch>& Touches();

  // Keys by the place they have on the keyboard, named by the key a US layout has there, in
  // lower case: "a", "escape", "f11", "space", "left", "return". So "q" is the top-left letter
  // key whatever the user's layout prints on it (Й on a Russian one, A on a French one).
  static bool GetKey(std::string_view name);      // held
  static bool GetKeyDown(std::string_view name);  // went down this frame
  static bool GetKeyUp(std::string_view name);    // went up this frame
  // Real time of the key's latest change (NaN for a key never seen).
  static double GetKeyTime(std::string_view name);

  // The real time of the event being delivered while its handlers run (a touch's press, release or
  // drag; a key listener's key); the frame's real time when no event is being delivered. The
  // rhythm game judges a press by it.
  static double CurrentEventTime();
  // How hard the press being delivered was struck, 0..1 (a MIDI note's velocity / 127); 1 for a
  // touch, a key or a scripted press. A pad's one-shot plays at this volume.
  static float CurrentPressVelocity();
  class PressVelocityScope {
   public:
    explicit PressVelocityScope(float velocity);
    ~PressVelocityScope();
    PressVelocityScope(const PressVelocityScope&) = delete;
    PressVelocityScope& operator=(const PressVelocityScope&) = delete;

   private:
    float saved_;
  };

  // Called for every key change (down or up, no repeats) when it is delivered: on arrival between
  // frames, or else in the input phase of the frame that shows it. The id removes it.
  using KeyListener = std::function<void(std::string_view name, bool down)>;
  static int AddKeyListener(KeyListener listener);
  static void RemoveKeyListener(int id);

  // What the user's layout prints on the key at the place `name` ("q" gives "Й" on a Russian
  // layout), as the backend knows it; without a backend that knows, the US letter in capitals
  // ("Q", "1"). Names longer than one letter come back as they are.
  static std::string KeyLabel(std::string_view name);
  // Changes whenever the labels may have (another layout, another backend), so holders of
  // labels know when to ask again.
  static int KeyLabelsVersion();

  // The text the user typed that this frame shows (UTF-8, as the keyboard layout and input method
  // made it); empty when none. Editing keys (backspace, return) stay keys.
  static const std::string& InputString();

  // Virtual axes: "Mouse X" and "Mouse Y" carry finger drags while a TouchPad is enabled
  // (see touch_pad.h); every other name reads 0.
  static float GetAxis(std::string_view name);

  // The desktop pointer, when the backend has one (hover looks).
  static bool MousePresent();
  static Vec2 MousePosition();

  // --- what backends feed ---
  // Began, Moved, Ended or Canceled for one finger. The mouse is finger 0 on a desktop. `time` is
  // the event's real time; by default, now (Time::RealtimeNow).
  static constexpr double kNow = -1e300;
  static void FeedTouch(int fingerId, TouchPhase phase, Vec2 position, double time = kNow);
  static void FeedKey(std::string_view name, bool down, double time = kNow);
  // Typed text (an SDL text-input event, a script's `type`), shown by the next frame.
  static void FeedText(std::string_view text);
  // How key labels are found (nullptr: the US letters); the backend calls KeyLabelsChanged when
  // the user switches layouts.
  static void SetKeyLabeler(std::function<std::string(std::string_view)> labeler);
  static void KeyLabelsChanged();
  static void FeedMousePosition(Vec2 position);
  static void FeedMouseLeft();

  // Builds this frame's touches and keys from the events fed since the previous frame. A finger or
  // key changes its phase at most once a frame (a press and release fed together are seen on two
  // consecutive frames), so no press is ever lost between frames.
  static void NewFrame();
  // Delivers the presses, releases and key changes fed since the last call that no frame has
  // shown yet: each touch change goes to `onTouch`, each key change to the key listeners, in the
  // order they arrived, each inside its event's time. True if anything was delivered.
  static bool DispatchArrivals(const std::function<void(const Touch&)>& onTouch);
  // Forgets every finger, key, axis and queued event (a new host). A fresh service context starts
  // with none.
  static void Reset();

 private:
  friend class TouchPad;
  static void RegisterTouchPad(TouchPad* pad);
  static void UnregisterTouchPad(TouchPad* pad);
};

}  // namespace mt
