#pragma once
// Tonal voices for the sequencer: basses, wobble, leads, pads, keys, plucks and a formant "singer".
// Each returns a Voice that renders one note, tail included.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tools/soundgen/dsp.h"
#include "tools/soundgen/sequencer.h"

namespace soundgen {

// Notes of one chord, all starting together.
std::vector<Note> Chord(double beat, double beats, std::initializer_list<double> midis, float velocity = 1.0f);
void Append(std::vector<Note>& to, const std::vector<Note>& more);

// Sine sub bass with a touch of second harmonic so it is heard on small speakers too.
Voice SubBass(float drive = 1.2f);

// Saw bass through a low-pass that opens on each note: house, disco and electro lines.
struct SynthBassParams {
  double cutoffHz = 500.0;
  double envHz = 1800.0;  // extra cutoff at the note start
  double envTau = 0.08;
  double q = 1.2;
  float square = 0.0f;  // mix of square with the saw
  float sub = 0.5f;
  double release = 0.03;
};
Voice SynthBass(const SynthBassParams& p);

// Tempo-synced wobble: the filter's LFO phase follows the absolute beat position, so every note
// and every loop repetition wobbles in time with the bar.
struct WobbleParams {
  double lfoBeats = 0.5;  // one filter sweep per this many beats
  double minHz = 110.0;
  double maxHz = 2600.0;
  double q = 3.5;
  float drive = 2.5f;
  float sub = 0.6f;
  double release = 0.03;
};
Voice Wobble(const WobbleParams& p);

// Detuned saw stack for leads, stabs and pads.
struct SupersawParams {
  int voices = 7;
  double detuneCents = 18.0;
  double cutoffHz = 4000.0;
  double envHz = 0.0;
  double envTau = 0.2;
  Adsr env{0.005, 0.2, 0.7, 0.15};
  uint64_t seed = 11;
};
Voice Supersaw(const SupersawParams& p);

// Soft chord pad: slow attack, two detuned saws and a triangle under a gentle low-pass.
Voice Pad(double cutoffHz = 1800.0, double attack = 0.25, double release = 0.6, uint64_t seed = 21);

// Electric-piano-like FM tone with a bell-ish attack; deep house and hip-hop chords.
Voice Keys(double brightness = 1.0, double release = 0.25);

// Percussive organ stab with drawbar-like harmonics; house chords.
Voice Organ(double decayTau = 0.25);

// Resonant acid line: squelchy filter envelope, accents open it further.
Voice Acid(double cutoffHz = 300.0, double envHz = 2400.0, double q = 6.0);

// Plucked string by Karplus-Strong with a fractional delay for exact tuning.
Voice Pluck(double brightness = 0.5, double decay = 0.996, uint64_t seed = 31);

// Additive soft pluck/pad note with exact pitch (rhythm-game notes, bells).
Voice Mallet(double seconds, double brightness, double attack);

struct Vowel {
  double f1, f2, f3;
  float g1, g2, g3;
};
Vowel VowelA();  // "ah"
Vowel VowelO();  // "oh"
Vowel VowelE();  // "eh"
Vowel VowelI();  // "ee"
Vowel VowelU();  // "oo"

// Sung syllable: a glottal-like buzz through three formant band-passes gliding from one vowel to
// another, with a scoop into the pitch and a little vibrato and breath.
struct SingParams {
  Vowel from = VowelA();
  Vowel to = VowelA();
  double glideSeconds = 0.12;
  double scoopSemitones = -1.0;
  double attack = 0.02;
  double release = 0.08;
  float breath = 0.06f;
  uint64_t seed = 41;
};
Voice Sing(const SingParams& p);

}  // namespace soundgen
