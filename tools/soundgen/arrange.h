#pragma once
// Arranging helpers on top of the sequencer: chord progressions, chord rhythms and bass lines
// written as one-bar step strings.
#include <string_view>
#include <vector>

#include "tools/soundgen/sequencer.h"

namespace soundgen {

// One chord every `barsPerChord` bars, cycling through `chords`.
struct Progression {
  std::vector<std::vector<double>> chords;  // MIDI notes, lowest first
  int barsPerChord = 1;

  const std::vector<double>& AtBar(int bar) const;
  double RootAtBar(int bar) const { return AtBar(bar).front(); }
};

// Plays the bar's chord on every 'x' (or 'X', accented) of a one-bar 16-step rhythm.
void AddChordRhythm(Loop& loop, const Progression& prog, std::string_view bar16, const Voice& voice, double noteBeats,
                    float gain = 1.0f, float pan = 0.0f);

// A step of a bass pattern as semitones above the root: r root, o octave, 3 minor third, 5 fifth,
// 7 minor seventh; any other character is a rest (false).
bool StepInterval(char step, double& semitones);

// A bass line over the progression, one bar of 16 steps repeated: 'r' root, 'o' root an octave up,
// '5' fifth, '3' minor third, '7' minor seventh, '-' holds the previous note, anything else rests.
// `rootOffset` moves the chord roots into the bass register (usually -12 or -24).
void AddBassLine(Loop& loop, const Progression& prog, std::string_view bar16, const Voice& voice, double rootOffset,
                 float gain = 1.0f, float pan = 0.0f);

}  // namespace soundgen
