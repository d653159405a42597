#pragma once
// Output devices that pull the mix on a thread of their own: the SDL2 audio device, and the silent
// device used when no sound card can be opened (it renders on a timer thread and discards the
// sound, so the command queue keeps moving and the output can still be recorded).
#include <memory>
#include <string>
#include <vector>

namespace mt {

class Mixer;
class OutputRecorder;
class OutputClock;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  int SampleRate() const { return sampleRate_; }
  int BufferFrames() const { return bufferFrames_; }
  // Starts pulling blocks from `mixer`; every block also goes to `recorder`, and its start is
  // stamped on `clock` (Time's wall clock, when one is installed).
  virtual void Start(Mixer* mixer, OutputRecorder* recorder, OutputClock* clock) = 0;
  // Stops pulling; no callback runs after it returns.
  virtual void Stop() = 0;

 protected:
  int sampleRate_ = 48000;
  int bufferFrames_ = 256;
};

// Null with `error` set when SDL has no output device to open. `name` empty: the system's default;
// `fixedRate`: SDL converts to `sampleRate` rather than offering the card's own.
std::unique_ptr<AudioDevice> OpenSdlAudioDevice(const std::string& name, int sampleRate, int bufferFrames,
                                                bool fixedRate, std::string* error);
// The names of SDL's playback devices (empty when its audio cannot start).
std::vector<std::string> ListSdlAudioDevices();
std::unique_ptr<AudioDevice> MakeSilentAudioDevice(int sampleRate, int bufferFrames);
#ifdef __EMSCRIPTEN__
// The page's AudioWorklet output at the AudioContext's own rate, in blocks of 128 frames mixed on a
// thread of its own; null with `why` set where the browser has no AudioWorklet or the page chose
// SDL's output (MUSICTOY_WEB_OUTPUT=sdl). OpenSdlAudioDevice tries it first in a browser.
std::unique_ptr<AudioDevice> OpenWorkletAudioDevice(std::string* why);
#endif

}  // namespace mt
