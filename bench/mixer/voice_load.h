#pragma once
// The voice load both mixer benchmarks render: looping 44.1 kHz clips heard at 48 kHz with a pitch
// other than 1, so every voice is resampled with interpolation.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/mixer.h"

namespace mt::bench {

constexpr int kOutputRate = 48000;
constexpr int kClipRate = 44100;
constexpr int kBlock = 256;
constexpr float kPitch = 1.1f;

// One second of a two-tone mono clip; each voice gets its own so caches see a realistic spread.
inline std::vector<float> VoiceSamples(int voice, int rate = kClipRate) {
  std::vector<float> d(rate);
  const double f1 = 110.0 * (1 + voice % 12), f2 = f1 * 1.5;
  for (int i = 0; i < rate; ++i)
    d[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * f1 * i / rate) + 0.2 * std::sin(2 * M_PI * f2 * i / rate));
  return d;
}

// A mixer with `voices` looping, pitched voices, each on its own source (in `sources` if given).
inline std::unique_ptr<Mixer> MakeLoadedMixer(int voices, float pitch = kPitch, int clipRate = kClipRate,
                                              std::vector<SourceHandle>* sources = nullptr) {
  auto mixer = std::make_unique<Mixer>(kOutputRate);
  for (int v = 0; v < voices; ++v) {
    const SourceHandle s = mixer->CreateSource();
    if (sources) sources->push_back(s);
    SourceParams p;
    p.loop = true;
    p.pitch = pitch;
    p.volume = 1.0f / voices;
    mixer->SetParams(s, p);
    mixer->PlayMain(s, ClipBuffer::Make(VoiceSamples(v, clipRate), 1, clipRate));
  }
  return mixer;
}

}  // namespace mt::bench
