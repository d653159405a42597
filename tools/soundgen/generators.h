#pragma once
// Each group of the pack registers its sounds here; one source file per group.
#include <vector>

#include "tools/soundgen/pack.h"

namespace soundgen {

void AddLaunchpadSounds(std::vector<Sound>& pack);
void AddDrumKitSounds(std::vector<Sound>& pack);
void AddDjSounds(std::vector<Sound>& pack);
void AddRhythmGameSounds(std::vector<Sound>& pack);
void AddUiSounds(std::vector<Sound>& pack);

}  // namespace soundgen
