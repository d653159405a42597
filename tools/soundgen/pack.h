#pragma once
// The sound pack: every named sound, how to make it, and the finishing every clip gets.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/soundgen/dsp.h"
#include "tools/soundgen/sequencer.h"

namespace soundgen {

struct Clip {
  int channels = 1;
  Signal left;
  Signal right;  // empty for mono clips

  int64_t Frames() const { return static_cast<int64_t>(left.size()); }
  double Seconds() const { return static_cast<double>(Frames()) / kSampleRate; }
  float PeakLevel() const;
};

Clip MonoClip(Signal s);
Clip StereoClip(const Loop& loop);

enum class Kind { OneShot, Loop };

struct Sound {
  std::string name;
  Kind kind;
  double bpm;  // the loop's tempo; 0 for one-shots
  std::function<Clip()> make;
};

// "dub_shot_", 3 -> "dub_shot_03"
std::string Numbered(std::string_view prefix, int i);

const std::vector<Sound>& Pack();
const Sound* FindSound(std::string_view name);

// Makes the sound and finishes it: DC removed, one-shots given a short fade-in and a 5 ms fade-out
// so they start and stop without a click, and the level set to its group's loudness (loudness.h).
Clip Render(const Sound& sound);

// Runs job(i) for i in [0, count) on up to `threads` threads. Sounds share no state, so the pack
// renders in parallel and stays byte-identical.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& job);

}  // namespace soundgen
