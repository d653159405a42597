/*
 * Counts the fingers holding the button, puts the pressed picture up on the first press and takes
 * it down on the last release, and tints the object's widgets. OnPress keeps the count, UpdateLook
 * reads it, and OnDisable forgets all presses at once.
 */
#include "engine/ui/button.h"

#include "engine/core/game_object.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_input.h"

namespace mt {

void Button::OnPress(bool pressed) {
  if (pressed) {
    if (!reactsToInput) return;
    ++presses_;
    if (presses_ == 1 && !pressedSprite.empty())
      if (auto* s = GetComponent<Sprite>()) {
        restoreSprite_ = normalSprite.empty() ? s->spriteName : normalSprite;
        s->SetSprite(pressedSprite);
        swapped_ = true;
      }
  } else {
    // A release can come without a counted press, for instance after OnDisable zeroed the count; a
    // negative count would keep the next press from reaching 1.
    if (presses_ == 0) return;
    if (--presses_ == 0 && swapped_) {
      if (auto* s = GetComponent<Sprite>()) s->SetSprite(normalSprite.empty() ? restoreSprite_ : normalSprite);
      swapped_ = false;
    }
  }
  UpdateLook();
}

void Button::OnClick() {
  if (reactsToInput) onClick.Run();
}

void Button::OnDisable() {
  presses_ = 0;
  if (swapped_)
    if (auto* s = GetComponent<Sprite>()) s->SetSprite(normalSprite.empty() ? restoreSprite_ : normalSprite);
  swapped_ = false;
  GetGameObject()->ForEachComponent<Widget>([](Widget* w) { w->stateColor = Color::White(); });
}

void Button::UpdateLook() {
  Color tint = Color::White();
  if (!reactsToInput)
    tint = disabledColor;
  else if (IsPressed() && pressedColor)
    tint = *pressedColor;
  else if (!IsPressed() && hoverColor && UiInput::Hovered() == GetGameObject())
    tint = *hoverColor;
  GetGameObject()->ForEachComponent<Widget>([&](Widget* w) { w->stateColor = tint; });
}

}  // namespace mt
