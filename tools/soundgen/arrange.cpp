/*
 * Turns step strings into timed notes. A string covers one bar and is replayed for each bar of the
 * loop, while the progression is looked up again per bar to supply the pitches. Chords and bass
 * share the same timing: four beats divided by the steps left once spacing is stripped.
 */
#include "tools/soundgen/arrange.h"

namespace soundgen {

namespace {

// Keeps only the characters that stand for steps.
std::vector<char> Steps(std::string_view s) {
  std::vector<char> out;
  for (char c : s)
    if (c != ' ' && c != '|') out.push_back(c);
  return out;
}

}  // namespace

const std::vector<double>& Progression::AtBar(int bar) const {
  // Whole-number division, then a wrap: with four chords of two bars, bar 5 gives index 2 and bar
  // 8 gives 0. Needs at least one chord and a non-zero barsPerChord.
  return chords[static_cast<size_t>(bar / barsPerChord) % chords.size()];
}

void AddChordRhythm(Loop& loop, const Progression& prog, std::string_view bar16, const Voice& voice, double noteBeats,
                    float gain, float pan) {
  std::vector<char> steps = Steps(bar16);
  const double step = 4.0 / static_cast<double>(steps.size());
  for (int bar = 0; bar < loop.Bars(); ++bar) {
    for (size_t i = 0; i < steps.size(); ++i) {
      if (steps[i] != 'x' && steps[i] != 'X') continue;
      float velocity = steps[i] == 'X' ? 1.0f : 0.8f;
      double beat = 4.0 * bar + static_cast<double>(i) * step;
      std::vector<Note> notes;
      for (double m : prog.AtBar(bar)) notes.push_back({beat, noteBeats, m, velocity});
      // Scaled by the note count so fuller chords are not louder: with five notes, each gets 0.4
      // of the gain.
      AddNotes(loop, notes, voice, gain / static_cast<float>(prog.AtBar(bar).size()) * 2.0f, pan);
    }
  }
}

void AddBassLine(Loop& loop, const Progression& prog, std::string_view bar16, const Voice& voice, double rootOffset,
                 float gain, float pan) {
  std::vector<char> steps = Steps(bar16);
  const double step = 4.0 / static_cast<double>(steps.size());
  for (int bar = 0; bar < loop.Bars(); ++bar) {
    double root = prog.RootAtBar(bar) + rootOffset;
    std::vector<Note> notes;
    for (size_t i = 0; i < steps.size(); ++i) {
      double interval;
      if (!StepInterval(steps[i], interval)) continue;
      // "r--." gives held 3, so the note lasts 2.85 steps. The scan stops at the bar line, so a
      // hold can't cross it.
      size_t held = 1;
      while (i + held < steps.size() && steps[i + held] == '-') ++held;
      // Slightly detached so repeated notes re-articulate.
      notes.push_back({4.0 * bar + static_cast<double>(i) * step, (static_cast<double>(held) - 0.15) * step,
                       root + interval, i % 4 == 0 ? 1.0f : 0.85f});
    }
    AddNotes(loop, notes, voice, gain, pan);
  }
}

bool StepInterval(char step, double& semitones) {
  switch (step) {
    case 'r': semitones = 0; return true;
    case 'o': semitones = 12; return true;
    case '3': semitones = 3; return true;
    case '5': semitones = 7; return true;
    case '7': semitones = 10; return true;
    default: return false;
  }
}

}  // namespace soundgen
