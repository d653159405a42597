#pragma once
// A temporary Sounds folder of tiny clips made by the test, and a headless audio output.
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer.h"
#include "engine/audio/resources.h"

namespace musictoy {

namespace apptest {

// Writes a mono 16-bit WAV holding `value` in every sample.
inline void WriteConstantWav(const std::filesystem::path& path, float value, int frames, int rate = 48000) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  std::vector<float> data(static_cast<size_t>(frames), value);
  sf_writef_float(f, data.data(), frames);
  sf_close(f);
}

class SoundFolder {
 public:
  SoundFolder() {
    char tmpl[] = "/tmp/musictoy-sounds-XXXXXX";
    dir_ = mkdtemp(tmpl);
    mt::Resources::SetSoundsDir(dir_.string());
  }
  ~SoundFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Add(const std::string& name, float value, int frames) {
    WriteConstantWav(dir_ / (name + ".wav"), value, frames);
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// A clip that only carries a name, as callers hold them: the services play their own library clip.
inline mt::AudioClipPtr Key(const std::string& name) { return mt::AudioClip::Create(name, 1, 1, 48000); }

struct HeadlessAudio {
  HeadlessAudio() { mt::AudioEngine::Init(mt::AudioBackend::Headless, 48000, 256); }
  ~HeadlessAudio() { mt::AudioEngine::Shutdown(); }
  // Left channel of the voices' sum at mix frame `i`, counted from the start of the run: read
  // where the master bus plays it (its look-ahead later) with its -6 dB headroom undone.
  static float Left(int64_t i) {
    const auto& out = mt::AudioEngine::OfflineOutput();
    const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
    int64_t k = i + (mixer ? mixer->LatencyFrames() : 0) - mt::AudioEngine::OfflineOutputStart();
    return (k >= 0 && 2 * k < static_cast<int64_t>(out.size())) ? out[2 * k] / mt::Mixer::kHeadroom : 0.0f;
  }
};

}  // namespace apptest

}  // namespace musictoy
