// Launchpad: dubstep-flavoured one-shots and loops, all at 140 BPM in F minor. Harmonic loops
// follow the same two-bar progression (F minor, then D-flat major), so any set of them played from
// a bar start fits together; 1-bar harmonic loops only use F, A-flat and C, which sit on both chords.
#include <cmath>

#include "tools/soundgen/drums.h"
#include "tools/soundgen/generators.h"
#include "tools/soundgen/instruments.h"

namespace soundgen {

namespace {

// Shared by all the sounds below: it converts their beats to time, and its bpm is registered with
// each loop.
const Grid kGrid{musictoy::pack::kLaunchpad.bpm};

// F minor, named by MIDI note number.
constexpr double F2 = 41, G2 = 43, Ab2 = 44, Bb2 = 46, C3 = 48, Db3 = 49, Eb3 = 51;
constexpr double F3 = 53, G3 = 55, Ab3 = 56, Bb3 = 58, C4 = 60, Db4 = 61, Eb4 = 63;
constexpr double F4 = 65, G4 = 67, Ab4 = 68, Bb4 = 70, C5 = 72, Db5 = 73, Eb5 = 75, F5 = 77;
constexpr double Db2 = 37, C2 = 36;

// Voices take lengths in beats, so one-shots timed in seconds are converted here and turned back
// inside the voice. At 140 BPM, 0.8 s is about 1.87 beats.
double BeatsFor(double seconds) { return seconds / kGrid.Seconds(1.0); }

// Renders one note of a voice on its own, for one-shots.
Signal One(const Voice& voice, double midi, double seconds, float velocity = 1.0f) {
  // The note sits on beat 0, so a wobble starts at the closed point of its LFO. The given seconds
  // are the gate; the voice's release comes on top.
  return voice(Note{0.0, BeatsFor(seconds), midi, velocity}, kGrid);
}

Signal Sum(std::initializer_list<const Signal*> parts, std::initializer_list<float> gains) {
  Signal out;
  auto g = gains.begin();
  // Gains are read in step with the parts, so there must be at least one per part. The result
  // grows to the longest part.
  for (const Signal* p : parts) MixAt(out, *p, 0, *g++);
  return out;
}

// The drum sounds shared by the one-shots and the beat loops.
Signal DubKick() {
  // The one-shot and four beat loops all render their kick from here, so a change alters every one
  // of them.
  KickParams k;
  k.startHz = 175.0;
  k.endHz = 46.0;
  k.pitchTau = 0.03;
  k.ampTau = 0.28;
  k.seconds = 0.7;
  k.click = 0.5f;
  k.drive = 2.2f;
  k.seed = 101;
  return Kick(k);
}

// Kept dry because its users add different spaces: the one-shot its own room, the beat loops a
// reverb over the whole mix, and the riser loop none.
Signal DubSnareDry() {
  SnareParams s;
  s.bodyHz = 205.0;
  s.bodyTau = 0.06;
  s.noiseTau = 0.15;
  s.seconds = 0.45;
  s.seed = 102;
  return Snare(s);
}

Signal DubClapDry() { return Clap(0.35, 0.08, 1350.0, 103); }

Signal DubHat(bool open) {
  MetalParams m;
  // One switch picks a matching set of decay, length, filter and seed, so open and closed hats
  // share the same metal amount but differ in the rest.
  m.tau = open ? 0.2 : 0.03;
  m.seconds = open ? 0.65 : 0.2;
  m.highPassHz = open ? 6500.0 : 7800.0;
  m.metal = 0.55f;
  m.seed = open ? 105 : 104;
  return Metal(m);
}

WobbleParams WobbleBasic(double lfoBeats) {
  WobbleParams w;
  w.lfoBeats = lfoBeats;
  return w;
}

// A harsher setting than WobbleBasic: the sweep lies higher, resonance and drive go up, and the
// sub drops slightly. An lfoBeats of 0.25 means one sweep every 0.107 s at 140 BPM.
WobbleParams WobbleGrowl(double lfoBeats) {
  WobbleParams w;
  w.lfoBeats = lfoBeats;
  w.minHz = 160.0;
  w.maxHz = 3800.0;
  w.q = 5.5;
  w.drive = 4.0f;
  w.sub = 0.5f;
  return w;
}

SupersawParams StabSaw(uint64_t seed) {
  SupersawParams p;
  // The filter starts at 8200 Hz and falls towards 2200, passing about 4400 after 0.12 s, which
  // gives the stab its bite.
  p.cutoffHz = 2200.0;
  p.envHz = 6000.0;
  p.envTau = 0.12;
  p.env = Adsr{0.003, 0.25, 0.35, 0.25};
  p.seed = seed;
  return p;
}

// ---------------------------------------------------------------- one-shots

Clip ShotKick() { return MonoClip(DubKick()); }
Clip ShotSnare() { return MonoClip(WithRoom(DubSnareDry(), 0.4, 0.6f, 0.4f, 1.2f)); }
Clip ShotClap() { return MonoClip(WithRoom(DubClapDry(), 0.35, 0.55f, 0.3f, 1.5f)); }
Clip ShotClosedHat() { return MonoClip(DubHat(false)); }
Clip ShotOpenHat() { return MonoClip(DubHat(true)); }

// A third of a beat is about 0.143 s, so the 0.8 s gate holds 5.6 sweeps.
Clip ShotWobble() { return MonoClip(One(Wobble(WobbleBasic(1.0 / 3.0)), F2, 0.8)); }
Clip ShotGrowl() { return MonoClip(One(Wobble(WobbleGrowl(0.25)), Ab2, 0.75)); }

// A "yoi" bass: the buzz of a low voice opening from "oo" to "ah" over a clean sub.
Clip ShotYoi() {
  SingParams p;
  p.from = VowelU();
  p.to = VowelA();
  p.glideSeconds = 0.22;
  p.scoopSemitones = -3.0;
  p.breath = 0.0f;
  p.release = 0.1;
  Signal voice = One(Sing(p), C3, 0.6);
  // Only the voice is driven hard; the sub is mixed in afterwards and so picks up no extra
  // distortion. A sample of 0.5 becomes about 0.93, and samples at or beyond 1.0 are held at full
  // scale.
  for (float& v : voice) v = Saturate(3.0f * v);
  Signal sub = One(SubBass(), C2, 0.6);
  return MonoClip(Sum({&voice, &sub}, {0.8f, 0.6f}));
}

Signal ChordOneShot(const Voice& voice, std::initializer_list<double> midis, double seconds) {
  Signal out;
  // Every note starts at frame 0 and is added at half gain to leave room for the stack. Supersaw
  // folds the pitch into its seed, so the notes do not share start phases.
  for (double m : midis) MixAt(out, One(voice, m, seconds), 0, 0.5f);
  return out;
}

Clip ShotStabMinor() {
  return MonoClip(WithRoom(ChordOneShot(Supersaw(StabSaw(111)), {F3, C4, F4, Ab4, C5}, 0.3), 0.5, 0.6f, 0.4f, 0.8f));
}

Clip ShotStabMajor() {
  return MonoClip(WithRoom(ChordOneShot(Supersaw(StabSaw(112)), {Db3, Ab3, Db4, F4, Ab4}, 0.3), 0.5, 0.6f, 0.4f, 0.8f));
}

// Noise through a rising band-pass plus a saw climbing an octave, swelling for two seconds.
Clip ShotRiser() {
  const double seconds = 2.0;
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Noise noise(113);
  Svf band;
  Osc sawA(Wave::Saw), sawB(Wave::Saw, 0.5);
  Biquad hp = Biquad::HighPass(150.0, 0.7);
  for (int64_t i = 0; i < n; ++i) {
    double u = TimeOf(i) / seconds;
    // The band climbs by equal ratios: 300 Hz at the start, about 1640 halfway, 9000 at the end.
    if ((i & 7) == 0) band.Set(300.0 * std::pow(30.0, u), 2.5);
    float air = band.Process(noise.White()).band;
    // Squaring the progress holds the pitch back and then hurries it: halfway through it has risen
    // only 3 of its 12 semitones.
    double hz = MidiToHz(F3 + 12.0 * u * u);
    float tone = 0.25f * (sawA.Next(hz) + sawB.Next(hz * 1.007));
    float level = static_cast<float>(u * u);
    out[static_cast<size_t>(i)] = hp.Process(air * 1.2f + tone * 0.5f) * level;
  }
  // The swell is loudest at its very end, so without this short fade the sound would stop on a
  // click.
  FadeOut(out, 0.03);
  return MonoClip(out);
}

Clip ShotDownlifter() {
  const double seconds = 1.5;
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Noise noise(114);
  Svf filter;
  Osc tone(Wave::Sine);
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    double u = t / seconds;
    // A falling geometric sweep from 9000 to 200 Hz that passes about 1340 at the midpoint.
    if ((i & 7) == 0) filter.Set(9000.0 * std::pow(200.0 / 9000.0, u), 1.2);
    float air = filter.Process(noise.White()).low;
    // The pitch drops evenly in semitones, two octaves from F4 to F2.
    float sweep = tone.Next(MidiToHz(F4 - 24.0 * u)) * 0.5f;
    float level = Percussive(t, 0.01, 0.5);
    out[static_cast<size_t>(i)] = (air + sweep) * level;
  }
  // The exponential decay still leaves about 5% of the level at 1.5 s, and this takes it down to
  // zero.
  FadeOut(out, 0.1);
  return MonoClip(out);
}

Clip ShotImpact() {
  const double seconds = 2.0;
  const int64_t n = FramesFor(seconds);
  Signal out(static_cast<size_t>(n));
  Noise noise(115);
  Osc boom(Wave::Sine);
  Svf crash;
  for (int64_t i = 0; i < n; ++i) {
    double t = TimeOf(i);
    // The boom starts at 98 Hz and drops towards 28 with an 80 ms time constant, which is heard as
    // the hit itself.
    float low = boom.Next(28.0 + 70.0 * std::exp(-t / 0.08)) * Percussive(t, 0.002, 0.55);
    if ((i & 7) == 0) crash.Set(1200.0 + 7000.0 * std::exp(-t / 0.3), 0.7);
    float air = crash.Process(noise.White()).low * Percussive(t, 0.001, 0.35);
    // Boom and crash can add up past full scale, so their sum is rounded off before it reaches the
    // room.
    out[static_cast<size_t>(i)] = Saturate(1.8f * low + 0.6f * air);
  }
  Signal wet = WithRoom(out, 0.0, 0.85f, 0.5f, 1.0f);
  // Fading after the room, not before it, brings the reverberant tail to zero as well.
  FadeOut(wet, 0.4);
  return MonoClip(wet);
}

// The glide time matters only when the two vowels differ; "oh" and "ah" below pass the same vowel
// twice, while "yeah" moves from "ee" to "ah".
Signal Vocal(Vowel from, Vowel to, double glide, double midi, double seconds, uint64_t seed) {
  SingParams p;
  p.from = from;
  p.to = to;
  p.glideSeconds = glide;
  p.seed = seed;
  return One(Sing(p), midi, seconds);
}

Clip ShotOh() { return MonoClip(WithRoom(Vocal(VowelO(), VowelO(), 0.1, C4, 0.5, 116), 0.3, 0.5f, 0.5f, 0.7f)); }
Clip ShotAh() { return MonoClip(WithRoom(Vocal(VowelA(), VowelA(), 0.1, F4, 0.45, 117), 0.3, 0.5f, 0.5f, 0.7f)); }
Clip ShotYeah() { return MonoClip(WithRoom(Vocal(VowelI(), VowelA(), 0.22, Ab3, 0.6, 118), 0.3, 0.5f, 0.5f, 0.7f)); }

// ---------------------------------------------------------------- loops

// Half-time: the snare lands on beat three, so the groove feels like 70 BPM over a 140 grid.
Clip LoopHalfTime() {
  Loop loop(kGrid, 2);
  // A step lasts 0.25 beat, so sixteen steps fill a bar and step 8, counted from zero, is beat
  // three.
  AddPattern(loop, "X... .... .... ..x. | X... ..x. .... ....", 0.25, DubKick(), 1.0f);
  AddPattern(loop, ".... .... X... ....", 0.25, DubSnareDry(), 0.8f);
  AddPattern(loop, ".... .... X... ....", 0.25, DubClapDry(), 0.5f, 0.1f);
  AddPattern(loop, "x.o. x.o. x.o. x.o.", 0.25, DubHat(false), 0.35f, -0.3f);
  // Runs after the last layer is added, so the whole mix passes through the reverb; a layer added
  // below this line would stay dry.
  ProcessCircular(loop, Reverb(0.4f, 0.5f, 0.35f));
  return StereoClip(loop);
}

Clip LoopHalfTimeHeavy() {
  Loop loop(kGrid, 2);
  AddPattern(loop, "X... .... .... x.x. | X..x ..x. .... ..x.", 0.25, DubKick(), 1.0f);
  AddPattern(loop, ".... ..g. X... .g.. | .... .g.. X... g.g.", 0.25, DubSnareDry(), 0.8f);
  AddPattern(loop, "x.xo x.xo x.xo x.xx", 0.25, DubHat(false), 0.32f, -0.35f);
  AddPattern(loop, ".... .... .... ...x | .... .... .... x...", 0.25, DubHat(true), 0.25f, 0.35f);
  ProcessCircular(loop, Reverb(0.45f, 0.5f, 0.3f));
  return StereoClip(loop);
}

Clip LoopHats() {
  Loop loop(kGrid, 1);
  AddPattern(loop, "xoXo xoXo xoXo xoxX", 0.25, DubHat(false), 0.5f, -0.25f, 0.12);
  AddPattern(loop, "..o. ..o. ..o. ..o.", 0.25, Shaker(0.12, 106), 0.4f, 0.4f, 0.12);
  AddPattern(loop, ".... ..x. .... x...", 0.25, Rim(107), 0.35f, 0.2f);
  AddPattern(loop, ".... .... .... ..x.", 0.25, DubHat(true), 0.3f, 0.3f);
  return StereoClip(loop);
}

Clip LoopFourFloor() {
  Loop loop(kGrid, 1);
  AddPattern(loop, "X... X... X... X...", 0.25, DubKick(), 1.0f);
  AddPattern(loop, ".... X... .... X...", 0.25, DubClapDry(), 0.6f);
  AddPattern(loop, "..x. ..x. ..x. ..x.", 0.25, DubHat(true), 0.3f, 0.25f);
  AddPattern(loop, "x.x. x.x. x.x. x.xx", 0.25, DubHat(false), 0.25f, -0.25f);
  ProcessCircular(loop, Reverb(0.35f, 0.5f, 0.25f));
  return StereoClip(loop);
}

Clip LoopBreak() {
  Loop loop(kGrid, 2);
  AddPattern(loop, "X... ..x. ..X. .... | X... ..x. .x.. ..x.", 0.25, DubKick(), 0.9f);
  AddPattern(loop, ".... X..g .g.. X... | .g.. X..g .... X.gg", 0.25, DubSnareDry(), 0.75f);
  AddPattern(loop, "x.x. x.x. x.x. x.x.", 0.25, DubHat(false), 0.3f, -0.3f, 0.1);
  AddPattern(loop, ".... .... .... .... | .... .... .... ..x.", 0.25, DubHat(true), 0.25f, 0.3f);
  ProcessCircular(loop, Reverb(0.4f, 0.5f, 0.3f));
  return StereoClip(loop);
}

// One chord a bar: F minor, then D-flat major.
double RootOfBar(int bar, double fRoot, double dbRoot) { return (bar % 2 == 0) ? fRoot : dbRoot; }

Clip LoopWobble() {
  Loop loop(kGrid, 2);
  Voice eighth = Wobble(WobbleBasic(0.5));
  Voice quarter = Wobble(WobbleBasic(1.0));
  AddNotes(loop, {{0.0, 1.5, F2}, {2.0, 1.75, F2}}, eighth);
  // This note starts on beat 1.5 with a one-beat LFO, so it begins fully open and closes exactly
  // on beat 2, where the faster voice takes over, also closed.
  AddNotes(loop, {{1.5, 0.5, F2}}, quarter);
  // Eb3 - 12 is E-flat 2, which has no name of its own above. The last gate ends on beat 7.75,
  // leaving room for the 0.03 s release before the loop point.
  AddNotes(loop, {{4.0, 2.0, Db2}, {6.0, 1.0, Db2}, {7.0, 0.75, Eb3 - 12.0}}, eighth);
  return StereoClip(loop);
}

Clip LoopWobbleRates() {
  Loop loop(kGrid, 2);
  Voice slow = Wobble(WobbleBasic(1.0));
  Voice eighth = Wobble(WobbleBasic(0.5));
  Voice triplet = Wobble(WobbleGrowl(1.0 / 3.0));
  Voice sixteenth = Wobble(WobbleGrowl(0.25));
  // The first bar steps through one, two, three and four sweeps per beat. Every start in this loop
  // is a whole multiple of its voice's LFO length, so each note begins closed; moving one off that
  // multiple would start it partly open.
  AddNotes(loop, {{0.0, 1.0, F2}}, slow);
  AddNotes(loop, {{1.0, 1.0, F2}}, eighth);
  AddNotes(loop, {{2.0, 1.0, F2}}, triplet);
  AddNotes(loop, {{3.0, 0.75, F3}}, sixteenth);
  AddNotes(loop, {{4.0, 2.0, Db2}}, triplet);
  AddNotes(loop, {{6.0, 1.0, Db2}}, eighth);
  AddNotes(loop, {{7.0, 0.75, Db3}}, sixteenth);
  return StereoClip(loop);
}

Clip LoopGrowl() {
  Loop loop(kGrid, 4);
  Voice growl = Wobble(WobbleGrowl(0.5));
  Voice fast = Wobble(WobbleGrowl(0.25));
  for (int bar = 0; bar < 4; ++bar) {
    double b = 4.0 * bar;
    double root = RootOfBar(bar, F2, Db2);
    AddNotes(loop, {{b, 0.75, root}, {b + 1.0, 0.5, root}, {b + 2.0, 1.0, root}}, growl);
    // The last bar sits on D-flat and answers with its fifth, A-flat, straight on the beat. The
    // other bars jump an octave up a sixteenth later.
    if (bar == 3)
      AddNotes(loop, {{b + 3.0, 0.75, Ab2}}, fast);
    else
      AddNotes(loop, {{b + 3.25, 0.5, root + 12.0}}, fast);
  }
  return StereoClip(loop);
}

Clip LoopSub() {
  Loop loop(kGrid, 2);
  // The last note ends on beat 7.9. The remaining 0.1 beat is about 43 ms, just longer than
  // SubBass's 40 ms release, so lengthening either pushes the tail over the loop point.
  AddNotes(loop, {{0.0, 2.5, F2}, {2.75, 1.0, F2}, {4.0, 2.5, Db2}, {6.75, 0.5, Db2}, {7.5, 0.4, Eb3 - 12.0}},
           SubBass(1.8f));
  return StereoClip(loop);
}

Clip LoopArp() {
  Loop loop(kGrid, 2);
  const double minor[] = {F4, Ab4, C5, F5, C5, Ab4, F4, C4};
  const double major[] = {Db4, F4, Ab4, Db5, Ab4, F4, Db4, Ab3};
  std::vector<Note> notes;
  for (int i = 0; i < 32; ++i) {
    // Both patterns have eight steps, so each plays twice per bar and the chord changes at i = 16,
    // which is beat 4. Every fourth note is accented.
    const double* seq = i < 16 ? minor : major;
    notes.push_back({i * 0.25, 0.2, seq[i % 8], (i % 4 == 0) ? 1.0f : 0.75f});
  }
  AddNotes(loop, notes, Pluck(0.7, 0.995, 121), 0.8f, -0.15f);
  // Three quarters of a beat is three sixteenths, so the repeats of this sixteenth-note line land
  // on the grid, on top of later notes.
  ProcessCircular(loop, Echo(kGrid.FrameOf(0.75), 0.4f, 0.45f, 3500.0, true));
  ProcessCircular(loop, Reverb(0.6f, 0.5f, 0.5f));
  // Placed after echo and reverb, so it acts on the wet mix as well as on the plucks.
  Glue(loop, 2.0f);
  return StereoClip(loop);
}

Clip LoopLead() {
  Loop loop(kGrid, 4);
  SupersawParams lead;
  lead.voices = 5;
  lead.detuneCents = 12.0;
  lead.cutoffHz = 3500.0;
  lead.envHz = 3000.0;
  lead.env = Adsr{0.01, 0.3, 0.7, 0.18};
  lead.seed = 122;
  // Each note starts where the previous one ends, and the lead's 0.18 s release blends it into the
  // next. The lengths add up to the loop's 16 beats, so changing one means moving its neighbours.
  std::vector<Note> melody = {
      {0.0, 1.5, C5},   {1.5, 0.5, Ab4},  {2.0, 1.0, G4},   {3.0, 1.0, F4},   // over F minor
      {4.0, 1.5, F4},   {5.5, 0.5, Ab4},  {6.0, 1.5, Db5},  {7.5, 0.5, C5},   // over D-flat
      {8.0, 1.0, C5},   {9.0, 0.5, Eb5},  {9.5, 0.5, Db5},  {10.0, 2.0, C5},  // F minor
      {12.0, 1.0, Ab4}, {13.0, 1.0, Bb4}, {14.0, 1.0, Ab4}, {15.0, 1.0, F4},  // D-flat
  };
  AddNotes(loop, melody, Supersaw(lead), 0.7f);
  ProcessCircular(loop, Echo(kGrid.FrameOf(0.75), 0.35f, 0.35f, 4000.0, true));
  ProcessCircular(loop, Reverb(0.7f, 0.5f, 0.6f));
  return StereoClip(loop);
}

Clip LoopPad() {
  Loop loop(kGrid, 4);
  for (int bar = 0; bar < 4; ++bar) {
    // The gate stops 0.2 beat, about 86 ms, before the next bar, but the 0.9 s release carries
    // each chord well into the following one.
    std::vector<Note> chord =
        bar % 2 == 0 ? Chord(4.0 * bar, 3.8, {F3, Ab3, C4, Eb4, G4}) : Chord(4.0 * bar, 3.8, {Db3, F3, Ab3, C4, F4});
    AddNotes(loop, chord, Pad(1600.0, 0.35, 0.9, 131 + static_cast<uint64_t>(bar)), 0.5f, -0.4f);
    // The second layer repeats the chord with another seed, cutoff and attack, so the two sides
    // are not copies of each other. Adding the bar number varies the start phases from chord to
    // chord.
    AddNotes(loop, chord, Pad(1800.0, 0.4, 0.9, 141 + static_cast<uint64_t>(bar)), 0.5f, 0.4f);
  }
  ProcessCircular(loop, Reverb(0.8f, 0.5f, 0.9f));
  return StereoClip(loop);
}

Clip LoopChordStabs() {
  Loop loop(kGrid, 2);
  Voice pluck = Pluck(0.55, 0.993, 151);
  std::vector<Note> notes;
  for (int beat = 0; beat < 8; ++beat) {
    const double minor[] = {F4, Ab4, C5};
    const double major[] = {F4, Ab4, Db5};
    // The two chords differ only in the top note, C5 against D-flat 5. Both arrays must keep the
    // same length, or the conditional would no longer yield an array to loop over. The added 0.5
    // puts each stab off the beat.
    for (double m : beat < 4 ? minor : major) notes.push_back({beat + 0.5, 0.3, m, beat % 2 ? 0.8f : 1.0f});
  }
  AddNotes(loop, notes, pluck, 0.6f, 0.2f);
  ProcessCircular(loop, Echo(kGrid.FrameOf(0.5), 0.3f, 0.35f, 3000.0, true));
  ProcessCircular(loop, Reverb(0.5f, 0.5f, 0.4f));
  Glue(loop, 2.5f);
  return StereoClip(loop);
}

// A four-bar build: noise and a saw rising together with a snare roll that doubles its rate every
// bar. It starts from silence and fades to nothing on the last sixteenth, so the wrap is clean.
Clip LoopRiser() {
  Loop loop(kGrid, 4);
  const int64_t n = loop.Frames();
  const int64_t fadeFrames = kGrid.FrameOf(0.25);
  Noise noise(161);
  Svf band;
  Osc sawA(Wave::Saw), sawB(Wave::Saw, 0.3);
  Signal rise(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    double u = static_cast<double>(i) / static_cast<double>(n);
    // The band rises by equal ratios from 250 Hz through about 1580 halfway towards 10000 at the
    // end.
    if ((i & 7) == 0) band.Set(250.0 * std::pow(40.0, u), 2.0);
    double hz = MidiToHz(F3 + 12.0 * u);
    float x = 1.1f * band.Process(noise.White()).band + 0.18f * (sawA.Next(hz) + sawB.Next(hz * 1.006));
    float level = static_cast<float>(u * u);
    // Counts down to 0 on the final frame, so the ramp over the last sixteenth ends on exact
    // silence while the swell would otherwise be at its peak.
    int64_t left = n - 1 - i;
    if (left < fadeFrames) level *= static_cast<float>(left) / static_cast<float>(fadeFrames);
    rise[static_cast<size_t>(i)] = x * level;
  }
  loop.Add(rise, 0.0, 0.6f);
  Signal snare = DubSnareDry();
  FadeOut(snare, 0.1);
  // Beats between hits for each bar: 4, 8 and 16 hits in the first three bars, then 28 in the
  // last, which stops at beat 15.5.
  const double rates[] = {1.0, 0.5, 0.25, 0.125};
  for (int bar = 0; bar < 4; ++bar) {
    // The final hit stops short of the loop point so nothing rings over it.
    double end = bar == 3 ? 15.5 : 4.0 * (bar + 1);
    // The small margin keeps a rounding error from adding one more hit at the end of the bar.
    for (double b = 4.0 * bar; b < end - 1e-9; b += rates[bar]) {
      // Loudness follows the position in the whole loop, not in the bar: 0.2 at the start, 0.5 at
      // beat 8 and about 0.78 on the last hit.
      float level = static_cast<float>(0.2 + 0.6 * b / 16.0);
      Signal hit = snare;
      // Cutting the hits to a quarter beat means the last one, on beat 15.375, is over by 15.625.
      // The cut leaves a hard edge, which the 20 ms fade below smooths.
      if (bar == 3) hit.resize(static_cast<size_t>(kGrid.FrameOf(0.25)));
      FadeOut(hit, 0.02);
      loop.Add(hit, b, level);
    }
  }
  return StereoClip(loop);
}

Clip LoopVocalChops() {
  Loop loop(kGrid, 2);
  // The same vowel at both ends gives a steady sound with no glide. Sing keeps its own copy of the
  // settings, so the local p may go out of scope.
  auto chop = [](Vowel v, uint64_t seed) {
    SingParams p;
    p.from = v;
    p.to = v;
    p.release = 0.05;
    p.seed = seed;
    return Sing(p);
  };
  Voice oh = chop(VowelO(), 171), ah = chop(VowelA(), 172), eh = chop(VowelE(), 173);
  // The voices take turns: no gate in the four phrases overlaps another, so a longer chop would
  // run into the reply. In the second bar "eh" takes over the answers from "ah".
  AddNotes(loop, {{0.0, 0.4, C4}, {1.5, 0.4, C4}, {3.0, 0.2, Ab3}}, oh, 0.8f, -0.2f);
  AddNotes(loop, {{0.75, 0.2, Ab3}, {2.5, 0.4, F3}, {3.5, 0.2, G3}}, ah, 0.8f, 0.2f);
  AddNotes(loop, {{4.0, 0.4, Ab3}, {5.5, 0.4, Ab3}, {7.0, 0.2, F3}}, oh, 0.8f, -0.2f);
  AddNotes(loop, {{4.75, 0.2, F3}, {6.5, 0.4, Db4}, {7.5, 0.2, C4}}, eh, 0.8f, 0.2f);
  ProcessCircular(loop, Echo(kGrid.FrameOf(0.75), 0.35f, 0.4f, 3000.0, true));
  ProcessCircular(loop, Reverb(0.6f, 0.5f, 0.5f));
  return StereoClip(loop);
}

Clip LoopYeah() {
  Loop loop(kGrid, 1);
  SingParams yeah;
  yeah.from = VowelI();
  yeah.to = VowelA();
  // The glide from "ee" to "ah" finishes well inside the one-beat note, about 0.43 s, so most of
  // it rests on the open vowel.
  yeah.glideSeconds = 0.2;
  yeah.seed = 181;
  SingParams ah;
  ah.seed = 182;
  ah.release = 0.05;
  AddNotes(loop, {{0.0, 1.0, C4}}, Sing(yeah), 0.9f);
  AddNotes(loop, {{1.5, 0.25, F4}, {2.0, 0.25, Ab4}, {2.75, 0.5, C4}}, Sing(ah), 0.7f, 0.25f);
  ProcessCircular(loop, Echo(kGrid.FrameOf(0.5), 0.35f, 0.4f, 3000.0, true));
  ProcessCircular(loop, Reverb(0.6f, 0.5f, 0.5f));
  return StereoClip(loop);
}

}  // namespace

void AddLaunchpadSounds(std::vector<Sound>& pack) {
  // These tables hold the functions themselves; nothing is rendered while registering. A sound's
  // number is its position here, so inserting or reordering entries renumbers those after them,
  // and new ones belong at the end.
  Clip (*const shots[])() = {ShotKick,   ShotSnare, ShotClap,      ShotClosedHat, ShotOpenHat, ShotWobble,
                             ShotGrowl,  ShotYoi,   ShotStabMinor, ShotStabMajor, ShotRiser,   ShotDownlifter,
                             ShotImpact, ShotOh,    ShotAh,        ShotYeah};
  Clip (*const loops[])() = {LoopHalfTime,    LoopHalfTimeHeavy, LoopHats,       LoopFourFloor, LoopBreak, LoopWobble,
                             LoopWobbleRates, LoopGrowl,         LoopSub,        LoopArp,       LoopLead,  LoopPad,
                             LoopChordStabs,  LoopRiser,         LoopVocalChops, LoopYeah};
  int i = 1;
  for (auto make : shots) pack.push_back({Numbered("dub_shot_", i++), Kind::OneShot, 0.0, make});
  // Loops count from 1 again under their own prefix. They carry the grid's tempo, while one-shots
  // are registered with 0.0.
  i = 1;
  for (auto make : loops) pack.push_back({Numbered("dub_loop_", i++), Kind::Loop, kGrid.bpm, make});
}

}  // namespace soundgen
