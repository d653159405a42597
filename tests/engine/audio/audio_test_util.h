#pragma once
// Shared helpers of the audio tests: a headless engine with the offline renderer, and clip makers.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace mt::test {

constexpr int kRate = 48000;
constexpr double kFps = 60;
constexpr int kFrameSamples = 800;  // 48000 / 60

// One engine and a headless audio engine at 48 kHz for the length of a test.
class HeadlessAudio {
 public:
  explicit HeadlessAudio(double fps = kFps) : fps_(fps) { AudioEngine::Init(AudioBackend::Headless, kRate); }
  ~HeadlessAudio() { AudioEngine::Shutdown(); }

  Engine engine;

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.Step(1.0 / fps_);
  }
  // The voices' sum at mix frame i (counted since Init): the output frame the master bus plays it
  // at, LatencyFrames later, with its -6 dB headroom undone (both exact; master_bus_test checks
  // them). Tests about the output itself read Out.
  static float L(int64_t i) { return At(i + Latency(), 0) / Mixer::kHeadroom; }
  static float R(int64_t i) { return At(i + Latency(), 1) / Mixer::kHeadroom; }
  // Mix frames heard so far.
  static int64_t Rendered() { return AudioEngine::SamplesRendered() - Latency(); }
  static int Latency() { return AudioEngine::GetMixer() ? AudioEngine::GetMixer()->LatencyFrames() : 0; }
  static int Fade() { return AudioEngine::GetMixer() ? AudioEngine::GetMixer()->FadeFrames() : 0; }
  // Left channel of output frame i, as played.
  static float Out(int64_t i) { return At(i, 0); }
  // Left channel of frames [from, to).
  static std::vector<float> Left(int64_t from, int64_t to) {
    std::vector<float> out;
    for (int64_t i = from; i < to; ++i) out.push_back(L(i));
    return out;
  }

  AudioSource* MakeSource(const std::string& name = "voice") {
    GameObject* o = GameObject::Create(name);
    return o->AddComponent<AudioSource>();
  }

 private:
  static float At(int64_t i, int ch) {
    const auto& out = AudioEngine::OfflineOutput();
    const int64_t k = i - AudioEngine::OfflineOutputStart();
    if (k < 0 || 2 * k + ch >= static_cast<int64_t>(out.size())) return NAN;
    return out[2 * k + ch];
  }
  double fps_;
};

inline AudioClipPtr ConstantClip(float value, int frames, int rate = kRate, const std::string& name = "const") {
  return AudioClip::FromSamples(name, std::vector<float>(frames, value), 1, rate);
}

// Sample i holds (i + 1) / scale, so every sample tells its own index.
inline AudioClipPtr IndexClip(int frames, int rate = kRate, float scale = 100000.0f) {
  std::vector<float> d(frames);
  for (int i = 0; i < frames; ++i) d[i] = static_cast<float>(i + 1) / scale;
  return AudioClip::FromSamples("index", std::move(d), 1, rate);
}

inline AudioClipPtr SineClip(double hz, int frames, int rate, float amplitude = 0.5f, double phase = 0,
                             const std::string& name = "sine") {
  std::vector<float> d(frames);
  for (int i = 0; i < frames; ++i) d[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * hz * i / rate + phase));
  return AudioClip::FromSamples(name, std::move(d), 1, rate);
}

// Index of the first frame in [from, to) whose left sample is not zero, or -1.
inline int64_t FirstSound(int64_t from, int64_t to) {
  for (int64_t i = from; i < to; ++i)
    if (HeadlessAudio::L(i) != 0.0f) return i;
  return -1;
}

// Sets an environment variable for the life of the object (SDL reads its driver choice there).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
};

// One past the last frame in [from, to) whose left sample is not zero, or `from`.
inline int64_t EndOfSound(int64_t from, int64_t to) {
  int64_t end = from;
  for (int64_t i = from; i < to; ++i)
    if (HeadlessAudio::L(i) != 0.0f) end = i + 1;
  return end;
}

}  // namespace mt::test
