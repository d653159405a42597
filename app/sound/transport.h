#pragma once
// The musical clock of an instrument screen: a tempo, a bar length in output frames, and, while
// loops run, the anchor (the output frame at which the loop that started the transport began).
// A loop that joins running loops starts from the place in its own loop that the transport has
// reached since the anchor, so loops of one tempo that are whole bars long always line up; a loop
// started when none runs starts from its beginning and sets the anchor.
//
// Frames are counted on the mixer's output clock (Mixer::RenderedFrames). The transport does no
// timing of its own: the sound service tells it when loops start and when the last one stops.
#include <cstdint>

#include "app/sound/pack_tempo.h"

namespace musictoy {

class Transport {
 public:
  explicit Transport(pack::Tempo tempo, int beatsPerBar = pack::kBeatsPerBar);

  double Bpm() const { return bpm_; }
  int BeatsPerBar() const { return beatsPerBar_; }
  int64_t BeatFrames() const { return beatFrames_; }
  int64_t BarFrames() const { return beatFrames_ * beatsPerBar_; }

  // Running: a loop has set the anchor and not every loop has stopped since.
  bool IsRunning() const { return running_; }
  int64_t Anchor() const { return anchor_; }
  void Start(int64_t anchorFrame);
  void Stop();

  // The clip offset (frames into the loop) for a loop `loopFrames` long that is first heard at
  // output frame `startFrame`: its position in its own loop that matches the transport's, or 0
  // when the transport is not running.
  int64_t ClipOffsetFor(int64_t startFrame, int64_t loopFrames) const;

  // Where the transport is at an output frame: bar (from 0 at the anchor), beat in the bar, and
  // how far into that beat (0..1). All zero when it is not running.
  struct Position {
    int64_t bar = 0;
    int beat = 0;
    double beatPhase = 0;
  };
  Position At(int64_t frame) const;

 private:
  double bpm_;
  int beatsPerBar_;
  int64_t beatFrames_;
  bool running_ = false;
  int64_t anchor_ = 0;
};

}  // namespace musictoy
