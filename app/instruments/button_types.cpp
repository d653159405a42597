/*
 * Turns a pad's type and value into the text key of its loop, with "Short" returned for a type
 * outside the enumeration.
 */
#include "app/instruments/button_types.h"

namespace musictoy {

const char* ButtonTypeName(ButtonType type) {
  switch (type) {
    case ButtonType::Short: return "Short";
    case ButtonType::Long: return "Long";
    case ButtonType::LoopHold: return "LoopHold";
    case ButtonType::LoopToggle: return "LoopToggle";
  }
  return "Short";
}

std::string LoopPostfix(ButtonType type, ButtonValue value) {
  return std::string(ButtonTypeName(type)) + "_" + std::to_string(static_cast<int>(value));
}

}  // namespace musictoy
