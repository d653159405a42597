#pragma once
// The app's screens, registered by name in the engine's scene catalogue.
#include "app/ads/ads_settings.h"
#include "engine/core/engine.h"
#include "engine/platform/translation.h"

namespace musictoy {

inline constexpr const char* kMenuScene = "menu";
inline constexpr const char* kLaunchpadScene = "launchpad";
inline constexpr const char* kDrumKitScene = "drumkit";
inline constexpr const char* kDjScene = "dj";
inline constexpr const char* kRhythmScene = "rhythm";
inline constexpr const char* kRecordingsScene = "recordings";
inline constexpr const char* kSettingsScene = "settings";

// The launchpad's three sets by their number, as the menu and the launchpad name them.
inline constexpr const char* kLaunchpadSetNames[3] = {mt::TrMark("Drop"), mt::TrMark("Melodic"), mt::TrMark("Mix")};

void RegisterScenes(mt::Engine& engine, const AdsSettings& ads);

// Scene builders (each makes its objects inside the engine's build scope).
void BuildMenuScene();
void BuildLaunchpadScene();
void BuildDrumKitScene();
void BuildDjScene();
void BuildRhythmScene();
void BuildRecordingsScene();
void BuildSettingsScene();
// The services every screen carries; copies after the first remove themselves.
void BuildAppServices(const AdsSettings& ads);

}  // namespace musictoy
