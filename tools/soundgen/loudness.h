#pragma once
// Loudness of the pack's clips, measured with libebur128 as the output plays them: a mono clip
// sounds on both sides at full level (dual mono), a stereo clip as it is. Clips shorter than one
// 400 ms gating block are measured with silence after them, as they are heard after a press.
#include <string>
#include <string_view>
#include <vector>

#include "tools/soundgen/pack.h"

namespace soundgen {

// Integrated loudness in LUFS; -inf (-HUGE_VAL) for silence.
double IntegratedLoudness(const Clip& clip);

// A group of clips that play side by side and are balanced to one loudness.
struct LevelGroup {
  const char* name;
  const char* prefix;  // every sound whose name starts with it belongs to the group
  double targetLufs;
};

// Every clip lands within this many LU of its group's target.
constexpr double kLoudnessBand = 2.0;
// No clip is raised past this peak to reach its target (about -1 dBFS).
constexpr float kPeakCeiling = 0.89f;

const std::vector<LevelGroup>& LevelGroups();
// The group of a sound by name, or null when none claims it.
const LevelGroup* LevelGroupOf(std::string_view name);

// Empty when a clip of this name and loudness sits in its group's band; otherwise what is wrong.
std::string LoudnessProblem(std::string_view name, double lufs);

// The gain that brings a clip of `lufs` and `peak` to `target`, held below kPeakCeiling.
float LoudnessGain(double lufs, float peak, double target);

}  // namespace soundgen
