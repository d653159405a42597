#pragma once

namespace musictoy {

// The preference that carries the launchpad set chosen on the menu to the launchpad screen.
inline constexpr const char* kLaunchpadSetKey = "GameDubstepIndex";

}  // namespace musictoy
