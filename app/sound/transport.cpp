/*
 * Derives loop offsets and bar positions from the distance between a frame and the anchor, holding
 * no running counter, so queries change nothing and may come in any order.
 */
#include "app/sound/transport.h"

namespace musictoy {

namespace {

// Modulo that stays in [0, m) for frames before the anchor too.
int64_t Wrap(int64_t v, int64_t m) { return ((v % m) + m) % m; }

}  // namespace

Transport::Transport(pack::Tempo tempo, int beatsPerBar)
    : bpm_(tempo.bpm), beatsPerBar_(beatsPerBar > 0 ? beatsPerBar : 1), beatFrames_(tempo.FramesPerBeat()) {}

void Transport::Start(int64_t anchorFrame) {
  running_ = true;
  anchor_ = anchorFrame;
}

void Transport::Stop() { running_ = false; }

int64_t Transport::ClipOffsetFor(int64_t startFrame, int64_t loopFrames) const {
  if (!running_ || loopFrames <= 0) return 0;
  // For a loop of 82284 frames, a start 100000 frames after the anchor gives offset 17716.
  return Wrap(startFrame - anchor_, loopFrames);
}

Transport::Position Transport::At(int64_t frame) const {
  Position p;
  if (!running_ || beatFrames_ <= 0) return p;
  const int64_t elapsed = frame - anchor_;
  // Rounds down, unlike plain division: one frame before the anchor is beat -1, which becomes bar
  // -1, beat 3 in four-beat bars.
  const int64_t beats = elapsed >= 0 ? elapsed / beatFrames_ : -((-elapsed + beatFrames_ - 1) / beatFrames_);
  p.bar = beats >= 0 ? beats / beatsPerBar_ : -((-beats + beatsPerBar_ - 1) / beatsPerBar_);
  p.beat = static_cast<int>(Wrap(beats, beatsPerBar_));
  p.beatPhase = static_cast<double>(Wrap(elapsed, beatFrames_)) / static_cast<double>(beatFrames_);
  return p;
}

}  // namespace musictoy
