#pragma once
// A touch-pad control: while it is enabled, the drag of the first moving finger becomes the
// virtual axes "Mouse X" and "Mouse Y". Unit: axis = the finger's movement this frame in canvas
// pixels × sensitivity (0.1 by default, the usual desktop mouse-axis scale), so a 10-pixel drag
// in one frame reads 1.0. Right and up are positive.
#include "engine/core/component.h"

namespace mt {

class TouchPad : public Behaviour {
 public:
  Vec2 sensitivity{0.1f, 0.1f};

  const char* ClassName() const override { return "TouchPad"; }
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace mt
