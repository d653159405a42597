/*
 * Turns finger positions on the track into a value and shows it through the fill and the thumb.
 * OnPress picks the finger that steers, OnDrag follows it, and both pass through SetValue.
 */
#include "engine/ui/slider.h"

#include "engine/core/game_object.h"
#include "engine/ui/ui_input.h"

namespace mt {

void Slider::SetValue(float v) {
  const float before = value;
  value = v;
  // Compares the stored, clamped value, so dragging further beyond an end runs no onChange.
  if (value != before) onChange.Run();
  UpdateVisuals();
}

float Slider::ValueAt(Vec2 p) const {
  const Widget* track = GetComponent<Widget>();
  if (!track || track->width <= 0) return value;
  Vec2 local;
  if (!track->ScreenToLocal(p, local)) return value;
  // Local x counts from the track's centre: 50 on a track 200 wide gives (50 + 100) / 200 = 0.75.
  return (local.x + track->width * 0.5f) / track->width;
}

void Slider::OnPress(bool pressed) {
  const Touch* t = UiInput::GetCurrentTouch();
  const int finger = t ? t->fingerId : UiInput::kScriptFinger;
  if (pressed) {
    if (held_) return;  // another finger already steers the slider
    held_ = true;
    finger_ = finger;
    if (t) SetValue(ValueAt(t->position));
  } else if (held_ && finger == finger_) {
    held_ = false;
    onDragFinished.Run();
  }
}

void Slider::OnDrag(Vec2) {
  const Touch* t = UiInput::GetCurrentTouch();
  if (!held_ || !t || t->fingerId != finger_) return;
  SetValue(ValueAt(t->position));
}

void Slider::UpdateVisuals() {
  if (Sprite* f = foreground.Get()) f->fillAmount = value;
  if (GameObject* th = thumb.Get())
    if (const Widget* track = GetComponent<Widget>()) th->transform.localPosition.x = (value - 0.5f) * track->width;
}

}  // namespace mt
