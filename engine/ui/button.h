#pragma once
// A clickable widget object: the object's widgets are its hit area. A click runs `onClick` (besides
// the OnClick message every component of the object receives). A button with `reactsToInput` false
// takes no presses or clicks (touches pass through it) and shows its disabled tint. Looks: an
// optional pressed picture swapped in while held (the normal picture comes back on release), and
// optional hover and pressed tints; the tints go to the widgets' state colour, never their colour.
#include <optional>
#include <string>

#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace mt {

class Button : public Behaviour {
 public:
  bool reactsToInput = true;
  std::string normalSprite;   // shown on release after a pressed picture; empty: what was shown before
  std::string pressedSprite;  // empty: no swap
  std::optional<Color> hoverColor;
  std::optional<Color> pressedColor;
  Color disabledColor{0.55f, 0.55f, 0.55f, 0.7f};
  CallbackList onClick;

  const char* ClassName() const override { return "Button"; }
  void OnPress(bool isPressed) override;
  void OnClick() override;
  void LateUpdate() override { UpdateLook(); }
  void OnDisable() override;

  bool IsPressed() const { return presses_ > 0; }
  // Applies the state tint for the current state (done every LateUpdate).
  void UpdateLook();

 private:
  int presses_ = 0;  // fingers holding the button
  std::string restoreSprite_;
  bool swapped_ = false;
};

}  // namespace mt
