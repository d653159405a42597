#pragma once
// The levels of the rhythm game: Normal plays the game's own fall time, spawn interval and hit
// window; Easy and Hard scale them. The level is chosen and stored per set, and each set keeps a
// best score per level.
#include <array>
#include <cstdint>
#include <string>

#include "engine/platform/translation.h"

namespace musictoy {

enum class Level : int32_t { Easy = 0, Normal = 1, Hard = 2 };

struct LevelScale {
  Level level;
  const char* name;       // shown, translated where shown
  const char* keySuffix;  // of the best score's key; Normal's is empty, so a best stored before levels stays
  float fallTime;         // of the note's fall (and of the fall it speeds up to)
  float spawnInterval;    // of the time between notes
  float hitWindow;        // of the hit zone's height, about its middle
  const char* blurb;      // what the level changes, in the player's words
};

// The one table of the levels' factors.
inline constexpr std::array<LevelScale, 3> kLevels = {{
    {Level::Easy, mt::TrMark("Easy"), "_easy", 1.3f, 1.3f, 1.5f,
     mt::TrMark("Slower notes, further apart, a wider zone")},
    {Level::Normal, mt::TrMark("Normal"), "", 1.0f, 1.0f, 1.0f, mt::TrMark("The game as it comes")},
    {Level::Hard, mt::TrMark("Hard"), "_hard", 0.8f, 0.8f, 0.7f,
     mt::TrMark("Faster notes, closer together, a narrower zone")},
}};

const LevelScale& ScaleOf(Level level);

// The preference that keeps the level chosen for a set: the Level's number.
std::string LevelKey(int set);
// The set's stored level; Normal when none is stored or the stored number is no level.
Level StoredLevel(int set);
void StoreLevel(int set, Level level);
// The preference that keeps the best score of a set at a level.
std::string BestKey(int set, Level level);

}  // namespace musictoy
