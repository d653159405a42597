/*
 * Adds the pad to Input while it is enabled and removes it afterwards.
 */
#include "engine/input/touch_pad.h"

#include "engine/input/input.h"

namespace mt {

void TouchPad::OnEnable() { Input::RegisterTouchPad(this); }
void TouchPad::OnDisable() { Input::UnregisterTouchPad(this); }

}  // namespace mt
