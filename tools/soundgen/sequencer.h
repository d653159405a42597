#pragma once
// Placing sounds in time: a tempo grid, a circular loop buffer that folds ringing tails back onto
// its start, drum-machine patterns, note lists and effects that run over a loop seamlessly.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tools/soundgen/dsp.h"

namespace soundgen {

// A beat is a whole number of frames, rounded from the tempo as the app rounds it (140 BPM: 20571),
// so bars and loops are exact to the sample and line up with the app's count of bars.
struct Grid {
  double bpm = 120.0;

  int64_t FramesPerBeat() const;
  int64_t FramesPerBar() const { return 4 * FramesPerBeat(); }
  int64_t FrameOf(double beat) const;
  double Seconds(double beats) const { return beats * 60.0 / bpm; }
};

// A stereo buffer a whole number of 4/4 bars long that behaves like a circle: anything added past
// the end wraps round to the start, so a note ringing over the loop point continues seamlessly.
class Loop {
 public:
  Loop(Grid grid, int bars);

  const Grid& grid() const { return grid_; }
  int Bars() const { return bars_; }
  double Beats() const { return 4.0 * bars_; }
  int64_t Frames() const { return static_cast<int64_t>(left_.size()); }

  // Mono sound at `beat`, equal-power panned (-1 left, +1 right).
  void Add(const Signal& s, double beat, float gain = 1.0f, float pan = 0.0f);
  void AddAtFrame(const Signal& s, int64_t frame, float gain = 1.0f, float pan = 0.0f);
  void AddStereo(const Signal& l, const Signal& r, double beat, float gain = 1.0f);
  // Mixes a loop of the same length in.
  void Mix(const Loop& other, float gain = 1.0f);

  Signal& left() { return left_; }
  Signal& right() { return right_; }
  const Signal& left() const { return left_; }
  const Signal& right() const { return right_; }

 private:
  Grid grid_;
  int bars_;
  Signal left_, right_;
};

// One character a step: 'X' accent, 'x' normal, 'o' soft, 'g' ghost, '.' or '-' rest. Spaces and
// '|' only make patterns readable and are skipped. The pattern repeats until the loop is full.
// `swing` delays every second step by that fraction of a step.
void AddPattern(Loop& loop, std::string_view steps, double stepBeats, const Signal& hit, float gain = 1.0f,
                float pan = 0.0f, double swing = 0.0);

// The same, placed once from `startBeat` instead of repeating (fills, one-off variations).
void AddPatternOnce(Loop& loop, std::string_view steps, double stepBeats, double startBeat, const Signal& hit,
                    float gain = 1.0f, float pan = 0.0f, double swing = 0.0);

struct Note {
  double beat;   // start on the loop's grid
  double beats;  // held length
  double midi;
  float velocity = 1.0f;
};

// Renders one note; gets the grid so tempo-synced modulation can line up with the bar.
using Voice = std::function<Signal(const Note& note, const Grid& grid)>;

void AddNotes(Loop& loop, const std::vector<Note>& notes, const Voice& voice, float gain = 1.0f, float pan = 0.0f);

// Runs a stateful stereo effect `fx(float& l, float& r)` over the loop as if the loop had been
// playing for ever: warm-up passes settle delay lines and filters on the loop's own material, then
// the last pass writes the output, so the state at the wrap matches the state at the start.
// Long reverbs need the warm-up to outlast their decay, hence the default of several seconds.
// Enough warm-up passes to cover `seconds` of playing, at least one.
int WarmPassesFor(int64_t frames, double seconds = 8.0);

template <class Effect>
void ProcessCircular(Loop& loop, Effect&& fx, int warmPasses = 0) {
  Signal& l = loop.left();
  Signal& r = loop.right();
  if (warmPasses <= 0) warmPasses = WarmPassesFor(loop.Frames());
  for (int p = 0; p < warmPasses; ++p) {
    for (size_t i = 0; i < l.size(); ++i) {
      float a = l[i], b = r[i];
      fx(a, b);
    }
  }
  for (size_t i = 0; i < l.size(); ++i) fx(l[i], r[i]);
}

// Feedback echo with damping in the loop; ping-pong bounces repeats between the sides.
class Echo {
 public:
  Echo(int64_t delayFrames, float feedback, float wet, double dampHz, bool pingPong);
  void operator()(float& l, float& r);

 private:
  std::vector<float> bufL_, bufR_;
  size_t pos_ = 0;
  float feedback_, wet_;
  bool pingPong_;
  OnePole dampL_, dampR_;
};

// A small Schroeder-style room: parallel damped combs into series all-passes, the right channel
// slightly detuned from the left for width.
class Reverb {
 public:
  Reverb(float roomSize, float damping, float wet);
  void operator()(float& l, float& r);

 private:
  struct Comb {
    std::vector<float> buf;
    size_t pos = 0;
    float store = 0;
  };
  struct AllPass {
    std::vector<float> buf;
    size_t pos = 0;
  };
  float RunComb(Comb& c, float x);
  static float RunAllPass(AllPass& a, float x);

  std::vector<Comb> combsL_, combsR_;
  std::vector<AllPass> allL_, allR_;
  float feedback_, damp_, wet_;
};

// A one-shot with its room tail: the reverb runs over the dry sound plus `tailSeconds` of silence,
// and the tail is faded down to nothing. Mono in, mono out.
Signal WithRoom(const Signal& dry, double tailSeconds, float roomSize, float damping, float wet);

// Bus glue: brings the loop to full scale, then rounds the peaks off with soft saturation, the way
// a bus compressor would, so transient-heavy mixes are not quiet after peak normalisation.
void Glue(Loop& loop, float drive);

// Sidechain-style pumping: the gain dips on every beat and recovers within it, a function of the
// position in the beat only, so it repeats exactly with the loop.
void Pump(Loop& loop, float depth, double recoverSeconds);

}  // namespace soundgen
