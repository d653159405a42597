#include "engine/ui/button.h"

#include "engine/core/game_object.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_input.h"

namespace mt {

void Button::OnPress(bool pressed) {
  if (pressed) {
    if (!isEnabled) return;
    ++presses_;
    if (presses_ == 1 && !pressedSprite.empty())
      if (auto* s = GetComponent<Sprite>()) {
        restoreSprite_ = normalSprite.empty() ? s->spriteName : normalSprite;
        s->SetSprite(pressedSprite);
        swapped_ = true;
      }
  } else {
    if (presses_ == 0) return;
    if (--presses_ == 0 && swapped_) {
      if (auto* s = GetComponent<Sprite>()) s->SetSprite(normalSprite.empty() ? restoreSprite_ : normalSprite);
      swapped_ = false;
    }
  }
  UpdateLook();
}

void Button::OnClick() {
  if (isEnabled) onClick.Run();
}

void Button::OnDisable() {
  presses_ = 0;
  if (swapped_)
    if (auto* s = GetComponent<Sprite>()) s->SetSprite(normalSprite.empty() ? restoreSprite_ : normalSprite);
  swapped_ = false;
  gameObject()->ForEachComponent<Widget>([](Widget* w) { w->stateColor = Color::White(); });
}

void Button::UpdateLook() {
  Color tint = Color::White();
  if (!isEnabled)
    tint = disabledColor;
  else if (isPressed() && pressedColor)
    tint = *pressedColor;
  else if (!isPressed() && hoverColor && UiInput::hovered() == gameObject())
    tint = *hoverColor;
  gameObject()->ForEachComponent<Widget>([&](Widget* w) { w->stateColor = tint; });
}

}  // namespace mt
