#pragma once
// The voice load both mixer benchmarks render: looping 44.1 kHz clips heard at 48 kHz with a pitch
// other than 1, so every voice is resampled with interpolation. The clips may also be held as
// 16-bit samples, as the mixer keeps a clip decoded from a 16-bit file at the output rate.
#include <cmath>
#include <cstdint>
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

// The same clip as 16-bit samples.
inline std::vector<int16_t> VoiceSamples16(int voice, int rate = kClipRate) {
  const std::vector<float> d = VoiceSamples(voice, rate);
  std::vector<int16_t> pcm(d.size());
  for (size_t i = 0; i < d.size(); ++i) pcm[i] = static_cast<int16_t>(std::lround(d[i] * 32767));
  return pcm;
}

// A mixer with `voices` looping, pitched voices, each on its own source (in `sources` if given),
// their clips held as floats or as 16-bit samples (`pcm16`).
inline std::unique_ptr<Mixer> MakeLoadedMixer(int voices, float pitch = kPitch, int clipRate = kClipRate,
                                              std::vector<SourceHandle>* sources = nullptr, bool pcm16 = false) {
  auto mixer = std::make_unique<Mixer>(kOutputRate);
  for (int v = 0; v < voices; ++v) {
    const SourceHandle s = mixer->CreateSource();
    if (sources) sources->push_back(s);
    SourceParams p;
    p.loop = true;
    p.pitch = pitch;
    p.volume = 1.0f / voices;
    mixer->SetParams(s, p);
    mixer->PlayMain(s, pcm16 ? ClipBuffer::Make16(VoiceSamples16(v, clipRate), 1, clipRate)
                             : ClipBuffer::Make(VoiceSamples(v, clipRate), 1, clipRate));
  }
  return mixer;
}

}  // namespace mt::bench
