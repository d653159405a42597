#pragma once
// How a pad reacts to a press, and which clip of an array it plays.
#include <string>

#include "engine/core/component.h"

namespace musictoy {

enum class ButtonType { Short = 0, Long = 1, LoopHold = 2, LoopToggle = 3 };

enum class ButtonValue {
  Button1 = 0,
  Button2,
  Button3,
  Button4,
  Button5,
  Button6,
  Button7,
  Button8,
  Button9,
  Button10,
  Button11,
  Button12,
  Button13,
  Button14,
  Button15,
  Button16
};

const char* ButtonTypeName(ButtonType type);

// The key of a pad's named loop: the type's name, an underscore and the value as a number
// ("LoopHold_3" for a LoopHold pad on Button4).
std::string LoopPostfix(ButtonType type, ButtonValue value);

// Sits beside the enumerations in scenes; it has no state and no operations of its own.
class ButtonTypes : public mt::Behaviour {
 public:
  const char* ClassName() const override { return "ButtonTypes"; }
};

}  // namespace musictoy
