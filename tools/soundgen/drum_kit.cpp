// Drum kit: acoustic-flavoured pieces and 2-bar loops at 120 BPM.
#include "tools/soundgen/drums.h"
#include "tools/soundgen/generators.h"
#include "tools/soundgen/instruments.h"

namespace soundgen {

namespace {

// The loops are built on this grid and the pack entries report its bpm, so the rendered and
// declared tempo change together. At 120 BPM one beat lasts 0.5 s.
const Grid kGrid{musictoy::pack::kDrumKit.bpm};

// A small room around every piece, as if the kit were miked in one space.
Signal Roomy(const Signal& dry, double tail = 0.25) { return WithRoom(dry, tail, 0.45f, 0.55f, 0.5f); }

// Every KickParams field is set here, so changing a default in the header leaves this kick as it
// is. The same holds for KitKick2, which starts higher, decays faster and is driven harder.
Signal KitKick() {
  KickParams k;
  k.startHz = 125.0;
  k.endHz = 56.0;
  k.pitchTau = 0.025;
  k.ampTau = 0.16;
  k.seconds = 0.5;
  k.click = 0.7f;
  k.drive = 1.3f;
  k.seed = 201;
  return Kick(k);
}

Signal KitKick2() {
  KickParams k;
  k.startHz = 160.0;
  k.endHz = 62.0;
  k.pitchTau = 0.018;
  k.ampTau = 0.1;
  k.seconds = 0.35;
  k.click = 0.9f;
  k.drive = 1.8f;
  k.seed = 202;
  return Kick(k);
}

Signal KitSnare() {
  SnareParams s;
  s.bodyHz = 180.0;
  s.bodyTau = 0.07;
  s.noiseTau = 0.14;
  s.noiseLevel = 0.85f;
  s.brightHz = 7500.0;
  s.seconds = 0.45;
  s.seed = 203;
  return Snare(s);
}

// Open and closed share the metal balance and pitch so they sound like one instrument. The closed
// hat's 0.22 s covers about six of its 0.035 s decay constants, so it is almost silent before the
// buffer ends.
Signal KitHat(bool open) {
  MetalParams m;
  m.tau = open ? 0.28 : 0.035;
  m.seconds = open ? 0.9 : 0.22;
  m.highPassHz = open ? 6000.0 : 7000.0;
  m.metal = 0.45f;
  m.pitch = 1.2;
  m.seed = open ? 205 : 204;
  return Metal(m);
}

// After 2 s with a tau of 0.75 the envelope is still near 7%, so this piece relies on the fade at
// the end of Metal to finish without a click.
Signal KitCrash() {
  MetalParams m;
  m.attack = 0.002;
  m.tau = 0.75;
  m.seconds = 2.0;
  m.highPassHz = 3800.0;
  m.metal = 0.4f;
  m.pitch = 1.45;
  m.seed = 206;
  return Metal(m);
}

// A bell level above zero switches on the tonal layer in Metal. With pitch 1.7 its two sines sit
// at 4641 and about 6979 Hz.
Signal KitRide() {
  MetalParams m;
  m.attack = 0.001;
  m.tau = 0.45;
  m.seconds = 1.5;
  m.highPassHz = 4500.0;
  m.metal = 0.6f;
  m.pitch = 1.7;
  m.bell = 0.22f;
  m.seed = 207;
  return Metal(m);
}

Clip Shot(Signal s) { return MonoClip(std::move(s)); }

// The patterns take the dry pieces rather than the Roomy versions, because one reverb is applied
// to the whole mix at the end. Adding both would put a room on top of a room.
Clip LoopGroove() {
  Loop loop(kGrid, 2);
  AddPattern(loop, "X... .... X.x. .... | X... ..x. X... ....", 0.25, KitKick(), 1.0f);
  AddPattern(loop, ".... X... .... X... | .... X... .... X..g", 0.25, KitSnare(), 0.8f, 0.05f);
  AddPattern(loop, "x.o. x.o. x.o. x.o. | x.o. x.o. x.o. x.x.", 0.25, KitHat(false), 0.4f, -0.3f);
  AddPattern(loop, ".... .... .... .... | .... .... .... ..x.", 0.25, KitHat(true), 0.3f, -0.3f);
  ProcessCircular(loop, Reverb(0.45f, 0.55f, 0.35f));
  return StereoClip(loop);
}

Clip LoopBreakbeat() {
  Loop loop(kGrid, 2);
  // All three patterns rest for their last eight steps. At 0.25 beats a step that clears beats 6
  // to 8 for the toms.
  AddPattern(loop, "X... ..x. ..X. .... | X.x. ..x. .... ....", 0.25, KitKick(), 0.95f);
  AddPattern(loop, ".... X..g .g.. X... | .g.. X..g .... ....", 0.25, KitSnare(), 0.8f, 0.05f);
  AddPattern(loop, "x.x. x.x. x.x. x.x. | x.x. x.x. .... ....", 0.25, KitHat(false), 0.35f, -0.3f, 0.08);
  // A fill over the last two beats walks down the toms.
  loop.Add(Tom(220.0, 0.5, 208), 6.0, 0.7f, -0.4f);
  // Same pitch and length as the hit before, but a different seed, so the stick noise is not an
  // exact repeat.
  loop.Add(Tom(220.0, 0.5, 209), 6.5, 0.6f, -0.4f);
  loop.Add(Tom(160.0, 0.6, 210), 7.0, 0.7f, 0.0f);
  loop.Add(Tom(110.0, 0.8, 211), 7.5, 0.8f, 0.4f);
  loop.Add(KitCrash(), 0.0, 0.35f, 0.35f);
  ProcessCircular(loop, Reverb(0.5f, 0.55f, 0.35f));
  return StereoClip(loop);
}

Clip LoopShaker() {
  Loop loop(kGrid, 2);
  AddPattern(loop, "xoXo xoXo xoXo xoXo", 0.25, Shaker(0.14, 212), 0.7f, 0.2f, 0.1);
  AddPattern(loop, ".... x... .... x... | .... x... .... x.x.", 0.25, Rim(213), 0.3f, -0.3f);
  ProcessCircular(loop, Reverb(0.4f, 0.5f, 0.3f));
  return StereoClip(loop);
}

// A minor bass line, fingered-bass style.
Clip LoopBass() {
  Loop loop(kGrid, 2);
  // These are MIDI note numbers: 33 is 55 Hz by MidiToHz. Subtracting 12, as the line does with
  // G2, drops one octave to 49 Hz.
  constexpr double A1 = 33, C2 = 36, D2 = 38, E2 = 40, G2 = 43, A2 = 45;
  SynthBassParams p;
  p.cutoffHz = 420.0;
  p.envHz = 1400.0;
  p.envTau = 0.07;
  p.q = 0.9;
  p.sub = 0.6f;
  // Each length stops 0.1 beat short of the next start, which separates the notes. The last one
  // ends at 7.9, inside the eight beats.
  std::vector<Note> line = {
      {0.0, 0.9, A1}, {1.0, 0.4, A2}, {1.5, 0.4, A1}, {2.0, 0.9, C2},        {3.0, 0.4, D2}, {3.5, 0.4, E2},
      {4.0, 0.9, D2}, {5.0, 0.4, D2}, {5.5, 0.4, C2}, {6.0, 0.9, G2 - 12.0}, {7.0, 0.4, G2}, {7.5, 0.4, E2},
  };
  AddNotes(loop, line, SynthBass(p));
  return StereoClip(loop);
}

}  // namespace

// Nothing is rendered here: each entry stores a function that builds its clip when called.
void AddDrumKitSounds(std::vector<Sound>& pack) {
  auto shot = [&](const char* name, std::function<Signal()> make) {
    // make is captured by value because the stored function outlives this call's parameter.
    pack.push_back({name, Kind::OneShot, 0.0, [make] { return Shot(make()); }});
  };
  shot("kit_kick", [] { return Roomy(KitKick(), 0.15); });
  shot("kit_kick_2", [] { return Roomy(KitKick2(), 0.15); });
  shot("kit_snare", [] { return Roomy(KitSnare()); });
  shot("kit_rim", [] { return Roomy(Rim(214), 0.2); });
  shot("kit_clap", [] { return Roomy(Clap(0.35, 0.07, 1150.0, 215)); });
  // Hats, crash and ride skip Roomy and stay dry.
  shot("kit_hat_closed", [] { return KitHat(false); });
  shot("kit_hat_open", [] { return KitHat(true); });
  shot("kit_tom_high", [] { return Roomy(Tom(220.0, 0.55, 216)); });
  shot("kit_tom_mid", [] { return Roomy(Tom(160.0, 0.7, 217)); });
  shot("kit_tom_low", [] { return Roomy(Tom(110.0, 0.9, 218)); });
  shot("kit_crash", [] { return KitCrash(); });
  shot("kit_ride", [] { return KitRide(); });
  pack.push_back({"kit_loop_groove", Kind::Loop, kGrid.bpm, LoopGroove});
  pack.push_back({"kit_loop_break", Kind::Loop, kGrid.bpm, LoopBreakbeat});
  pack.push_back({"kit_loop_shaker", Kind::Loop, kGrid.bpm, LoopShaker});
  pack.push_back({"kit_loop_bass", Kind::Loop, kGrid.bpm, LoopBass});
}

}  // namespace soundgen
