#pragma once
// The app's screens, registered by name in the engine's scene catalogue.
#include "app/ads/ads_settings.h"
#include "engine/core/engine.h"

inline constexpr const char* kMenuScene = "menu";
inline constexpr const char* kLaunchpadScene = "launchpad";
inline constexpr const char* kDrumKitScene = "drumkit";
inline constexpr const char* kRhythmScene = "rhythm";

void RegisterScenes(mt::Engine& engine, const AdsSettings& ads);

// Scene builders (each makes its objects inside the engine's build scope).
void BuildMenuScene();
void BuildLaunchpadScene();
void BuildDrumKitScene();
void BuildRhythmScene();
// The services every screen carries; copies after the first remove themselves.
void BuildAppServices(const AdsSettings& ads);
