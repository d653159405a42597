#include <SDL.h>

#include <cstring>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_thread.h"
#include "engine/audio/mixer.h"
#include "engine/audio/output_clock.h"
#include "engine/audio/output_recorder.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace mt {
namespace {

class SdlAudioDevice : public AudioDevice {
 public:
  ~SdlAudioDevice() override {
    Stop();
    if (device_) SDL_CloseAudioDevice(device_);
    if (inited_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(const std::string& name, int sampleRate, int bufferFrames, bool fixedRate, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      *error = SDL_GetError();
      return false;
    }
    inited_ = true;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
#ifdef __EMSCRIPTEN__
    // The browser's script processor takes blocks of a power of two from 256 frames and calls us
    // on the page's thread, between frames: a block must outlast a frame's work.
    Uint16 block = 1024;
    while (block < want.samples && block < 16384) block = static_cast<Uint16>(block * 2);
    want.samples = block;
#endif
    want.callback = &SdlAudioDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Float stereo always (SDL converts if the hardware differs); rate and block size as offered.
    const int allowed =
        fixedRate ? SDL_AUDIO_ALLOW_SAMPLES_CHANGE : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE;
    device_ = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), 0, &want, &have, allowed);
    if (device_ == 0) {
      *error = SDL_GetError();
      return false;
    }
    sampleRate_ = have.freq;
    bufferFrames_ = have.samples;
    return true;
  }

  void Start(Mixer* mixer, OutputRecorder* recorder, OutputClock* clock) override {
    SDL_LockAudioDevice(device_);
    mixer_ = mixer;
    recorder_ = recorder;
    clock_ = clock;
    SDL_UnlockAudioDevice(device_);
    SDL_PauseAudioDevice(device_, 0);
  }

  void Stop() override {
    if (!device_) return;
    SDL_PauseAudioDevice(device_, 1);
    // Waits for a callback in progress to finish.
    SDL_LockAudioDevice(device_);
    mixer_ = nullptr;
    recorder_ = nullptr;
    clock_ = nullptr;
    SDL_UnlockAudioDevice(device_);
  }

 private:
  static void Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlAudioDevice*>(userdata);
    auto* out = reinterpret_cast<float*>(stream);
    const int frames = len / static_cast<int>(2 * sizeof(float));
    if (!self->raised_) {  // SDL leaves its audio thread at normal priority
      RaiseToAudioPriority(pthread_self());
      self->raised_ = true;
    }
    if (!self->mixer_) {
      SDL_memset(stream, 0, static_cast<size_t>(len));
      return;
    }
    const int64_t first = self->mixer_->RenderedFrames();
    if (self->clock_) self->clock_->Stamp(Time::WallNow(), first, frames);
    self->mixer_->Render(out, frames);
    if (self->recorder_) self->recorder_->PushFromAudio(out, frames, first);
  }

  SDL_AudioDeviceID device_ = 0;
  bool inited_ = false;
  bool raised_ = false;  // audio thread only
  Mixer* mixer_ = nullptr;
  OutputRecorder* recorder_ = nullptr;
  OutputClock* clock_ = nullptr;
};

}  // namespace

std::vector<std::string> ListSdlAudioDevices() {
  std::vector<std::string> names;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
  for (int i = 0, n = SDL_GetNumAudioDevices(0); i < n; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

std::unique_ptr<AudioDevice> OpenSdlAudioDevice(const std::string& name, int sampleRate, int bufferFrames,
                                                bool fixedRate, std::string* error) {
#ifdef __EMSCRIPTEN__
  // In a browser the AudioWorklet output comes first; SDL's script processor is what is left where
  // the browser has none.
  std::string why;
  if (auto worklet = OpenWorkletAudioDevice(&why)) {
    Log::Info("Sound output: the page's AudioWorklet");
    return worklet;
  }
  Log::Info("Sound output: SDL's script processor (" + why + ")");
#endif
  auto device = std::make_unique<SdlAudioDevice>();
  if (!device->Open(name, sampleRate, bufferFrames, fixedRate, error)) return nullptr;
  // SDL's dummy driver plays nothing and pulls a block per whole millisecond of its length (2 ms
  // for 128 frames at 48 kHz), so the mix would run about a quarter fast against the wall clock and
  // unevenly. The silent device pulls blocks at the stream's own pace instead.
  if (const char* driver = SDL_GetCurrentAudioDriver(); driver && std::strcmp(driver, "dummy") == 0) {
    const int rate = device->SampleRate();
    const int frames = device->BufferFrames();
    device.reset();
    Log::Info("SDL's dummy audio driver plays nothing; the silent output keeps the stream's pace");
    return MakeSilentAudioDevice(rate, frames);
  }
  return device;
}

}  // namespace mt
