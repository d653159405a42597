#pragma once
// Press, drag and click dispatch. Each frame, after Input::NewFrame, every touch is delivered:
//  - going down: the topmost widget under the finger whose object takes events (a widget with
//    `acceptsEvents`, a Button that is enabled, or a Slider) becomes that finger's pressed object,
//    and every component of it gets OnPress(true);
//  - moving: the pressed object gets OnDrag(delta);
//  - going up: the pressed object gets OnPress(false), then OnClick() if the finger is still over
//    it; a cancelled touch gets only OnPress(false).
// "Topmost" is the highest depth, ties going to the later widget in hierarchy order — the order
// in which they are drawn. Each finger keeps its own pressed object. The state (pressed objects,
// the hovered one) is the current service context's: a fresh context starts with none.
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"

namespace mt {

class Widget;

class UiInput {
 public:
  // The finger id that scripted presses and clicks report.
  static constexpr int kScriptFinger = -1;

  // Adds the input-phase hook that runs Input::NewFrame and then Dispatch every frame, and the
  // Arrival hook that delivers presses and releases arriving between frames at once (the frame
  // that shows them then skips them). Returns the input-phase hook's id.
  static int Install(Engine& engine);
  // Removes both hooks.
  static void Uninstall(Engine& engine);
  static void Dispatch();
  // Delivers one touch's change (press, drag or release) as Dispatch does.
  static void DeliverChange(const Touch& touch);

  // Deliver the messages exactly as a finger on `object` would (the finger sits at the centre of
  // its first widget). Ignored, returning false, for a missing or inactive object or a disabled
  // button. Click is a press, a release and a click in one go.
  static bool Press(GameObject* object);
  static bool Release(GameObject* object);
  static bool Click(GameObject* object);

  // The object a finger going down at this canvas point would press, or null.
  static GameObject* HitTest(Vec2 canvasPoint);
  static bool TakesEvents(const GameObject* object);

  // The touch being delivered while a message runs (scripted ones included), else null.
  static const Touch* GetCurrentTouch();
  static GameObject* PressedBy(int fingerId);
  // The object under the desktop pointer, when there is one.
  static GameObject* Hovered();
};

}  // namespace mt
