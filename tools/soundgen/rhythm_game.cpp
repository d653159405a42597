// Rhythm game: sixteen pad notes on C natural minor from C4 upward, and two backing tracks in
// C minor at 100 BPM that the notes sit on.
#include "tools/soundgen/arrange.h"
#include "tools/soundgen/drums.h"
#include "tools/soundgen/generators.h"
#include "tools/soundgen/instruments.h"

namespace soundgen {

namespace {

const Grid kGrid{musictoy::pack::kRhythmGame.bpm};
// Both progressions have four chords and the pads change every two bars, so eight bars hold one
// full round. Changing this means revisiting the chord lists.
constexpr int kBars = 8;

// Renders one pad note for an index from 0 to 15.
Clip HeroNote(int index) {
  // Semitone steps of the natural minor scale.
  const int steps[] = {0, 2, 3, 5, 7, 8, 10};
  // The integer division counts whole octaves and the remainder picks the scale step. Index 9
  // gives 60 + 12 + 3 = 75; the top index, 15, gives 60 + 24 + 2 = 86.
  double midi = 60.0 + 12.0 * (index / 7) + steps[index % 7];
  Signal s = Mallet(1.5, 0.45, 0.012)(Note{0.0, 1.0, midi, 1.0f}, kGrid);
  return MonoClip(std::move(s));
}

Signal BackingKick() {
  KickParams k;
  k.startHz = 130.0;
  k.endHz = 52.0;
  k.ampTau = 0.2;
  k.seconds = 0.5;
  k.click = 0.4f;
  k.drive = 1.5f;
  k.seed = 501;
  return Kick(k);
}

Signal BackingSnare() {
  SnareParams s;
  s.bodyHz = 190.0;
  s.noiseTau = 0.13;
  s.seconds = 0.4;
  s.seed = 502;
  return Snare(s);
}

// Open and closed hats share their tone settings and differ in decay, length and seed, so the two
// aren't cut from the same noise.
Signal BackingHat(bool open) {
  MetalParams m;
  m.tau = open ? 0.15 : 0.03;
  m.seconds = open ? 0.5 : 0.18;
  m.highPassHz = 7500.0;
  m.metal = 0.45f;
  m.seed = open ? 504 : 503;
  return Metal(m);
}

// Saturates the mix in place before copying it into a clip. The final level isn't decided here,
// since Render scales the clip to its group's target afterwards.
Clip Master(Loop& mix) {
  Glue(mix, 1.4f);
  return StereoClip(mix);
}

// Laid back: backbeat drums, electric piano and a round bass over C minor, A-flat, E-flat, B-flat.
Clip BackingCalm() {
  Loop drums(kGrid, kBars), bass(kGrid, kBars), music(kGrid, kBars);
  // At 0.25 beat per character this is 32 steps, or two bars, which AddPattern repeats to fill the
  // loop. The one-bar patterns below simply repeat twice as often.
  AddPattern(drums, "X... .... X.x. .... | X... ..x. X... ....", 0.25, BackingKick());
  AddPattern(drums, ".... X... .... X...", 0.25, BackingSnare(), 0.7f);
  AddPattern(drums, "x.o. x.o. x.o. x.o.", 0.25, BackingHat(false), 0.3f, -0.3f, 0.1);
  AddPattern(drums, ".... .... .... ..x. | .... .... .... ....", 0.25, BackingHat(true), 0.25f, 0.3f);
  // Drums, bass and music live in separate loops so that each gets its own effects; the bass stays
  // dry.
  ProcessCircular(drums, Reverb(0.5f, 0.5f, 0.35f));

  Progression prog{{{48, 55, 58, 63}, {44, 55, 60, 63}, {51, 55, 58, 62}, {46, 53, 58, 62}}, 2};
  AddBassLine(bass, prog, "r--. ..r. 5--. ..o.", SynthBass({350.0, 900.0, 0.08, 0.9, 0.0f, 0.7f, 0.04}), -12.0);
  AddChordRhythm(music, prog, "X... .... ..x. ....", Keys(0.7, 0.5), 1.8, 0.5f, -0.15f);
  for (int bar = 0; bar < kBars; bar += 2) {
    std::vector<Note> held;
    // Each chord starts on its first bar and is held for 7.6 of the 8 beats until the next,
    // leaving a short gap for the release. The pad plays an octave above the written chord.
    for (double m : prog.AtBar(bar)) held.push_back({4.0 * bar, 7.6, m + 12.0, 0.5f});
    AddNotes(music, held, Pad(1400.0, 0.6, 0.9, 505 + static_cast<uint64_t>(bar)), 0.25f, 0.3f);
  }
  // The delay is three sixteenths of a bar's grid, 0.75 beat: 21600 frames at 100 BPM and 48 kHz.
  // Echo runs before the reverb so that the repeats get the room too.
  ProcessCircular(music, Echo(kGrid.FrameOf(0.75), 0.3f, 0.25f, 2500.0, true));
  ProcessCircular(music, Reverb(0.75f, 0.5f, 0.7f));
  Loop mix(kGrid, kBars);
  mix.Mix(drums, 1.0f);
  mix.Mix(bass, 0.75f);
  mix.Mix(music, 0.7f);
  return Master(mix);
}

// Driving: sixteenth hats, eighth-note bass, a bright arp and string pad over C minor, A-flat,
// B-flat, B-flat.
Clip BackingDrive() {
  Loop drums(kGrid, kBars), bass(kGrid, kBars), music(kGrid, kBars);
  AddPattern(drums, "X... ..X. X... .... | X... ..X. X..x ....", 0.25, BackingKick());
  // The closing 'g' is a ghost note: 0.28 times the 0.75 gain gives 0.21.
  AddPattern(drums, ".... X... .... X..g", 0.25, BackingSnare(), 0.75f);
  AddPattern(drums, "xoxo xoxo xoxo xoxo", 0.25, BackingHat(false), 0.25f, -0.3f);
  AddPattern(drums, "..x. ..x. ..x. ..x.", 0.25, BackingHat(true), 0.15f, 0.3f);
  ProcessCircular(drums, Reverb(0.5f, 0.5f, 0.3f));

  Progression prog{{{48, 55, 60, 63}, {44, 56, 60, 63}, {46, 53, 58, 62}, {46, 53, 58, 62}}, 2};
  AddBassLine(bass, prog, "r.r. r.r. r.r. o.5.", SynthBass({500.0, 1600.0, 0.05, 1.2, 0.3f, 0.5f, 0.02}), -12.0);
  std::vector<Note> arp;
  for (int bar = 0; bar < kBars; ++bar) {
    const auto& chord = prog.AtBar(bar);
    for (int i = 0; i < 8; ++i) {
      // Skips the chord's lowest note and cycles through the other three, so each chord needs at
      // least four notes. Over 48, 55, 60, 63 a bar plays 67, 72, 75, 67, 72, 75, 67, 72, and the
      // cycle restarts with the next bar.
      double m = chord[1 + static_cast<size_t>(i) % 3] + 12.0;
      // Notes on the beat are louder than those between beats.
      arp.push_back({4.0 * bar + i * 0.5, 0.4, m, i % 2 ? 0.7f : 1.0f});
    }
  }
  AddNotes(music, arp, Pluck(0.6, 0.995, 506), 0.4f, 0.2f);
  for (int bar = 0; bar < kBars; bar += 2) {
    std::vector<Note> held;
    for (double m : prog.AtBar(bar)) held.push_back({4.0 * bar, 7.6, m + 12.0, 0.5f});
    AddNotes(music, held, Pad(2200.0, 0.3, 0.7, 507 + static_cast<uint64_t>(bar)), 0.25f, -0.3f);
  }
  ProcessCircular(music, Echo(kGrid.FrameOf(0.75), 0.35f, 0.3f, 3500.0, true));
  ProcessCircular(music, Reverb(0.7f, 0.5f, 0.6f));
  // Applied after echo and reverb so that their tails duck with the beat, and before the mix so
  // that drums and bass keep their level.
  Pump(music, 0.2f, 0.12);
  Loop mix(kGrid, kBars);
  mix.Mix(drums, 1.0f);
  mix.Mix(bass, 0.7f);
  mix.Mix(music, 0.7f);
  return Master(mix);
}

}  // namespace

// Registers recipes only; nothing is rendered here. The note lambda captures `i` by value because
// it runs long after the loop has ended. Indices 0 to 15 become names 01 to 16.
void AddRhythmGameSounds(std::vector<Sound>& pack) {
  for (int i = 0; i < 16; ++i)
    pack.push_back({Numbered("hero_note_", i + 1), Kind::OneShot, 0.0, [i] { return HeroNote(i); }});
  pack.push_back({"hero_backing_01", Kind::Loop, kGrid.bpm, BackingCalm});
  pack.push_back({"hero_backing_02", Kind::Loop, kGrid.bpm, BackingDrive});
}

}  // namespace soundgen
