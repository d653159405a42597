#pragma once
// Class-wide values of the code above the engine (a published Instance, an event's list, a flag)
// that every run begins with as at program start. Each type registers how its values go back
// once, beside their definitions, so a new value is never missed by a list kept elsewhere; the
// app's services run every reset as a run begins and as it ends.
//
//   mt::CallbackList Wallet::OnChanged;
//   const bool kResets = mt::ClassState::Register([] { Wallet::OnChanged.Clear(); });
//
// Registration happens during static initialisation; reset runs on the game thread.
#include <functional>

namespace mt {

class ClassState {
 public:
  // Adds a reset; true, so that a registration can initialise a constant.
  static bool Register(std::function<void()> reset);
  // Runs every reset, in the order they were registered.
  static void ResetAll();
};

}  // namespace mt
