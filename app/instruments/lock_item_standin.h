#pragma once
// Stand-in for the rewards subsystem's lock item until it is part of the app: just the state a
// song button reads.
#include "engine/core/component.h"

class LockItem : public mt::Behaviour {
 public:
  bool available = false;
  const char* ClassName() const override { return "LockItem"; }
};
