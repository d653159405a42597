/*
 * Finds a level's row of factors in kLevels and builds the preference keys that keep the chosen
 * level and the best scores apart for each set.
 */
#include "app/rhythm/game_level.h"

#include "engine/platform/player_prefs.h"

namespace musictoy {

const LevelScale& ScaleOf(Level level) {
  for (const LevelScale& s : kLevels)
    if (s.level == level) return s;
  // A level outside the table gets Normal's row, which therefore has to stay at index 1.
  return kLevels[1];
}

std::string LevelKey(int set) { return "rhythm_level_" + std::to_string(set); }

Level StoredLevel(int set) {
  const int stored = mt::PlayerPrefs::GetInt(LevelKey(set), static_cast<int>(Level::Normal));
  for (const LevelScale& s : kLevels)
    if (static_cast<int>(s.level) == stored) return s.level;
  return Level::Normal;
}

void StoreLevel(int set, Level level) { mt::PlayerPrefs::SetInt(LevelKey(set), static_cast<int>(level)); }

// Set 3 gives rhythm_best_3 at Normal and rhythm_best_3_hard at Hard.
std::string BestKey(int set, Level level) { return "rhythm_best_" + std::to_string(set) + ScaleOf(level).keySuffix; }

}  // namespace musictoy
