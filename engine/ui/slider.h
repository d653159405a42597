#pragma once
// A horizontal slider over the width of its object's widget (the track). A finger that goes down on
// it moves the value to its position and drags it along; `onChange` runs on every change of the
// value, `onDragFinished` once when the finger that held the slider lets go. Only the first finger
// down on the slider steers it. An optional foreground sprite shows the value as its fill and an
// optional thumb object slides along the track.
#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/sprite.h"

namespace mt {

class Slider : public Behaviour {
 public:
  Fraction value = 1;
  CallbackList onChange;
  CallbackList onDragFinished;
  Ref<Sprite> foreground;
  Ref<GameObject> thumb;

  const char* ClassName() const override { return "Slider"; }
  void OnPress(bool isPressed) override;
  void OnDrag(Vec2 delta) override;
  void LateUpdate() override { UpdateVisuals(); }
  void OnDisable() override { held_ = false; }

  // Sets the value (clamped); runs onChange when it changed.
  void SetValue(float v);
  // The value that a finger at this canvas point would give.
  float ValueAt(Vec2 canvasPoint) const;
  bool IsDragging() const { return held_; }
  void UpdateVisuals();

 private:
  bool held_ = false;
  int finger_ = 0;
};

}  // namespace mt
