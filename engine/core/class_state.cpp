#include "engine/core/class_state.h"

#include <utility>
#include <vector>

namespace mt {
namespace {

// Made on first use: registrations run during static initialisation, in any order of files.
std::vector<std::function<void()>>& Resets() {
  static std::vector<std::function<void()>> resets;
  return resets;
}

}  // namespace

bool ClassState::Register(std::function<void()> reset) {
  Resets().push_back(std::move(reset));
  return true;
}

void ClassState::ResetAll() {
  for (const std::function<void()>& reset : Resets()) reset();
}

}  // namespace mt
