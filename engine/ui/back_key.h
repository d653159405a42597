#pragma once
// The back key (Escape on a desktop) closes the topmost thing that is open, one thing a press.
// A BackKeyTarget stands for something that can be closed (an advert, a dialog, a panel, the
// screen itself, which "closes" by going back) and carries the depth it is drawn at. On a press
// the enabled targets are asked from the highest depth down (at equal depths the one enabled
// last first); the first whose `close` reports that it closed something takes the key. The
// targets are the run's (the current service context's).
#include <functional>

#include "engine/core/component.h"

namespace mt {

class BackKeyTarget : public Behaviour {
 public:
  int depth = 0;
  // Closes what this target stands for if it is open; false when there was nothing to close.
  std::function<bool()> close;

  const char* ClassName() const override { return "BackKeyTarget"; }
  // What one press of the back key does; true if a target took it.
  static bool Press();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

// Adds a target to `object`.
BackKeyTarget* AddBackKeyTarget(GameObject* object, int depth, std::function<bool()> close);

}  // namespace mt
