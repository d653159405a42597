#include "tools/soundgen/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace soundgen {

double IntegratedLoudness(const Clip& clip) {
  ebur128_state* st = ebur128_init(static_cast<unsigned>(clip.channels), kSampleRate, EBUR128_MODE_I);
  if (!st) return -HUGE_VAL;
  if (clip.channels == 1) ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
  const size_t frames = clip.left.size();
  const size_t block = static_cast<size_t>(FramesFor(0.4));
  const size_t padded = std::max(frames, block);
  std::vector<float> interleaved(padded * static_cast<size_t>(clip.channels), 0.0f);
  for (size_t i = 0; i < frames; ++i) {
    if (clip.channels == 1) {
      interleaved[i] = clip.left[i];
    } else {
      interleaved[2 * i] = clip.left[i];
      interleaved[2 * i + 1] = clip.right[i];
    }
  }
  ebur128_add_frames_float(st, interleaved.data(), padded);
  double lufs = -HUGE_VAL;
  if (ebur128_loudness_global(st, &lufs) != EBUR128_SUCCESS) lufs = -HUGE_VAL;
  ebur128_destroy(&st);
  return lufs;
}

const std::vector<LevelGroup>& LevelGroups() {
  // Loops sit below the one-shots played over them; the drum kit's kick and snare set its level.
  // One-shots sit 2 LU above the loops they are played over. The drum kit's level is that of its
  // kick and snare; thin hits (rim, clap, closed hat) reach it within the band under the ceiling.
  static const std::vector<LevelGroup> groups = {
      {"launchpad one-shots", "dub_shot_", -16.0},
      {"launchpad loops", "dub_loop_", -18.0},
      {"drum loops", "kit_loop_", -19.0},  // before "kit_": the first matching prefix wins
      {"drums", "kit_", -18.0},
      {"DJ songs", "dj_song_", -18.0},
      {"DJ beats", "dj_beat_", -20.0},
      {"DJ scratches", "dj_scratch_", -18.0},
      {"rhythm notes", "hero_note_", -18.0},
      {"rhythm backings", "hero_backing_", -20.0},
      {"UI sounds", "ui_", -20.0},
  };
  return groups;
}

const LevelGroup* LevelGroupOf(std::string_view name) {
  for (const LevelGroup& g : LevelGroups())
    if (name.substr(0, std::string_view(g.prefix).size()) == g.prefix) return &g;
  return nullptr;
}

std::string LoudnessProblem(std::string_view name, double lufs) {
  const LevelGroup* group = LevelGroupOf(name);
  if (!group) return std::string(name) + " belongs to no loudness group";
  if (std::abs(lufs - group->targetLufs) <= kLoudnessBand) return {};
  char text[200];
  std::snprintf(text, sizeof text, "%.*s measures %.1f LUFS, outside the %s band of %.1f +/- %.0f LU",
                static_cast<int>(name.size()), name.data(), lufs, group->name, group->targetLufs, kLoudnessBand);
  return text;
}

float LoudnessGain(double lufs, float peak, double target) {
  if (!std::isfinite(lufs) || peak <= 0.0f) return 1.0f;
  float gain = static_cast<float>(std::pow(10.0, (target - lufs) / 20.0));
  return std::min(gain, kPeakCeiling / peak);
}

}  // namespace soundgen
