#pragma once
// The musical clock of an instrument screen: a tempo, a bar length in output frames, and, while
// loops run, the anchor (the output frame at which the loop that started the transport began).
// A loop that joins running loops starts from the place in its own loop that the transport has
// reached since the anchor, so loops of one tempo that are whole bars long always line up; a loop
// started when none runs starts from its beginning and sets the anchor.
//
// The tempo may change (the drum kit's tempo control): while loops run, a change takes effect at
// a downbeat of the running grid, and from that frame on the beats are the new tempo's, counted on
// from the beats before it (the bar that begins there is the next bar, at the new length). While
// nothing runs, a change is the tempo of the next run at once.
//
// Frames are counted on the mixer's output clock (Mixer::RenderedFrames). The transport does no
// timing of its own: the sound service tells it when loops start and when the last one stops.
#include <cstdint>
#include <vector>

#include "app/sound/pack_tempo.h"

namespace musictoy {

class Transport {
 public:
  explicit Transport(pack::Tempo tempo, int beatsPerBar = pack::kBeatsPerBar);

  // The tempo last set: the one a new run starts at, and that of the running grid from its last
  // change on.
  double Bpm() const { return tempo_.bpm; }
  int BeatsPerBar() const { return beatsPerBar_; }
  int64_t BeatFrames() const { return tempo_.FramesPerBeat(); }
  int64_t BarFrames() const { return BeatFrames() * beatsPerBar_; }

  // Running: a loop has set the anchor and not every loop has stopped since.
  bool IsRunning() const { return running_; }
  int64_t Anchor() const { return anchor_; }
  void Start(int64_t anchorFrame);
  void Stop();

  // A new tempo from output frame `atFrame` on, which must be a downbeat of the running grid
  // (NextDownbeat); changes set for later frames than it are dropped. While nothing runs the
  // frame does not matter: the next run starts at the new tempo.
  void ChangeTempo(pack::Tempo tempo, int64_t atFrame);
  // The frame of the latest change of the running grid (the anchor when it has none).
  int64_t LastChangeFrame() const { return running_ ? segments_.back().start : anchor_; }

  // The clip offset (frames into the loop) for a loop `loopFrames` long (whole bars of the tempo
  // in force at `startFrame`) that is first heard at output frame `startFrame`: its position in
  // its own loop that matches the transport's, or 0 when the transport is not running.
  int64_t ClipOffsetFor(int64_t startFrame, int64_t loopFrames) const;

  // Where the transport is at an output frame: bar (from 0 at the anchor), beat in the bar, and
  // how far into that beat (0..1). All zero when it is not running.
  struct Position {
    int64_t bar = 0;
    int beat = 0;
    double beatPhase = 0;
  };
  Position At(int64_t frame) const;

  // Beats counted from 0 at the anchor, over every tempo change (running only):
  // the output frame of beat `beat` (negative beats lie before the anchor, at the first tempo)...
  int64_t BeatFrame(int64_t beat) const;
  // ...the first beat at or after `frame`...
  int64_t FirstBeatFrom(int64_t frame) const;
  // ...the beat that `frame` lies in, and the length of the beat there.
  int64_t BeatAt(int64_t frame) const;
  int64_t BeatFramesAt(int64_t frame) const;
  // The first downbeat at or after `frame`; `frame` itself when not running.
  int64_t NextDownbeat(int64_t frame) const;

 private:
  // A stretch of the running grid at one tempo: from output frame `start`, which is beat
  // `firstBeat` since the anchor, a beat every `beatFrames`.
  struct Segment {
    int64_t start;
    int64_t firstBeat;
    int64_t beatFrames;
  };
  const Segment& SegmentAt(int64_t frame) const;
  const Segment& SegmentOfBeat(int64_t beat) const;

  pack::Tempo tempo_;
  int beatsPerBar_;
  bool running_ = false;
  int64_t anchor_ = 0;
  std::vector<Segment> segments_;  // in order; the first starts at the anchor
};

}  // namespace musictoy
