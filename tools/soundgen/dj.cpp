// DJ console: eight 8-bar songs in different styles, four drum beats and three scratches, all at
// 126 BPM so decks can be mixed beat for beat.
#include <algorithm>
#include <cmath>

#include "tools/soundgen/arrange.h"
#include "tools/soundgen/drums.h"
#include "tools/soundgen/generators.h"
#include "tools/soundgen/instruments.h"

namespace soundgen {

namespace {

// Loops are built on this grid and AddDjSounds publishes the same bpm, so the rendered audio and
// the declared tempo move together when the pack's value changes.
const Grid kGrid{musictoy::pack::kDj.bpm};
// Four chords of two bars fill these eight bars exactly, so a song's end leads back to its first
// chord. The filter sweep in SongTechno is also written for bars 0 to 7, so a new length means
// reworking both.
constexpr int kSongBars = 8;

// ---------------------------------------------------------------- drum sounds

Signal HouseKick() {
  // Shared by SongHouse, SongBreaks, SongTrance, BeatHouse and BeatBreaks, so a change here is
  // heard in all five.
  KickParams k;
  k.startHz = 150.0;
  k.endHz = 52.0;
  k.pitchTau = 0.028;
  k.ampTau = 0.17;
  k.seconds = 0.45;
  k.click = 0.45f;
  k.drive = 1.8f;
  k.seed = 301;
  return Kick(k);
}

Signal TechnoKick() {
  KickParams k;
  k.startHz = 140.0;
  k.endHz = 47.0;
  k.pitchTau = 0.035;
  k.ampTau = 0.26;
  k.seconds = 0.5;
  k.click = 0.6f;
  k.drive = 3.2f;
  k.seed = 302;
  return Kick(k);
}

// Long pitched boom for electro and hip-hop.
Signal BoomKick() {
  // Used by SongElectro, SongHipHop and BeatHipHop. At 0.9 s it lasts twice as long as HouseKick,
  // nearly two beats at 126 BPM, so close hits overlap.
  KickParams k;
  k.startHz = 115.0;
  k.endHz = 46.0;
  k.pitchTau = 0.05;
  k.ampTau = 0.45;
  k.seconds = 0.9;
  k.click = 0.3f;
  k.drive = 1.5f;
  k.seed = 303;
  return Kick(k);
}

// The seed is a parameter so that songs can have snares of their own. SongElectro passes 330 for
// the backbeat and 333 for its roll, while SongBreaks plays one snare in both places.
Signal DjSnare(uint64_t seed = 304) {
  SnareParams s;
  s.bodyHz = 195.0;
  s.noiseTau = 0.12;
  s.seconds = 0.35;
  s.seed = seed;
  return Snare(s);
}

Signal DjClap() { return Clap(0.32, 0.065, 1250.0, 305); }

Signal DjHat(bool open, uint64_t seed) {
  // Open and closed hats differ in decay, length and high-pass; the closed one is shorter and has
  // its low end cut higher. Everything else is shared, so the pair sounds like one instrument.
  MetalParams m;
  m.tau = open ? 0.12 : 0.025;
  m.seconds = open ? 0.4 : 0.15;
  m.highPassHz = open ? 7000.0 : 8500.0;
  m.metal = 0.5f;
  m.seed = seed;
  return Metal(m);
}

Signal DjCrash() {
  MetalParams m;
  m.attack = 0.002;
  m.tau = 0.7;
  m.seconds = 2.5;
  m.highPassHz = 4000.0;
  m.metal = 0.4f;
  m.pitch = 1.4;
  m.seed = 306;
  return Metal(m);
}

Signal DjRide() {
  MetalParams m;
  m.tau = 0.35;
  m.seconds = 1.0;
  m.highPassHz = 5000.0;
  m.metal = 0.6f;
  m.pitch = 1.8;
  m.bell = 0.15f;
  m.seed = 307;
  return Metal(m);
}

// A snare roll over the final beat of the loop, getting louder, stopping before the wrap.
void SnareRoll(Loop& loop, const Signal& snare, float gain) {
  // Works on a copy because the caller may still need the full snare. Cutting it to an eighth of a
  // beat (about 60 ms at 126 BPM) ends a hit just as the next begins, and the fade avoids a click
  // at the cut.
  Signal hit = snare;
  hit.resize(static_cast<size_t>(kGrid.FrameOf(0.125)));
  FadeOut(hit, 0.015);
  double start = loop.Beats() - 1.0;
  // In a 32-beat loop the hits start at 31, 31.125 and so on up to 31.75, and the last one is over
  // at 31.875. Their level climbs from 0.4 to 0.88 of the gain.
  for (int i = 0; i < 7; ++i) loop.Add(hit, start + i * 0.125, gain * (0.4f + 0.08f * i));
}

// ---------------------------------------------------------------- mixing

Clip Master(Loop& mix, float drive) {
  // Changes the mix in place. The reference is not const, so callers must give the result of
  // Parts::Mix a name before passing it in.
  Glue(mix, drive);
  return StereoClip(mix);
}

// Three separate loops of one length, so that a reverb, echo or pump can be applied to one group
// without touching the others. Effects belong before Mix, which sums the groups.
struct Parts {
  Loop drums{kGrid, kSongBars};
  Loop bass{kGrid, kSongBars};
  Loop music{kGrid, kSongBars};

  // Sums into a new loop and leaves the three parts as they were.
  Loop Mix(float drumsGain, float bassGain, float musicGain) const {
    Loop out(kGrid, kSongBars);
    out.Mix(drums, drumsGain);
    out.Mix(bass, bassGain);
    out.Mix(music, musicGain);
    return out;
  }
};

// ---------------------------------------------------------------- songs

// House: four to the floor, organ stabs over A minor 9 / F major 9 / D minor 9 / E minor 7.
Clip SongHouse() {
  Parts p;
  AddPattern(p.drums, "X... X... X... X...", 0.25, HouseKick());
  AddPattern(p.drums, ".... X... .... X...", 0.25, DjClap(), 0.6f, 0.05f);
  AddPattern(p.drums, "..x. ..x. ..x. ..x.", 0.25, DjHat(true, 310), 0.35f, 0.3f);
  AddPattern(p.drums, "x.o. x.o. x.o. x.oo", 0.25, DjHat(false, 311), 0.22f, -0.3f);
  AddPattern(p.drums, "oxox oxox oxox oxox", 0.25, Shaker(0.1, 312), 0.25f, 0.5f);
  p.drums.Add(DjCrash(), 0.0, 0.3f, -0.2f);
  ProcessCircular(p.drums, Reverb(0.4f, 0.5f, 0.25f));

  Progression prog{{{57, 60, 64, 67, 71}, {53, 57, 60, 64, 67}, {50, 53, 57, 60, 64}, {52, 55, 59, 62, 67}}, 2};
  // The bass avoids the kick. 'r' on step 2 starts at beat 0.5 and, held for two steps, lasts
  // 0.4625 beats, so it is over just before the kick on beat 1.
  AddBassLine(p.bass, prog, "..r- ..o- ..r- ..o-", SynthBass({380.0, 1500.0, 0.06, 1.4, 0.0f, 0.6f, 0.03}), -24.0);
  AddChordRhythm(p.music, prog, "X..x ..x. .x.. x...", Organ(0.2), 0.35, 0.5f, 0.1f);
  // Order matters: the echo goes first so its repeats are reverberated too, and the pump below
  // comes last so that it also moves the tails. A delay of 0.75 beat is three sixteenths, which
  // puts the repeats of an on-beat stab off the beat.
  ProcessCircular(p.music, Echo(kGrid.FrameOf(0.75), 0.3f, 0.25f, 3000.0, true));
  ProcessCircular(p.music, Reverb(0.6f, 0.5f, 0.5f));
  Pump(p.music, 0.45f, 0.09);
  Pump(p.bass, 0.3f, 0.07);
  Loop mix = p.Mix(1.0f, 0.8f, 0.7f);
  return Master(mix, 1.6f);
}

// Techno: distorted kick with a reverb rumble, 16th hats and an acid line whose filter opens over
// four bars and closes over the next four.
Clip SongTechno() {
  Parts p;
  Signal kick = TechnoKick();
  AddPattern(p.drums, "X... X... X... X...", 0.25, kick);
  // The rumble gets a loop of its own holding just the kick, so the long reverb picks up no hats
  // or claps.
  Loop rumble(kGrid, kSongBars);
  AddPattern(rumble, "X... X... X... X...", 0.25, kick);
  Reverb hall(0.9f, 0.3f, 3.0f);
  // One filter per channel, because a biquad remembers the past samples of its own signal. They
  // live outside the lambda and are captured by reference so that this memory lasts from frame to
  // frame.
  Biquad lowL = Biquad::LowPass(160.0, 0.7), lowR = Biquad::LowPass(160.0, 0.7);
  ProcessCircular(rumble, [&](float& l, float& r) {
    // Keep only the low boom of the reverb, not the dry kick itself.
    float a = l, b = r;
    hall(a, b);
    // l still holds the dry input here, since the reverb worked on the copies a and b. Taking it
    // away leaves the tail, which is then low-passed. Passing l and r straight to hall would lose
    // the dry signal needed for this.
    l = lowL.Process(a - l);
    r = lowR.Process(b - r);
  });
  // Pumped before it joins the drums, so the dry kick and the hats keep their level.
  Pump(rumble, 0.9f, 0.12);
  p.drums.Mix(rumble, 0.5f);
  AddPattern(p.drums, "xoxo xoxo xoxo xoxx", 0.25, DjHat(false, 320), 0.25f, -0.25f);
  AddPattern(p.drums, "..x. ..x. ..x. ..x.", 0.25, DjHat(true, 321), 0.3f, 0.25f);
  AddPattern(p.drums, ".... X... .... X...", 0.25, DjClap(), 0.45f);
  AddPattern(p.drums, "...x ..x. .x.. ..x. | ...x ..x. .x.. x...", 0.25, Rim(322), 0.25f, 0.4f);
  ProcessCircular(p.drums, Reverb(0.5f, 0.4f, 0.3f));

  // Sixteen steps read with StepInterval but not through AddBassLine, because the voice changes
  // from bar to bar and the accents and note lengths are different. There are no holds here: a '-'
  // would simply rest.
  const char* line = "r.ro 3.r5 r.7o .r3.";
  constexpr double A1 = 33;
  std::vector<char> steps;
  // Drops spaces alone. Unlike the step strings in arrange.cpp, a '|' in this line would count as
  // a step and push the later notes back.
  for (const char* c = line; *c; ++c)
    if (*c != ' ') steps.push_back(*c);
  for (int bar = 0; bar < kSongBars; ++bar) {
    // A triangle over the loop, so bar 7 leads back into bar 0's closed filter.
    double openness = bar < 4 ? bar / 3.0 : (7 - bar) / 3.0;
    // openness runs 0, 1/3, 2/3, 1 over bars 0 to 3 and back down over bars 4 to 7. The first
    // argument therefore goes from 220 to 720 and the second from 1200 to 3800. Bars 3 and 4 share
    // the peak.
    Voice acid = Acid(220.0 + 500.0 * openness, 1200.0 + 2600.0 * openness, 7.0);
    std::vector<Note> notes;
    for (size_t i = 0; i < steps.size(); ++i) {
      double interval;
      if (!StepInterval(steps[i], interval)) continue;
      // Accents the third sixteenth of each beat, where the open hat plays, and the octave jumps
      // wherever they fall.
      float accent = (i % 4 == 2 || steps[i] == 'o') ? 1.0f : 0.6f;
      // 'r' sounds at note 45 and 'o' at 57. A length of 0.2 in a step of 0.25 beat leaves a small
      // gap between neighbouring notes.
      notes.push_back({4.0 * bar + i * 0.25, 0.2, A1 + 12.0 + interval, accent});
    }
    // Called once per bar rather than once for the song, because a call takes a single voice and
    // the filter settings belong to the bar.
    AddNotes(p.bass, notes, acid);
  }
  ProcessCircular(p.bass, Echo(kGrid.FrameOf(0.75), 0.3f, 0.2f, 2500.0, true));

  SupersawParams stab;
  stab.cutoffHz = 900.0;
  stab.envHz = 2500.0;
  stab.envTau = 0.1;
  stab.env = Adsr{0.003, 0.2, 0.2, 0.2};
  stab.seed = 323;
  // One stab in every second bar, on the last half beat: beats 3.5, 11.5, 19.5 and 27.5. The long
  // gaps leave room for the strong echo and reverb below.
  for (int bar = 0; bar < kSongBars; bar += 2)
    AddNotes(p.music, Chord(4.0 * bar + 3.5, 0.4, {57, 60, 64}), Supersaw(stab), 0.4f);
  ProcessCircular(p.music, Echo(kGrid.FrameOf(0.75), 0.55f, 0.5f, 2000.0, true));
  ProcessCircular(p.music, Reverb(0.8f, 0.5f, 0.7f));
  Loop mix = p.Mix(1.0f, 0.55f, 0.45f);
  return Master(mix, 1.8f);
}

// Electro: syncopated boom kick, clap on the backbeat, a square-wave bass sequence and a plucked
// arpeggio in E minor.
Clip SongElectro() {
  Parts p;
  // The two halves are 16 steps each, so at a quarter beat per step the pattern spans two bars and
  // the second bar can vary the first.
  AddPattern(p.drums, "X... ...X ..X. .... | X... ...X ..X. ..x.", 0.25, BoomKick());
  AddPattern(p.drums, ".... X... .... X...", 0.25, DjSnare(330), 0.6f);
  AddPattern(p.drums, ".... X... .... X...", 0.25, DjClap(), 0.4f, 0.1f);
  AddPattern(p.drums, "xxox xxox xxox xxXx", 0.25, DjHat(false, 331), 0.22f, -0.3f);
  AddPattern(p.drums, ".... ...x .... ..x.", 0.25, Rim(332), 0.3f, 0.35f);
  SnareRoll(p.drums, DjSnare(333), 0.45f);
  ProcessCircular(p.drums, Reverb(0.45f, 0.5f, 0.25f));

  // E minor, C major, D major, E minor: two bars each.
  Progression prog{{{52, 55, 59, 64}, {48, 52, 55, 60}, {50, 54, 57, 62}, {52, 55, 59, 64}}, 2};
  SynthBassParams bass{300.0, 2600.0, 0.05, 2.5, 0.8f, 0.45f, 0.02};
  AddBassLine(p.bass, prog, "r.rr .ro. r.5. 7.o.", SynthBass(bass), -24.0);
  std::vector<Note> arp;
  for (int bar = 0; bar < kSongBars; ++bar) {
    const auto& chord = prog.AtBar(bar);
    for (int i = 0; i < 16; ++i) {
      // Climbs the chord once per beat, with every second beat an octave higher. The first chord
      // gives 64, 67, 71, 76 and then 76, 79, 83, 88. All four chords have four notes, so the
      // accent below lands on the lowest one; a chord of another size would drift against the
      // beat.
      double m = chord[static_cast<size_t>(i) % chord.size()] + ((i / 4) % 2 ? 12.0 : 0.0);
      arp.push_back({4.0 * bar + i * 0.25, 0.2, m + 12.0, i % 4 == 0 ? 1.0f : 0.7f});
    }
  }
  AddNotes(p.music, arp, Pluck(0.8, 0.994, 334), 0.35f, 0.25f);
  ProcessCircular(p.music, Echo(kGrid.FrameOf(0.75), 0.4f, 0.4f, 3500.0, true));
  ProcessCircular(p.music, Reverb(0.5f, 0.5f, 0.4f));
  Loop mix = p.Mix(1.0f, 0.7f, 0.6f);
  return Master(mix, 1.6f);
}

// Deep house: soft kick, shuffled hats, rim clicks, electric-piano chords and a sub line in D minor.
Clip SongDeep() {
  Parts p;
  // A kick of its own rather than HouseKick, with less click and drive. Fields not set here keep
  // the defaults of KickParams.
  KickParams k;
  k.startHz = 120.0;
  k.endHz = 50.0;
  k.ampTau = 0.2;
  k.seconds = 0.5;
  k.click = 0.2f;
  k.drive = 1.3f;
  k.seed = 340;
  AddPattern(p.drums, "X... X... X... X...", 0.25, Kick(k));
  AddPattern(p.drums, ".... X... .... X...", 0.25, DjClap(), 0.35f);
  AddPattern(p.drums, "x.ox x.ox x.ox x.ox", 0.25, DjHat(false, 341), 0.2f, -0.35f, 0.18);
  AddPattern(p.drums, "..x. ..x. ..x. ..x.", 0.25, DjHat(true, 342), 0.22f, 0.3f);
  AddPattern(p.drums, "...x ..x. .... .x.. | ...x .... ..x. ....", 0.25, Rim(343), 0.3f, 0.3f, 0.18);
  ProcessCircular(p.drums, Reverb(0.55f, 0.5f, 0.35f));

  // D minor 9, B-flat major 7, G minor 9, A minor 7.
  Progression prog{{{50, 53, 57, 60, 64}, {46, 50, 53, 57, 62}, {43, 50, 53, 57, 58}, {45, 52, 55, 60, 64}}, 2};
  // These chords are voiced low, so one octave down is enough: the roots 50, 46, 43 and 45 become
  // 38, 34, 31 and 33.
  AddBassLine(p.bass, prog, "r--. ..r. .--r ..5.", SubBass(1.6f), -12.0);
  // Hits fall on beats 0, 1.5 and 3 and last 1.2 beats. The first two end before the next hit,
  // while the third rings 0.2 beat into the following bar.
  AddChordRhythm(p.music, prog, "X... ..x. .... x...", Keys(0.8, 0.4), 1.2, 0.45f, -0.1f);
  // The stride of two bars must match the progression's barsPerChord, or chords would be skipped
  // or struck twice. The pad lasts 7.6 of the 8 beats, an octave above the keys, and the seed
  // differs for each chord.
  for (int bar = 0; bar < kSongBars; bar += 2) {
    std::vector<Note> held;
    for (double m : prog.AtBar(bar)) held.push_back({4.0 * bar, 7.6, m + 12.0, 0.5f});
    AddNotes(p.music, held, Pad(1200.0, 0.8, 1.0, 344 + static_cast<uint64_t>(bar)), 0.25f, 0.3f);
  }
  ProcessCircular(p.music, Echo(kGrid.FrameOf(1.5), 0.35f, 0.3f, 2500.0, true));
  ProcessCircular(p.music, Reverb(0.8f, 0.6f, 0.8f));
  Pump(p.music, 0.25f, 0.12);
  Loop mix = p.Mix(0.9f, 0.7f, 0.75f);
  return Master(mix, 1.3f);
}

// Breaks: a broken beat with a detuned "reese" bass and stabs in G minor.
Clip SongBreaks() {
  Parts p;
  Signal kick = HouseKick();
  // Kept in a variable because both the pattern and the closing roll play it.
  Signal snare = DjSnare(350);
  AddPattern(p.drums, "X... ..x. ..X. .... | X.x. ..x. ...x ....", 0.25, kick);
  AddPattern(p.drums, ".... X..g .g.. X... | .g.. X..g .... X..g", 0.25, snare, 0.8f);
  AddPattern(p.drums, "x.x. x.x. x.x. x.x.", 0.25, DjHat(false, 351), 0.25f, -0.3f, 0.12);
  AddPattern(p.drums, ".... .... .... ..x.", 0.25, DjHat(true, 352), 0.25f, 0.3f);
  AddPattern(p.drums, "x... x... x... x...", 0.25, DjRide(), 0.12f, 0.4f);
  p.drums.Add(DjCrash(), 0.0, 0.3f, 0.3f);
  SnareRoll(p.drums, snare, 0.4f);
  ProcessCircular(p.drums, Reverb(0.5f, 0.5f, 0.3f));

  // G minor, E-flat major, B-flat major, F major.
  Progression prog{{{55, 58, 62}, {51, 55, 58}, {58, 62, 65}, {53, 57, 60}}, 2};
  SupersawParams reese;
  reese.voices = 3;
  reese.detuneCents = 22.0;
  reese.cutoffHz = 650.0;
  reese.env = Adsr{0.02, 0.3, 0.9, 0.1};
  reese.seed = 353;
  // Two voices play the same steps, the sub under the detuned saws, so both strings must be edited
  // together. The first 'r' is held for ten steps, 2.4625 beats, and the second enters at beat
  // 2.75.
  AddBassLine(p.bass, prog, "r--- ---- --.r ---.", Supersaw(reese), -24.0, 0.9f);
  AddBassLine(p.bass, prog, "r--- ---- --.r ---.", SubBass(1.2f), -24.0, 0.6f);

  SupersawParams stab;
  stab.cutoffHz = 1800.0;
  stab.envHz = 4000.0;
  stab.envTau = 0.1;
  stab.env = Adsr{0.003, 0.2, 0.25, 0.2};
  stab.seed = 354;
  AddChordRhythm(p.music, prog, "x... ...x ..x. ....", Supersaw(stab), 0.3, 0.4f);
  ProcessCircular(p.music, Echo(kGrid.FrameOf(0.75), 0.4f, 0.35f, 3000.0, true));
  ProcessCircular(p.music, Reverb(0.7f, 0.5f, 0.6f));
  Loop mix = p.Mix(1.0f, 0.65f, 0.55f);
  return Master(mix, 1.6f);
}

// Trance-ish: driving kick, rolling offbeat bass, pumping supersaw chords and a gated pluck arp.
Clip SongTrance() {
  Parts p;
  AddPattern(p.drums, "X... X... X... X...", 0.25, HouseKick());
  AddPattern(p.drums, "..x. ..x. ..x. ..x.", 0.25, DjHat(true, 360), 0.35f, 0.25f);
  AddPattern(p.drums, ".... X... .... X...", 0.25, DjClap(), 0.5f);
  AddPattern(p.drums, "xoxo xoxo xoxo xoxo", 0.25, DjHat(false, 361), 0.18f, -0.3f);
  p.drums.Add(DjCrash(), 0.0, 0.35f);
  SnareRoll(p.drums, DjSnare(362), 0.45f);
  ProcessCircular(p.drums, Reverb(0.5f, 0.5f, 0.3f));

  // A minor, F major, C major, G major.
  Progression prog{{{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}, 2};
  // The first step of each beat is left empty for the kick, and the bass fills the three
  // sixteenths after it.
  AddBassLine(p.bass, prog, ".rrr .rrr .rrr .rrr", SynthBass({450.0, 1200.0, 0.04, 1.0, 0.0f, 0.5f, 0.02}), -24.0);
  SupersawParams pad;
  pad.cutoffHz = 2500.0;
  pad.env = Adsr{0.05, 0.5, 0.8, 0.3};
  pad.seed = 363;
  for (int bar = 0; bar < kSongBars; bar += 2) {
    std::vector<Note> chord;
    for (double m : prog.AtBar(bar)) chord.push_back({4.0 * bar, 7.5, m + 12.0, 0.7f});
    AddNotes(p.music, chord, Supersaw(pad), 0.35f);
  }
  std::vector<Note> arp;
  // Values 0 to 2 pick a chord note, while 3 stands for the lowest note an octave above its usual
  // place, not for a fourth note. Over the first chord this gives 81, 84, 88, 84, 93, 84, 88, 84.
  // The chords here need at least three notes.
  const int pattern[] = {0, 1, 2, 1, 3, 1, 2, 1};
  for (int bar = 0; bar < kSongBars; ++bar) {
    const auto& chord = prog.AtBar(bar);
    for (int i = 0; i < 16; ++i) {
      int idx = pattern[i % 8];
      double m = idx < 3 ? chord[static_cast<size_t>(idx)] + 24.0 : chord[0] + 36.0;
      // At 0.15 beat in a step of 0.25 the notes stop well before the next one, which gives the
      // gated feel.
      arp.push_back({4.0 * bar + i * 0.25, 0.15, m, 0.8f});
    }
  }
  AddNotes(p.music, arp, Pluck(0.9, 0.99, 364), 0.2f, -0.2f);
  ProcessCircular(p.music, Echo(kGrid.FrameOf(0.75), 0.45f, 0.4f, 4500.0, true));
  ProcessCircular(p.music, Reverb(0.85f, 0.5f, 0.7f));
  // Pumped after the echo and reverb so that the tails move with the chords instead of filling the
  // gaps.
  Pump(p.music, 0.6f, 0.11);
  Pump(p.bass, 0.5f, 0.08);
  Loop mix = p.Mix(1.0f, 0.7f, 0.65f);
  return Master(mix, 1.7f);
}

// Disco-ish: open hats on the off-beat, octave bass, strings and choppy plucked chords.
Clip SongDisco() {
  Parts p;
  KickParams k;
  k.startHz = 130.0;
  k.endHz = 58.0;
  k.ampTau = 0.14;
  k.seconds = 0.4;
  k.click = 0.5f;
  k.drive = 1.4f;
  k.seed = 370;
  AddPattern(p.drums, "X... X... X... X...", 0.25, Kick(k));
  AddPattern(p.drums, ".... X... .... X...", 0.25, DjSnare(371), 0.55f);
  AddPattern(p.drums, "..X. ..X. ..X. ..X.", 0.25, DjHat(true, 372), 0.35f, 0.3f);
  AddPattern(p.drums, "xox. xox. xox. xoxo", 0.25, DjHat(false, 373), 0.2f, -0.3f);
  AddPattern(p.drums, "oxox oxox oxox oxox", 0.25, Shaker(0.1, 374), 0.2f, 0.5f);
  ProcessCircular(p.drums, Reverb(0.5f, 0.5f, 0.3f));

  // D minor 7, G7, C major 7, A minor 7.
  Progression prog{{{50, 53, 57, 60}, {43, 53, 55, 59}, {48, 52, 55, 59}, {45, 52, 55, 60}}, 2};
  AddBassLine(p.bass, prog, "r.o. r.o. r.o. r.o5", SynthBass({600.0, 1800.0, 0.05, 1.1, 0.2f, 0.4f, 0.02}), -12.0);
  // One sustained chord per chord change, as in SongDeep: the stride of 2 follows barsPerChord,
  // and 7.6 beats leaves a short gap before the next chord.
  for (int bar = 0; bar < kSongBars; bar += 2) {
    std::vector<Note> strings;
    for (double m : prog.AtBar(bar)) strings.push_back({4.0 * bar, 7.6, m + 12.0, 0.6f});
    AddNotes(p.music, strings, Pad(3200.0, 0.2, 0.6, 375 + static_cast<uint64_t>(bar)), 0.3f, -0.3f);
  }
  // Notes of 0.12 beat last less than half a step, which makes the part choppy. With four notes in
  // each chord, every note gets half of the 0.35 gain.
  AddChordRhythm(p.music, prog, ".x.x x.x. .x.x x.xx", Pluck(0.6, 0.97, 376), 0.12, 0.35f, 0.35f);
  ProcessCircular(p.music, Reverb(0.6f, 0.5f, 0.5f));
  Pump(p.music, 0.2f, 0.1);
  Loop mix = p.Mix(1.0f, 0.75f, 0.7f);
  return Master(mix, 1.5f);
}

// Hip-hop at half time: boom kick, snare on beat three, lazy swung hats, vinyl hiss and dusty
// electric piano in D minor.
Clip SongHipHop() {
  Parts p;
  Signal kick = BoomKick();
  AddPattern(p.drums, "X... ...x ..X. .... | X.x. .... ..X. ...x", 0.25, kick);
  AddPattern(p.drums, ".... .... X... .... | .... .... X... ..g.", 0.25, DjSnare(380), 0.85f);
  // Eight steps of half a beat make the same four-beat bar as sixteen steps of a quarter.
  AddPattern(p.drums, "xoxo xoxo", 0.5, DjHat(false, 381), 0.3f, -0.25f, 0.3);
  ProcessCircular(p.drums, Reverb(0.5f, 0.6f, 0.35f));

  // Dust: a quiet hiss and scattered crackle over the whole loop.
  Noise dust(382);
  Biquad hissBand = Biquad::BandPass(3500.0, 0.5);
  // Sized to the whole loop, so the hiss runs right up to the point where the loop repeats.
  Signal hiss(static_cast<size_t>(p.drums.Frames()));
  for (float& v : hiss) {
    v = 0.015f * hissBand.Process(dust.White());
    // A crackle is added to about one sample in 2500, up to 0.1 either way. It is added after the
    // band-pass, so the clicks stay sharp.
    if (dust.Uniform() < 0.0004) v += static_cast<float>(0.2 * (dust.Uniform() - 0.5));
  }
  // Added after the drum reverb has run, so the dust stays dry, as if it came from the record
  // surface and not from the room.
  p.drums.Add(hiss, 0.0, 1.0f, 0.0f);

  Progression prog{{{50, 53, 57, 60, 64}, {46, 50, 53, 57, 60}, {43, 50, 53, 58, 62}, {45, 50, 52, 55, 60}}, 2};
  AddBassLine(p.bass, prog, "r--- ---. ..r- -5--", SubBass(1.4f), -12.0);
  AddChordRhythm(p.music, prog, "X... .... ..x. ....", Keys(0.6, 0.5), 1.6, 0.5f);
  // Darken the keys like an old sample.
  Biquad warmL = Biquad::LowPass(2400.0, 0.7), warmR = Biquad::LowPass(2400.0, 0.7);
  // Runs before the echo and reverb so that their input is already dark. The two filters keep
  // their state outside the lambda, one per channel.
  ProcessCircular(p.music, [&](float& l, float& r) {
    l = warmL.Process(l);
    r = warmR.Process(r);
  });
  ProcessCircular(p.music, Echo(kGrid.FrameOf(1.5), 0.3f, 0.3f, 2000.0, true));
  ProcessCircular(p.music, Reverb(0.7f, 0.6f, 0.6f));
  Loop mix = p.Mix(1.0f, 0.7f, 0.7f);
  return Master(mix, 1.5f);
}

// ---------------------------------------------------------------- beats

Clip BeatHouse() {
  // The beats are two bars long, just enough for the patterns written with a '|'. They skip Parts
  // and Master: a single drum loop goes through its reverb straight to the clip, without the Glue
  // step the songs get.
  Loop loop(kGrid, 2);
  AddPattern(loop, "X... X... X... X...", 0.25, HouseKick());
  AddPattern(loop, ".... X... .... X...", 0.25, DjClap(), 0.6f);
  AddPattern(loop, "..x. ..x. ..x. ..x.", 0.25, DjHat(true, 390), 0.35f, 0.3f);
  AddPattern(loop, "x.o. x.o. x.o. x.oo", 0.25, DjHat(false, 391), 0.22f, -0.3f);
  ProcessCircular(loop, Reverb(0.4f, 0.5f, 0.25f));
  return StereoClip(loop);
}

Clip BeatTechno() {
  Loop loop(kGrid, 2);
  AddPattern(loop, "X... X... X... X...", 0.25, TechnoKick());
  AddPattern(loop, "xoxo xoxo xoxo xoxx", 0.25, DjHat(false, 392), 0.28f, -0.25f);
  AddPattern(loop, "..x. ..x. ..x. ..x.", 0.25, DjHat(true, 393), 0.3f, 0.25f);
  AddPattern(loop, "...x ..x. .x.. ..x. | ...x ..x. .x.. x...", 0.25, Rim(394), 0.3f, 0.4f);
  ProcessCircular(loop, Reverb(0.6f, 0.4f, 0.35f));
  return StereoClip(loop);
}

Clip BeatBreaks() {
  Loop loop(kGrid, 2);
  AddPattern(loop, "X... ..x. ..X. .... | X.x. ..x. ...x ....", 0.25, HouseKick());
  // Follows the snare of SongBreaks except in the last beat, where an extra 'g' leads back to the
  // start.
  AddPattern(loop, ".... X..g .g.. X... | .g.. X..g .... X.gg", 0.25, DjSnare(395), 0.8f);
  AddPattern(loop, "x.x. x.x. x.x. x.x.", 0.25, DjHat(false, 396), 0.3f, -0.3f, 0.12);
  ProcessCircular(loop, Reverb(0.5f, 0.5f, 0.3f));
  return StereoClip(loop);
}

Clip BeatHipHop() {
  Loop loop(kGrid, 2);
  AddPattern(loop, "X... ...x ..X. .... | X.x. .... ..X. ...x", 0.25, BoomKick());
  AddPattern(loop, ".... .... X... .... | .... .... X... ..g.", 0.25, DjSnare(397), 0.85f);
  AddPattern(loop, "xoxo xoxo", 0.5, DjHat(false, 398), 0.3f, -0.25f, 0.3);
  ProcessCircular(loop, Reverb(0.5f, 0.6f, 0.35f));
  return StereoClip(loop);
}

// ---------------------------------------------------------------- scratches

// The record under the needle: a sung "ahh-oh" with a bright horn-like tone behind it.
Signal ScratchSource() {
  SingParams p;
  p.from = VowelA();
  p.to = VowelO();
  p.glideSeconds = 0.5;
  p.scoopSemitones = 0.0;
  p.breath = 0.1f;
  p.seed = 399;
  // A length of 1.9 beats is about 0.9 s at 126 BPM. The scratches below reach no further than
  // 0.65 s into the source, so they stay on sounding material; check this when changing a position
  // curve or the tempo.
  Signal voice = Sing(p)(Note{0.0, 1.9, 62.0, 1.0f}, kGrid);
  SupersawParams horn;
  horn.voices = 3;
  horn.cutoffHz = 3000.0;
  horn.env = Adsr{0.01, 0.3, 0.8, 0.1};
  horn.seed = 400;
  // An octave above the voice and equally long, so mixing it in from frame 0 covers the whole
  // syllable.
  Signal tone = Supersaw(horn)(Note{0.0, 1.9, 74.0, 1.0f}, kGrid);
  MixAt(voice, tone, 0, 0.35f);
  return voice;
}

// Plays `source` with the record position given by `position(t)` (seconds into the source) and a
// crossfader given by `fader(t)`. Loudness follows the hand's speed, as on a real turntable, and
// the needle adds crackle.
template <class Position, class Fader>
Signal Scratch(const Signal& source, double seconds, Position position, Fader fader, uint64_t seed) {
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Noise crackle(seed);
  Biquad pop = Biquad::BandPass(1800.0, 0.8);
  Biquad hiss = Biquad::HighPass(4000.0, 0.7);
  OnePole smoothFader;
  smoothFader.SetLowPass(300.0);
  // Starting from the position at time 0 makes the first speed zero. Starting from 0.0 would read
  // as a huge jump and give a loud first sample.
  double last = position(0.0);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    double pos = position(t);
    // Source seconds travelled per second of output: 1 is normal playing speed and 0 is a record
    // at rest. The absolute value makes pulling back as loud as pushing.
    double speed = std::abs(pos - last) * kSampleRate;
    last = pos;
    // Stops at size - 2 because the interpolation below also reads i0 + 1. The source must hold at
    // least two samples, since the subtraction is unsigned.
    double idx = std::clamp(pos * kSampleRate, 0.0, static_cast<double>(source.size() - 2));
    size_t i0 = static_cast<size_t>(idx);
    double frac = idx - static_cast<double>(i0);
    float x = static_cast<float>(source[i0] * (1.0 - frac) + source[i0 + 1] * frac);
    // Full level from normal speed upwards; a quarter of that speed gives half the level. The
    // sound therefore fades out by itself where the hand turns round.
    x *= static_cast<float>(std::min(1.0, std::sqrt(speed)));
    float grit = 0.01f * hiss.Process(crackle.White());
    if (crackle.Uniform() < 0.0015) grit += static_cast<float>(crackle.Uniform() - 0.5);
    // Smoothed because the fader functions jump between levels, and an abrupt jump would click.
    float gate = smoothFader.LowPass(static_cast<float>(fader(t)));
    // The gate acts on the record alone. Crackle is added outside it, so the surface noise goes on
    // while the fader is closed.
    out[static_cast<size_t>(i)] = x * gate + 0.6f * pop.Process(grit) * 0.5f + grit * 0.2f;
  }
  FadeIn(out, 0.005);
  FadeOut(out, 0.02);
  return out;
}

// Baby scratch: the record pushed forward and pulled back, three times.
Clip ScratchBaby() {
  Signal src = ScratchSource();
  // The raised cosine moves between 0.25 and 0.43 s and starts at rest. At mid-stroke the record
  // runs at nearly 1.9 times normal speed.
  auto pos = [](double t) { return 0.25 + 0.18 * (0.5 - 0.5 * std::cos(kTwoPi * 3.3 * t)); };
  return MonoClip(Scratch(
      src, 0.6, pos, [](double) { return 1.0; }, 401));
}

// Chirp: fast strokes with the fader cut as the record comes back, so only the forward "chirp" sounds.
Clip ScratchChirp() {
  Signal src = ScratchSource();
  // Shared by the position and the fader. The first half of each cycle is the push, so phase < 0.5
  // opens the fader exactly then; separate rates would let the cut slide off the stroke.
  const double rate = 4.5;
  auto pos = [rate](double t) { return 0.3 + 0.22 * (0.5 - 0.5 * std::cos(kTwoPi * rate * t)); };
  auto fader = [rate](double t) {
    double phase = t * rate - std::floor(t * rate);
    // Closed means 0.05 and not zero, so a trace of the pull back stays audible.
    return phase < 0.5 ? 1.0 : 0.05;
  };
  return MonoClip(Scratch(src, 0.45, pos, fader, 402));
}

// Transformer: a slow forward-and-back pull chopped by rapid fader taps.
Clip ScratchTransform() {
  Signal src = ScratchSource();
  // The 0.85 equals the clip length passed to Scratch, so half a sine fits the clip: out from 0.2
  // to 0.65 s at the midpoint and back to 0.2 at the end. Change both together.
  auto pos = [](double t) { return 0.2 + 0.45 * std::sin(kPi * t / 0.85); };
  auto fader = [](double t) {
    // Fourteen taps a second, about 71 ms apart, each open for the first 55 percent, or 39 ms.
    // Here the closed fader is fully silent.
    double phase = t * 14.0 - std::floor(t * 14.0);
    return phase < 0.55 ? 1.0 : 0.0;
  };
  return MonoClip(Scratch(src, 0.85, pos, fader, 403));
}

}  // namespace

void AddDjSounds(std::vector<Sound>& pack) {
  // The order of these arrays decides the number in a sound's name, so moving an entry renames
  // sounds; add new ones at the end.
  Clip (*const songs[])() = {SongHouse,  SongTechno, SongElectro, SongDeep,
                             SongBreaks, SongTrance, SongDisco,   SongHipHop};
  Clip (*const beats[])() = {BeatHouse, BeatTechno, BeatBreaks, BeatHipHop};
  Clip (*const scratches[])() = {ScratchBaby, ScratchChirp, ScratchTransform};
  int i = 1;
  // Stores the function itself, so no audio is rendered while the list is being built.
  for (auto make : songs) pack.push_back({Numbered("dj_song_", i++), Kind::Loop, kGrid.bpm, make});
  i = 1;
  for (auto make : beats) pack.push_back({Numbered("dj_beat_", i++), Kind::Loop, kGrid.bpm, make});
  i = 1;
  // Scratches are one-shots with no beat to match, so they carry a tempo of 0 where the loops
  // carry the grid's.
  for (auto make : scratches) pack.push_back({Numbered("dj_scratch_", i++), Kind::OneShot, 0.0, make});
}

}  // namespace soundgen
