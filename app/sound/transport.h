#pragma once
// Loop starts on the output's frame clock, so that loops of one tempo whose lengths are whole
// multiples of each other stay in phase: a loop started later begins at the point of its own
// cycle that a reference loop, started earlier, has reached by then.
#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

class Transport {
 public:
  // The earliest output frame that a play asked for now is sure to meet to the sample (a device
  // may render one buffer before the request arrives); -1 without an output.
  static int64_t NextStartFrame();

  // Options for a loop of `clip` that starts at `startFrame` in phase with a loop started at
  // output frame `referenceStart`; both play at normal speed. A negative frame gives the clip's
  // start as soon as possible.
  static mt::PlayOptions InPhase(const mt::AudioClip& clip, int64_t referenceStart, int64_t startFrame);

  // The loop's own frame (in its clip's frames) that a loop started at `referenceStart` has
  // reached, modulo `loopFrames`, at output frame `at`.
  static int64_t ClipOffset(int64_t referenceStart, int64_t at, int64_t loopFrames, int clipRate, int outputRate);
};
