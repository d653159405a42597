/*
 * Builds the tonal voices as functions that render one note to a mono signal. Each factory
 * captures its settings by value and returns a lambda that creates its own oscillators, filters
 * and noise, so one voice can play many notes and no state leaks between them. Except in Mallet,
 * which uses its own fixed length, SpanOf turns the note's beats into a gate and a frame count,
 * and the sample loop multiplies a filtered or shaped source by an envelope held for that gate.
 * Velocity is not applied as loudness here: SynthBass and Acid read it, and only to open their
 * filters.
 */
#include "tools/soundgen/instruments.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

namespace {

// Frequency ratio for an interval in cents: 1200 gives 2.0, and 9 gives about 1.0052.
double Cents(double cents) { return std::pow(2.0, cents / 1200.0); }

// Frames for a note's gate plus its release tail.
struct NoteSpan {
  // In seconds, and the moment the release starts; frames already covers the release as well.
  double gate;
  int64_t frames;
};

// The release given here must match the one in the caller's envelope. A shorter one would cut the
// note off before the ramp reaches zero, a longer one would append silence.
NoteSpan SpanOf(const Note& note, const Grid& grid, double release) {
  double gate = grid.Seconds(note.beats);
  return {gate, FramesFor(gate + release)};
}

}  // namespace

// An empty list of pitches gives an empty vector, and the pitches keep the order they are listed
// in.
std::vector<Note> Chord(double beat, double beats, std::initializer_list<double> midis, float velocity) {
  std::vector<Note> notes;
  for (double m : midis) notes.push_back({beat, beats, m, velocity});
  return notes;
}

// The two arguments must be different vectors, because insert may not read from the range it is
// growing.
void Append(std::vector<Note>& to, const std::vector<Note>& more) { to.insert(to.end(), more.begin(), more.end()); }

Voice SubBass(float drive) {
  return [drive](const Note& note, const Grid& grid) {
    const double release = 0.04;
    NoteSpan span = SpanOf(note, grid, release);
    Adsr env{0.006, 0.1, 1.0, release};
    double hz = MidiToHz(note.midi);
    Signal out(static_cast<size_t>(span.frames));
    Osc fundamental(Wave::Sine), second(Wave::Sine);
    // Dividing by the saturated drive makes an input of 1.0 come out at 1.0 whatever the drive is,
    // so drive changes the tone more than the level. A drive of 1.2 gives a norm of about 0.854.
    // Drive must not be zero.
    const float norm = Saturate(drive);
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      float x = fundamental.Next(hz) + 0.18f * second.Next(2.0 * hz);
      out[static_cast<size_t>(i)] = Saturate(x * drive) / norm * env.At(t, span.gate);
    }
    return out;
  };
}

Voice SynthBass(const SynthBassParams& p) {
  return [p](const Note& note, const Grid& grid) {
    NoteSpan span = SpanOf(note, grid, p.release);
    Adsr env{0.003, 0.25, 0.75, p.release};
    double hz = MidiToHz(note.midi);
    Signal out(static_cast<size_t>(span.frames));
    Osc saw(Wave::Saw), square(Wave::Square), sub(Wave::Sine);
    Svf filter;
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      // Coefficients are refreshed every eighth sample to save an exp and a filter setup per
      // sample. The test also holds at i = 0, so the filter is set before its first use. With the
      // default 500 and 1800 Hz, a velocity of 0.5 starts at 1400 Hz and settles towards 500.
      if ((i & 7) == 0) filter.Set(p.cutoffHz + p.envHz * note.velocity * std::exp(-t / p.envTau), p.q);
      float osc = (1.0f - p.square) * saw.Next(hz) + p.square * square.Next(hz);
      // The sub joins after the filter, so the low end stays put however far the cutoff closes.
      float x = filter.Process(osc).low + p.sub * sub.Next(hz);
      out[static_cast<size_t>(i)] = Saturate(1.4f * x) * env.At(t, span.gate);
    }
    return out;
  };
}

Voice Wobble(const WobbleParams& p) {
  return [p](const Note& note, const Grid& grid) {
    NoteSpan span = SpanOf(note, grid, p.release);
    Adsr env{0.004, 0.1, 0.95, p.release};
    double hz = MidiToHz(note.midi);
    const double beatSeconds = grid.Seconds(1.0);
    Signal out(static_cast<size_t>(span.frames));
    Osc sawA(Wave::Saw, 0.0), sawB(Wave::Saw, 0.37), low(Wave::Square, 0.11), sub(Wave::Sine);
    Svf filter, filter2;
    const float norm = Saturate(p.drive);
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      if ((i & 7) == 0) {
        // The phase comes from the song position, not from the note's start. With lfoBeats at 0.5,
        // a note on beat 1.5 starts at phase 0, closed; with lfoBeats at 1.0 the same note starts
        // at phase 0.5, fully open.
        double beat = note.beat + t / beatSeconds;
        double phase = beat / p.lfoBeats - std::floor(beat / p.lfoBeats);
        // Closed on the grid line, open in the middle of each LFO cycle.
        double lfo = 0.5 - 0.5 * std::cos(kTwoPi * phase);
        // The sweep is geometric, so it covers equal musical intervals in equal LFO steps: halfway
        // between 110 and 2600 Hz lies about 535, not 1355. This needs minHz above zero.
        double cutoff = p.minHz * std::pow(p.maxHz / p.minHz, lfo);
        filter.Set(cutoff, p.q);
        // A second low-pass half as high again steepens the slope, and its low Q avoids a second
        // sharp resonance.
        filter2.Set(cutoff * 1.5, 0.8);
      }
      float osc = 0.45f * sawA.Next(hz * Cents(-9)) + 0.45f * sawB.Next(hz * Cents(9)) + 0.5f * low.Next(hz * 0.5);
      float y = filter2.Process(filter.Process(osc).low).low;
      // The sub bypasses both filters and the saturation, so it holds steady under the wobble.
      float x = Saturate(y * p.drive) / norm + p.sub * sub.Next(hz * 0.5);
      out[static_cast<size_t>(i)] = x * env.At(t, span.gate);
    }
    return out;
  };
}

Voice Supersaw(const SupersawParams& p) {
  return [p](const Note& note, const Grid& grid) {
    NoteSpan span = SpanOf(note, grid, p.env.release);
    double hz = MidiToHz(note.midi);
    // The pitch is mixed into the seed in sixteenths of a semitone, so the notes of a chord get
    // different start phases while a repeated note renders identically.
    Noise noise(p.seed + static_cast<uint64_t>(note.midi * 16.0));
    std::vector<Osc> saws;
    std::vector<double> ratios;
    for (int v = 0; v < p.voices; ++v) {
      // Spreads the voices evenly from -1 to 1: seven voices at 18 cents sit at -18, -12, -6, 0,
      // 6, 12 and 18. A single voice stays at 0, which avoids dividing by zero.
      double spread = p.voices > 1 ? (2.0 * v / (p.voices - 1) - 1.0) : 0.0;
      ratios.push_back(Cents(spread * p.detuneCents));
      saws.emplace_back(Wave::Saw, noise.Uniform());
    }
    // Saws with unrelated phases add up in power rather than amplitude, so the square root keeps
    // loudness about level as voices are added. It needs at least one voice.
    const float gain = 1.0f / std::sqrt(static_cast<float>(p.voices));
    Signal out(static_cast<size_t>(span.frames));
    Svf filter;
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      if ((i & 7) == 0) filter.Set(p.cutoffHz + p.envHz * std::exp(-t / p.envTau), 0.8);
      float x = 0.0f;
      for (size_t v = 0; v < saws.size(); ++v) x += saws[v].Next(hz * ratios[v]);
      out[static_cast<size_t>(i)] = filter.Process(x * gain).low * p.env.At(t, span.gate);
    }
    return out;
  };
}

Voice Pad(double cutoffHz, double attack, double release, uint64_t seed) {
  return [=](const Note& note, const Grid& grid) {
    NoteSpan span = SpanOf(note, grid, release);
    Adsr env{attack, 0.6, 0.85, release};
    double hz = MidiToHz(note.midi);
    Noise noise(seed + static_cast<uint64_t>(note.midi));
    // The order of these draws decides which oscillator gets which phase, so swapping declarations
    // changes the rendered sound.
    Osc a(Wave::Saw, noise.Uniform()), b(Wave::Saw, noise.Uniform()), c(Wave::Triangle, noise.Uniform());
    Osc drift(Wave::Sine, noise.Uniform());
    Signal out(static_cast<size_t>(span.frames));
    Svf filter;
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      // A slow per-note drift of the filter keeps held chords alive.
      float d = drift.Next(0.35);
      // The drift oscillator is stepped on every sample although its value is read on every
      // eighth; moved inside this test it would run eight times too slowly. At 1800 Hz the cutoff
      // moves between 1530 and 2070.
      if ((i & 7) == 0) filter.Set(cutoffHz * (1.0 + 0.15 * d), 0.7);
      float x = 0.35f * a.Next(hz * Cents(-7)) + 0.35f * b.Next(hz * Cents(7)) + 0.5f * c.Next(hz * 2.0);
      out[static_cast<size_t>(i)] = filter.Process(x).low * env.At(t, span.gate);
    }
    return out;
  };
}

Voice Keys(double brightness, double release) {
  return [=](const Note& note, const Grid& grid) {
    NoteSpan span = SpanOf(note, grid, release);
    Adsr env{0.002, 1.6, 0.25, release};
    double hz = MidiToHz(note.midi);
    Signal out(static_cast<size_t>(span.frames));
    double carrier = 0.0, modulator = 0.0, tine = 0.0;
    // Higher notes get a less intense modulation, as on a real tine piano.
    double keyScale = std::clamp(440.0 / hz, 0.35, 1.5);
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      // Modulation depth falls from 1.85 to 0.25 at 440 Hz with brightness 1, giving a bright
      // strike and a mellow tail. At 1760 Hz the scale would be 0.25 but is held at 0.35.
      double index = brightness * keyScale * (1.6 * std::exp(-t / 0.3) + 0.25);
      double mod = std::sin(kTwoPi * modulator) * index;
      double bell = 0.08 * std::sin(kTwoPi * tine) * std::exp(-t / 0.05);
      double x = std::sin(kTwoPi * carrier + mod) + bell;
      carrier += hz / kSampleRate;
      modulator += hz / kSampleRate;
      tine += 14.0 * hz / kSampleRate;
      // Phases are counted in cycles, so dropping whole cycles leaves the sines unchanged and
      // keeps precision on long notes.
      carrier -= std::floor(carrier);
      modulator -= std::floor(modulator);
      tine -= std::floor(tine);
      out[static_cast<size_t>(i)] = static_cast<float>(x) * env.At(t, span.gate);
    }
    return out;
  };
}

Voice Organ(double decayTau) {
  return [=](const Note& note, const Grid& grid) {
    const double release = 0.06;
    NoteSpan span = SpanOf(note, grid, release);
    Adsr env{0.003, 0.05, 1.0, release};
    double hz = MidiToHz(note.midi);
    const double harmonics[] = {1.0, 2.0, 3.0, 4.0, 6.0, 8.0};
    const float levels[] = {1.0f, 0.8f, 0.45f, 0.35f, 0.22f, 0.12f};
    std::vector<Osc> oscs(std::size(harmonics), Osc(Wave::Sine));
    Signal out(static_cast<size_t>(span.frames));
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      float x = 0.0f;
      for (size_t k = 0; k < oscs.size(); ++k) x += levels[k] * oscs[k].Next(hz * harmonics[k]);
      float body = static_cast<float>(0.35 + 0.65 * std::exp(-t / decayTau));
      // The levels add up to 2.94, so the factor 0.3 keeps the sum under 0.89 even if all the
      // peaks coincide.
      out[static_cast<size_t>(i)] = 0.3f * x * body * env.At(t, span.gate);
    }
    return out;
  };
}

Voice Acid(double cutoffHz, double envHz, double q) {
  return [=](const Note& note, const Grid& grid) {
    const double release = 0.02;
    NoteSpan span = SpanOf(note, grid, release);
    Adsr env{0.002, 0.15, 0.8, release};
    double hz = MidiToHz(note.midi);
    Signal out(static_cast<size_t>(span.frames));
    Osc saw(Wave::Saw);
    Svf filter;
    // Squaring widens the gap between accents and soft notes: at the default settings velocity 1.0
    // starts the cutoff at 2700 Hz, 0.5 at only 900.
    double accent = note.velocity * note.velocity;
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      if ((i & 7) == 0) filter.Set(cutoffHz + envHz * accent * std::exp(-t / 0.11), q);
      float y = filter.Process(saw.Next(hz)).low;
      out[static_cast<size_t>(i)] = Saturate(1.8f * y) * env.At(t, span.gate);
    }
    return out;
  };
}

Voice Pluck(double brightness, double decay, uint64_t seed) {
  return [=](const Note& note, const Grid& grid) {
    const double release = 0.08;
    NoteSpan span = SpanOf(note, grid, release);
    Adsr env{0.001, 0.05, 1.0, release};
    double hz = MidiToHz(note.midi);
    // The two-point average in the feedback adds half a sample of delay.
    double delay = kSampleRate / hz - 0.5;
    // The spare slots keep the delay shorter than the ring, so the read position stays positive
    // and the interpolation neighbour is an older sample. A delay of 99.8 gives 103 slots; at w =
    // 0 the read falls at 3.2, between slots 3 and 4.
    size_t size = static_cast<size_t>(delay) + 4;
    std::vector<float> line(size, 0.0f);
    Noise noise(seed + static_cast<uint64_t>(note.midi * 8.0));
    OnePole tone;
    tone.SetLowPass(400.0 + 9000.0 * brightness);
    // Noise is fed in for about one period, just enough to fill the loop; after that the string
    // rings on its own feedback.
    const int64_t burst = static_cast<int64_t>(delay);
    Signal out(static_cast<size_t>(span.frames));
    size_t w = 0;
    float previous = 0.0f;
    for (int64_t i = 0; i < span.frames; ++i) {
      double readPos = static_cast<double>(w) + static_cast<double>(size) - delay;
      size_t r0 = static_cast<size_t>(readPos) % size;
      double frac = readPos - std::floor(readPos);
      // Linear interpolation between the two samples around the fractional delay.
      float delayed = static_cast<float>(line[r0] * (1.0 - frac) + line[(r0 + 1) % size] * frac);
      // Averaging neighbours damps high frequencies more on every trip, so the tone dulls as it
      // fades. A decay below 1 makes the loop lose energy.
      float fed = static_cast<float>(decay) * 0.5f * (delayed + previous);
      previous = delayed;
      float excite = i < burst ? tone.LowPass(noise.White()) : 0.0f;
      line[w] = fed + excite;
      w = (w + 1) % size;
      out[static_cast<size_t>(i)] = delayed * env.At(TimeOf(i), span.gate);
    }
    return out;
  };
}

Voice Mallet(double seconds, double brightness, double attack) {
  return [=](const Note& note, const Grid&) {
    const int64_t n = FramesFor(seconds);
    double hz = MidiToHz(note.midi);
    Signal out(static_cast<size_t>(n));
    const double detune = Cents(4.0);
    struct Partial {
      Phasor a, b;
      double level, decay;  // decay: per-sample multiplier
    };
    std::vector<Partial> partials;
    for (int k = 0; k < 8; ++k) {
      // Partials above ~10 kHz only add fizz.
      if (hz * (k + 1) > 10000.0) break;
      // Higher partials die sooner: the fundamental's time constant is 0.45 of the length, the
      // second partial's about 0.24.
      double tau = seconds * 0.45 / std::pow(k + 1.0, 0.9);
      partials.push_back({Phasor(hz * (k + 1)), Phasor(hz * detune * (k + 1)), std::pow(brightness, k) / (k + 1),
                          std::exp(-1.0 / (tau * kSampleRate))});
    }
    const double releaseStart = seconds * 0.7;
    for (int64_t i = 0; i < n; ++i) {
      double t = TimeOf(i);
      double x = 0.0;
      for (Partial& p : partials) {
        x += p.level * (p.a.Next() + 0.6 * p.b.Next());
        p.level *= p.decay;
      }
      // An attack of zero skips the ramp and its division.
      double gate = t < attack ? t / attack : 1.0;
      if (t > releaseStart) {
        // The last 30% fades along a squared curve, already down to a quarter halfway through, so
        // the fixed length ends without a click.
        double u = (t - releaseStart) / (seconds - releaseStart);
        gate *= (1.0 - u) * (1.0 - u);
      }
      out[static_cast<size_t>(i)] = static_cast<float>(0.5 * x * gate);
    }
    return out;
  };
}

// Each vowel lists three band centres in Hz followed by their gains, which Sing blends one by one
// during a glide.
Vowel VowelA() { return {800, 1150, 2900, 1.0f, 0.5f, 0.18f}; }
Vowel VowelO() { return {450, 800, 2830, 1.0f, 0.35f, 0.08f}; }
Vowel VowelE() { return {550, 1770, 2490, 1.0f, 0.4f, 0.2f}; }
Vowel VowelI() { return {300, 2300, 3000, 1.0f, 0.25f, 0.22f}; }
Vowel VowelU() { return {325, 700, 2530, 1.0f, 0.22f, 0.05f}; }

Voice Sing(const SingParams& p) {
  return [p](const Note& note, const Grid& grid) {
    NoteSpan span = SpanOf(note, grid, p.release);
    Adsr env{p.attack, 0.15, 0.85, p.release};
    double hz = MidiToHz(note.midi);
    Noise noise(p.seed + static_cast<uint64_t>(note.midi * 4.0));
    Osc glottis(Wave::Saw), vibrato(Wave::Sine);
    OnePole tilt;
    tilt.SetLowPass(2800.0);
    Biquad air = Biquad::BandPass(2600.0, 0.7);
    Svf f1, f2, f3;
    double k1 = 1, k2 = 1, k3 = 1;
    Signal out(static_cast<size_t>(span.frames));
    for (int64_t i = 0; i < span.frames; ++i) {
      double t = TimeOf(i);
      if ((i & 15) == 0) {
        // The floor of 1 ms allows a glide of zero, and the clamp holds the target vowel once the
        // glide is over. The next line eases both ends: 0.25 becomes about 0.16.
        double w = std::clamp(t / std::max(p.glideSeconds, 1e-3), 0.0, 1.0);
        w = w * w * (3.0 - 2.0 * w);
        auto mix = [w](double a, double b) { return a + (b - a) * w; };
        double fa = mix(p.from.f1, p.to.f1), fb = mix(p.from.f2, p.to.f2), fc = mix(p.from.f3, p.to.f3);
        // Bandwidths of roughly 80, 100 and 130 Hz, like a relaxed adult voice.
        double q1 = fa / 80.0, q2 = fb / 100.0, q3 = fc / 130.0;
        f1.Set(fa, q1);
        f2.Set(fb, q2);
        f3.Set(fc, q3);
        // Gains are divided by Q so that narrow bands do not dominate: "ah" has its first band at
        // 800 Hz, hence Q 10 and a factor of 0.1.
        k1 = mix(p.from.g1, p.to.g1) / q1;
        k2 = mix(p.from.g2, p.to.g2) / q2;
        k3 = mix(p.from.g3, p.to.g3) / q3;
      }
      // Vibrato is absent for the first 0.15 s and reaches its full 0.6%, about 10 cents, at 0.35
      // s, after the scoop has mostly settled.
      double depth = 0.006 * std::clamp((t - 0.15) / 0.2, 0.0, 1.0);
      double pitch =
          hz * std::pow(2.0, p.scoopSemitones * std::exp(-t / 0.05) / 12.0) * (1.0 + depth * vibrato.Next(5.4));
      float source = tilt.LowPass(glottis.Next(pitch)) + p.breath * air.Process(noise.White());
      double y = k1 * f1.Process(source).band + k2 * f2.Process(source).band + k3 * f3.Process(source).band;
      out[static_cast<size_t>(i)] = static_cast<float>(3.0 * y) * env.At(t, span.gate);
    }
    return out;
  };
}

}  // namespace soundgen
