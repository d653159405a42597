/*
 * Arranges rendered signals on a stereo loop of fixed length and supplies the effects that shape
 * it. Patterns and notes turn into beats, beats into frames, and the samples are added to what is
 * already there. Whatever runs past the end wraps to the start, so tails carry over the seam. Echo
 * and Reverb take one stereo frame at a time and keep their delay lines between calls, so frames
 * must arrive in order; Glue and Pump rework a whole loop in place.
 */
#include "tools/soundgen/sequencer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace soundgen {

int64_t Grid::FramesPerBeat() const { return musictoy::pack::Tempo{bpm}.FramesPerBeat(); }

int64_t Grid::FrameOf(double beat) const {
  // Rounds the whole position from beat 0 rather than adding up rounded steps, so errors don't
  // accumulate along the loop.
  return static_cast<int64_t>(std::llround(beat * static_cast<double>(FramesPerBeat())));
}

// Counts how many times a loop must be played to cover `seconds`, at least once. Two seconds over
// 36000 frames at 48 kHz is 2.67 loops, so 3. `frames` must not be zero.
int WarmPassesFor(int64_t frames, double seconds) {
  return std::max(1, static_cast<int>(std::ceil(seconds * kSampleRate / static_cast<double>(frames))));
}

Loop::Loop(Grid grid, int bars)
    : grid_(grid),
      bars_(bars),
      left_(static_cast<size_t>(grid.FramesPerBar() * bars), 0.0f),
      right_(static_cast<size_t>(grid.FramesPerBar() * bars), 0.0f) {}

void Loop::Add(const Signal& s, double beat, float gain, float pan) { AddAtFrame(s, grid_.FrameOf(beat), gain, pan); }

void Loop::AddAtFrame(const Signal& s, int64_t frame, float gain, float pan) {
  const int64_t n = Frames();
  // Constant-power pan: -1..1 maps to a quarter circle. The factor sqrt(2) makes the centre come
  // out at plain `gain` on both sides, while a hard-left sound gets 1.41 times the gain on the
  // left and nothing on the right.
  double angle = (static_cast<double>(pan) + 1.0) * kPi / 4.0;
  float gl = gain * static_cast<float>(std::cos(angle) * std::sqrt(2.0));
  float gr = gain * static_cast<float>(std::sin(angle) * std::sqrt(2.0));
  // In C++ the remainder of a negative number is negative, so n is added and the remainder taken
  // again: frame -100 lands on n - 100.
  int64_t pos = ((frame % n) + n) % n;
  for (float v : s) {
    left_[static_cast<size_t>(pos)] += v * gl;
    right_[static_cast<size_t>(pos)] += v * gr;
    if (++pos == n) pos = 0;
  }
}

void Loop::AddStereo(const Signal& l, const Signal& r, double beat, float gain) {
  const int64_t n = Frames();
  // Each channel starts from the same frame and wraps by itself, so the two signals may differ in
  // length.
  int64_t start = ((grid_.FrameOf(beat) % n) + n) % n;
  int64_t pos = start;
  for (float v : l) {
    left_[static_cast<size_t>(pos)] += v * gain;
    if (++pos == n) pos = 0;
  }
  pos = start;
  for (float v : r) {
    right_[static_cast<size_t>(pos)] += v * gain;
    if (++pos == n) pos = 0;
  }
}

void Loop::Mix(const Loop& other, float gain) {
  // Both loops need the same length because one index walks all four channels. NDEBUG builds drop
  // this check, so callers must keep to it.
  assert(other.Frames() == Frames());
  for (size_t i = 0; i < left_.size(); ++i) {
    left_[i] += other.left_[i] * gain;
    right_[i] += other.right_[i] * gain;
  }
}

namespace {

// Turns a pattern into one level per step. Spaces and bars are only for reading and take no time;
// a character not listed, such as '.' or '-', is a rest.
std::vector<float> StepLevels(std::string_view steps) {
  std::vector<float> levels;
  for (char c : steps) {
    switch (c) {
      case 'X': levels.push_back(1.0f); break;
      case 'x': levels.push_back(0.75f); break;
      case 'o': levels.push_back(0.5f); break;
      case 'g': levels.push_back(0.28f); break;
      case ' ':
      case '|': break;
      default: levels.push_back(0.0f); break;
    }
  }
  return levels;
}

// `levels` must not be empty, because the step index is taken modulo its size; both callers return
// early in that case.
void PlaceSteps(Loop& loop, const std::vector<float>& levels, int count, double stepBeats, double startBeat,
                const Signal& hit, float gain, float pan, double swing) {
  for (int i = 0; i < count; ++i) {
    float level = levels[static_cast<size_t>(i) % levels.size()];
    if (level <= 0.0f) continue;
    // Swing delays every odd step by a fraction of a step. With quarter-beat steps and a swing of
    // 0.1, step 3 moves from beat 0.75 to 0.775.
    double beat = startBeat + i * stepBeats + ((i % 2) ? swing * stepBeats : 0.0);
    loop.Add(hit, beat, gain * level, pan);
  }
}

}  // namespace

void AddPattern(Loop& loop, std::string_view steps, double stepBeats, const Signal& hit, float gain, float pan,
                double swing) {
  std::vector<float> levels = StepLevels(steps);
  if (levels.empty()) return;
  // Rounded because the division may land just below a whole number. 32 beats at 0.25 give 128
  // steps, so a 16-step pattern plays 8 times; one that doesn't divide evenly is cut off at the
  // loop's end.
  int total = static_cast<int>(std::llround(loop.Beats() / stepBeats));
  PlaceSteps(loop, levels, total, stepBeats, 0.0, hit, gain, pan, swing);
}

void AddPatternOnce(Loop& loop, std::string_view steps, double stepBeats, double startBeat, const Signal& hit,
                    float gain, float pan, double swing) {
  std::vector<float> levels = StepLevels(steps);
  if (levels.empty()) return;
  PlaceSteps(loop, levels, static_cast<int>(levels.size()), stepBeats, startBeat, hit, gain, pan, swing);
}

void AddNotes(Loop& loop, const std::vector<Note>& notes, const Voice& voice, float gain, float pan) {
  for (const Note& n : notes) loop.Add(voice(n, loop.grid()), n.beat, gain * n.velocity, pan);
}

// The buffer length is the delay, so `delayFrames` must be at least 1.
Echo::Echo(int64_t delayFrames, float feedback, float wet, double dampHz, bool pingPong)
    : bufL_(static_cast<size_t>(delayFrames), 0.0f),
      bufR_(static_cast<size_t>(delayFrames), 0.0f),
      feedback_(feedback),
      wet_(wet),
      pingPong_(pingPong) {
  dampL_.SetLowPass(dampHz);
  dampR_.SetLowPass(dampHz);
}

void Echo::operator()(float& l, float& r) {
  // The slot about to be overwritten holds the sample from one full delay ago, so it is read
  // first.
  float dl = bufL_[pos_];
  float dr = bufR_[pos_];
  if (pingPong_) {
    // Input enters on the left only; each repeat crosses to the other side.
    bufL_[pos_] = dampL_.LowPass(0.5f * (l + r) + dr * feedback_);
    // A sound is heard on the left after one delay, on the right after two, on the left after
    // three, weaker each time.
    bufR_[pos_] = dampR_.LowPass(dl * feedback_);
  } else {
    bufL_[pos_] = dampL_.LowPass(l + dl * feedback_);
    bufR_[pos_] = dampR_.LowPass(r + dr * feedback_);
  }
  if (++pos_ == bufL_.size()) pos_ = 0;
  // Added after the buffers are written, so the wet output doesn't feed back a second time.
  l += dl * wet_;
  r += dr * wet_;
}

Reverb::Reverb(float roomSize, float damping, float wet)
    : feedback_(0.7f + 0.28f * roomSize), damp_(damping), wet_(wet) {
  // Mutually prime delay lengths (in frames at 44.1 kHz) keep the echoes from lining up.
  const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491};
  const int alls[] = {556, 441, 341};
  // The right side's delays are 23 frames longer, so the two sides differ and a mono input comes
  // out wide.
  const int spread = 23;
  for (int c : combs) {
    combsL_.push_back({std::vector<float>(static_cast<size_t>(c), 0.0f)});
    combsR_.push_back({std::vector<float>(static_cast<size_t>(c + spread), 0.0f)});
  }
  for (int a : alls) {
    allL_.push_back({std::vector<float>(static_cast<size_t>(a), 0.0f)});
    allR_.push_back({std::vector<float>(static_cast<size_t>(a + spread), 0.0f)});
  }
}

float Reverb::RunComb(Comb& c, float x) {
  float y = c.buf[c.pos];
  // A low-pass inside the feedback path: each trip round the buffer loses more treble, and a
  // higher `damp_` loses it faster.
  c.store = y * (1.0f - damp_) + c.store * damp_;
  c.buf[c.pos] = x + c.store * feedback_;
  if (++c.pos == c.buf.size()) c.pos = 0;
  return y;
}

float Reverb::RunAllPass(AllPass& a, float x) {
  float b = a.buf[a.pos];
  a.buf[a.pos] = x + b * 0.5f;
  if (++a.pos == a.buf.size()) a.pos = 0;
  return b - x;
}

void Reverb::operator()(float& l, float& r) {
  // Both sides feed one mono input, scaled far down because six combs with strong feedback add up.
  // The combs run in parallel for the decay, then the all-passes in series to thicken the echoes.
  float in = (l + r) * 0.015f;
  float outL = 0.0f, outR = 0.0f;
  for (auto& c : combsL_) outL += RunComb(c, in);
  for (auto& c : combsR_) outR += RunComb(c, in);
  for (auto& a : allL_) outL = RunAllPass(a, outL);
  for (auto& a : allR_) outR = RunAllPass(a, outR);
  l += outL * wet_;
  r += outR * wet_;
}

Signal WithRoom(const Signal& dry, double tailSeconds, float roomSize, float damping, float wet) {
  Signal l = dry;
  // Silence is appended first so that the reverb has room to ring out after the dry sound ends.
  l.resize(dry.size() + static_cast<size_t>(FramesFor(tailSeconds)), 0.0f);
  Signal r = l;
  Reverb room(roomSize, damping, wet);
  for (size_t i = 0; i < l.size(); ++i) {
    room(l[i], r[i]);
    // Folds the two reverb sides back into one channel.
    l[i] = 0.5f * (l[i] + r[i]);
  }
  FadeOut(l, tailSeconds * 0.6);
  return l;
}

// Soft-clips the loop so that its peak lands at full scale: the input is divided by the peak and
// the result by Saturate(drive), the value the peak itself reaches. One peak for both channels
// preserves their balance. A silent loop is left alone, which avoids dividing by zero.
void Glue(Loop& loop, float drive) {
  float peak = std::max(Peak(loop.left()), Peak(loop.right()));
  if (peak <= 0.0f) return;
  const float norm = Saturate(drive);
  for (Signal* s : {&loop.left(), &loop.right()})
    for (float& v : *s) v = Saturate(drive * v / peak) / norm;
}

void Pump(Loop& loop, float depth, double recoverSeconds) {
  const int64_t beat = loop.grid().FramesPerBeat();
  const double attack = 0.004;
  for (int64_t i = 0; i < loop.Frames(); ++i) {
    double t = TimeOf(i % beat);
    // The dip ramps up over 4 ms to avoid a click, then decays until the next beat. With depth 0.2
    // and recovery 0.12 s the gain is 0.8 at 4 ms and about 0.93 at 124 ms.
    double dip = t < attack ? t / attack : std::exp(-(t - attack) / recoverSeconds);
    float g = 1.0f - depth * static_cast<float>(dip);
    loop.left()[static_cast<size_t>(i)] *= g;
    loop.right()[static_cast<size_t>(i)] *= g;
  }
}

}  // namespace soundgen
