#include "app/sound/transport.h"

#include <cstddef>

namespace musictoy {

namespace {

// Modulo that stays in [0, m) for frames before the anchor too.
int64_t Wrap(int64_t v, int64_t m) { return ((v % m) + m) % m; }

// Division rounding towards minus infinity.
int64_t FloorDiv(int64_t v, int64_t m) { return v >= 0 ? v / m : -((-v + m - 1) / m); }

}  // namespace

Transport::Transport(pack::Tempo tempo, int beatsPerBar)
    : tempo_(tempo), beatsPerBar_(beatsPerBar > 0 ? beatsPerBar : 1) {}

void Transport::Start(int64_t anchorFrame) {
  running_ = true;
  anchor_ = anchorFrame;
  segments_.assign(1, Segment{anchorFrame, 0, BeatFrames()});
}

void Transport::Stop() {
  running_ = false;
  segments_.clear();
}

void Transport::ChangeTempo(pack::Tempo tempo, int64_t atFrame) {
  tempo_ = tempo;
  if (!running_) return;
  while (segments_.size() > 1 && segments_.back().start >= atFrame) segments_.pop_back();
  if (segments_.back().start >= atFrame) {
    // At the anchor itself: the run is at the new tempo from its first beat.
    segments_.back().beatFrames = BeatFrames();
    return;
  }
  segments_.push_back(Segment{atFrame, BeatAt(atFrame), BeatFrames()});
}

const Transport::Segment& Transport::SegmentAt(int64_t frame) const {
  for (std::size_t k = segments_.size(); k-- > 1;)
    if (frame >= segments_[k].start) return segments_[k];
  return segments_.front();
}

const Transport::Segment& Transport::SegmentOfBeat(int64_t beat) const {
  for (std::size_t k = segments_.size(); k-- > 1;)
    if (beat >= segments_[k].firstBeat) return segments_[k];
  return segments_.front();
}

int64_t Transport::ClipOffsetFor(int64_t startFrame, int64_t loopFrames) const {
  if (!running_ || loopFrames <= 0) return 0;
  // Where the grid of the tempo at the start would have its anchor, had it run at that tempo
  // throughout: loops of whole bars are at the same place of their loop there.
  const Segment& s = SegmentAt(startFrame);
  return Wrap(startFrame - (s.start - s.firstBeat * s.beatFrames), loopFrames);
}

int64_t Transport::BeatAt(int64_t frame) const {
  if (!running_) return 0;
  const Segment& s = SegmentAt(frame);
  return s.firstBeat + FloorDiv(frame - s.start, s.beatFrames);
}

int64_t Transport::BeatFramesAt(int64_t frame) const { return running_ ? SegmentAt(frame).beatFrames : BeatFrames(); }

int64_t Transport::BeatFrame(int64_t beat) const {
  if (!running_) return 0;
  const Segment& s = SegmentOfBeat(beat);
  return s.start + (beat - s.firstBeat) * s.beatFrames;
}

int64_t Transport::FirstBeatFrom(int64_t frame) const {
  if (!running_) return 0;
  const int64_t beat = BeatAt(frame);
  return BeatFrame(beat) == frame ? beat : beat + 1;
}

int64_t Transport::NextDownbeat(int64_t frame) const {
  if (!running_) return frame;
  const int64_t beat = FirstBeatFrom(frame);
  return BeatFrame(beat + Wrap(-beat, beatsPerBar_));
}

Transport::Position Transport::At(int64_t frame) const {
  Position p;
  if (!running_) return p;
  const Segment& s = SegmentAt(frame);
  if (s.beatFrames <= 0) return p;
  const int64_t beats = BeatAt(frame);
  p.bar = FloorDiv(beats, beatsPerBar_);
  p.beat = static_cast<int>(Wrap(beats, beatsPerBar_));
  p.beatPhase = static_cast<double>(frame - BeatFrame(beats)) / static_cast<double>(s.beatFrames);
  return p;
}

}  // namespace musictoy
