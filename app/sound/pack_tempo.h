#pragma once
// The sound pack's rate and tempos, shared by tools/soundgen (which writes the clips) and the app
// (whose screens keep their loops in time). Header-only and free of engine types, so the tool can
// include it too. A beat is a whole number of frames, rounded from the tempo, and every loop of a
// screen is a whole number of bars of it; the app counts bars in the same frames.
#include <cstdint>

namespace musictoy {

namespace pack {

// The rate of every clip, the rate the output device runs at.
inline constexpr int kSampleRate = 48000;
inline constexpr int kBeatsPerBar = 4;

struct Tempo {
  double bpm;

  // 140 BPM at 48 kHz is 20571.43 frames; the clips and the app both use the rounded 20571.
  constexpr int64_t FramesPerBeat() const { return static_cast<int64_t>(kSampleRate * 60.0 / bpm + 0.5); }
  constexpr int64_t FramesPerBar() const { return kBeatsPerBar * FramesPerBeat(); }
};

inline constexpr Tempo kLaunchpad{140.0};
inline constexpr Tempo kDrumKit{120.0};
inline constexpr Tempo kDj{126.0};
inline constexpr Tempo kRhythmGame{100.0};

}  // namespace pack

}  // namespace musictoy
