#include "engine/audio/microphone.h"

#include <SDL.h>
#include <sndfile.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "engine/audio/audio_engine.h"
#include "engine/audio/frame_hook.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace mt {

// The microphone's way to make a clip over a capture buffer and to mark it while it fills.
struct ClipCaptureAccess {
  static AudioClipPtr Make(std::shared_ptr<ClipBuffer> buffer) {
    return std::make_shared<AudioClip>(AudioClip::Key{}, "Microphone", std::move(buffer), false, false);
  }
  static void SetCapturing(AudioClip& clip, bool on) { clip.capturing_ = on; }
};

namespace {

constexpr int kMaxLengthSec = 3600;
constexpr int kMaxFrequency = 192000;
// The longest stretch of a `--mic` file that is kept: ten minutes, far past any recording, and
// no more than 128 MiB of decoded sound, whatever sample rate the header claims.
constexpr int kMaxScriptSeconds = 600;
constexpr int64_t kMaxScriptSamples = (int64_t{128} << 20) / static_cast<int64_t>(sizeof(float));

struct Script {
  bool present = false;
  std::vector<float> mono;
  int rate = 44100;
};

// One running capture. `Write` is called by exactly one thread: SDL's capture thread, or the
// game thread for the scripted device.
struct Capture {
  std::string device;
  AudioClipPtr clip;
  std::shared_ptr<ClipBuffer> buffer;
  bool loop = false;
  int frequency = 44100;
  int64_t frames = 0;
  // Ever growing, so a looping capture takes it modulo the length to find its place; validFrames
  // stops at the length instead.
  std::atomic<int64_t> written{0};  // frames written since the start, never wrapped
  // Set only without loop. The capture stays in the map afterwards, so its clip can still be
  // fetched until End.
  std::atomic<bool> full{false};

  // scripted
  FrameHookHandle hook;
  double startTime = 0;
  int64_t delivered = 0;
  std::vector<float> scratch;

  // SDL
  SDL_AudioDeviceID sdlDevice = 0;

  // A capture still open at exit must not be written into while it is torn down.
  ~Capture() {
    if (sdlDevice) SDL_CloseAudioDevice(sdlDevice);
  }

  // Copies in runs that stop at the buffer's end. With loop, 44100 frames, 44000 written and 300
  // coming in, the first run fills 44000 to 44099, the second 0 to 199, and written becomes 44300.
  // Without loop the last 200 are dropped and full is set.
  void Write(const float* in, int64_t count) {
    // Relaxed is enough here, as this thread is the only one that stores the value.
    int64_t w = written.load(std::memory_order_relaxed);
    float* data = buffer->data.data();
    while (count > 0) {
      if (!loop && w >= frames) break;
      const int64_t pos = w % frames;
      int64_t run = std::min(count, frames - pos);
      std::memcpy(data + pos, in, sizeof(float) * static_cast<size_t>(run));
      w += run;
      in += run;
      count -= run;
      // Stored after the copy, with release, so a reader that acquires the count also sees the
      // samples below it.
      buffer->validFrames.store(std::min(w, frames), std::memory_order_release);
    }
    written.store(w, std::memory_order_release);
    if (!loop && w >= frames) full.store(true, std::memory_order_release);
  }
};

struct MicState {
  Script script;
  Microphone::Refusal scriptedRefusal = Microphone::Refusal::None;
  std::map<std::string, std::unique_ptr<Capture>> captures;
};

MicState& M() {
  static MicState state;
  return state;
}

// A scripted source hides the real devices, even when the audio engine runs on SDL.
bool UseSdl() { return !M().script.present && AudioEngine::IsRunning() && AudioEngine::Backend() == AudioBackend::Sdl; }

std::vector<std::string> SdlDevices() {
  std::vector<std::string> names;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
  const int n = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < n; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
  // SDL counts initialisations, so this pairs with the one above and leaves a running capture's
  // own intact. The names were copied first, because SDL owns the strings it returns.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

void SdlCaptureCallback(void* userdata, Uint8* stream, int len) {
  auto* c = static_cast<Capture*>(userdata);
  // SDL gives the length in bytes; one mono float is one frame, so 4096 bytes are 1024 frames.
  c->Write(reinterpret_cast<const float*>(stream), len / static_cast<int>(sizeof(float)));
}

// The scripted sound at capture frame i, at the capture's frequency.
float ScriptSample(const Script& s, int64_t i, int frequency) {
  if (s.mono.empty()) return 0;
  if (s.rate == frequency) return i < static_cast<int64_t>(s.mono.size()) ? s.mono[static_cast<size_t>(i)] : 0.0f;
  // Linear interpolation between neighbours: a 22050 Hz script captured at 44100 Hz has t = 1.5 at
  // frame 3, halfway between samples 1 and 2. Past the end the script reads as silence.
  const double t = static_cast<double>(i) * s.rate / frequency;
  const int64_t k = static_cast<int64_t>(t);
  const double f = t - k;
  const int64_t n = static_cast<int64_t>(s.mono.size());
  const float a = k < n ? s.mono[static_cast<size_t>(k)] : 0.0f;
  const float b = k + 1 < n ? s.mono[static_cast<size_t>(k + 1)] : 0.0f;
  return static_cast<float>(a + (b - a) * f);
}

void AdvanceScripted(Capture* c) {
  if (c->full.load()) return;  // a finished capture hears nothing more
  const double elapsed = std::max(0.0, Time::RealtimeSinceStartup() - c->startTime);
  // The target comes from the whole time since the start, not from the last frame's length, so
  // rounding never adds up. At 44100 Hz, 0.5 s in with 21315 frames delivered, 22050 - 21315 = 735
  // are due.
  const int64_t target = std::llround(elapsed * c->frequency);
  int64_t n = target - c->delivered;
  if (n <= 0) return;
  c->scratch.resize(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i)
    c->scratch[static_cast<size_t>(i)] = ScriptSample(M().script, c->delivered + i, c->frequency);
  c->delivered = target;
  // May hand over more than is left; Write cuts the excess or wraps it.
  c->Write(c->scratch.data(), n);
}

// The producer has to be stopped first: a later Write would lower validFrames again, or use a
// Capture that is already freed.
void Close(Capture& c) {
  c.hook.Remove();
  if (c.sdlDevice) {
    SDL_CloseAudioDevice(c.sdlDevice);  // waits for a callback in progress
    c.sdlDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // The whole clip becomes readable; what was never recorded is the silence MakeCapture filled in.
  c.buffer->validFrames.store(c.frames, std::memory_order_release);
  ClipCaptureAccess::SetCapturing(*c.clip, false);
}

// "" means the default device: the first one listed.
std::string Resolve(const std::string& device) {
  if (!device.empty()) return device;
  std::vector<std::string> all = Microphone::Devices();
  return all.empty() ? std::string() : all.front();
}

Capture* Find(const std::string& device) {
  auto it = M().captures.find(Resolve(device));
  return it == M().captures.end() ? nullptr : it->second.get();
}

// The device a recording asked of `devices` goes to, if it exists and the length and frequency
// are in range; none (with a warning) otherwise.
std::optional<std::string> CheckedDevice(const std::vector<std::string>& devices, const std::string& device,
                                         int lengthSec, int frequency) {
  // This check comes before front() is taken below, which needs a non-empty list.
  if (devices.empty()) {
    Log::Warning("Microphone: there is no recording device");
    return std::nullopt;
  }
  const std::string name = device.empty() ? devices.front() : device;
  if (std::find(devices.begin(), devices.end(), name) == devices.end()) {
    Log::Warning("Microphone: there is no recording device named '" + name + "'");
    return std::nullopt;
  }
  if (lengthSec < 1 || lengthSec > kMaxLengthSec || frequency < 1 || frequency > kMaxFrequency) {
    Log::Warning("Microphone: a recording needs a length of 1 to 3600 seconds and a frequency of 1 to 192000 Hz");
    return std::nullopt;
  }
  return name;
}

// A capture of `name` into a silent clip of its full length, marked as capturing.
std::unique_ptr<Capture> MakeCapture(const std::string& name, bool loop, int lengthSec, int frequency) {
  auto c = std::make_unique<Capture>();
  c->device = name;
  c->loop = loop;
  c->frequency = frequency;
  c->frames = static_cast<int64_t>(lengthSec) * frequency;
  c->buffer = std::make_shared<ClipBuffer>();
  c->buffer->channels = 1;
  c->buffer->frequency = frequency;
  c->buffer->frames = c->frames;
  c->buffer->data.assign(static_cast<size_t>(c->frames), 0.0f);
  c->buffer->validFrames.store(0);
  c->clip = ClipCaptureAccess::Make(c->buffer);
  ClipCaptureAccess::SetCapturing(*c->clip, true);
  return c;
}

#ifdef __EMSCRIPTEN__
// SDL asks the browser for the microphone (getUserMedia) once the capture is open and says
// nothing when that is refused; the page's own wrapper of the question keeps the answer's
// error name for LatestRefusal. Each capture asks anew, so its answer starts empty.
void WatchBrowserAnswer() {
  // JavaScript, which the formatter would break.
  // clang-format off
  EM_ASM({
    if (!Module.microphoneAnswer) {
      Module.microphoneAnswer = {refusal : ""};
      const devices = navigator.mediaDevices;
      if (devices && devices.getUserMedia) {
        const ask = devices.getUserMedia.bind(devices);
        devices.getUserMedia = (what) => ask(what).then(
            (stream) => {
              Module.microphoneAnswer.refusal = "";
              return stream;
            },
            (error) => {
              Module.microphoneAnswer.refusal = (error && error.name) || "Error";
              throw error;
            });
      }
    }
    Module.microphoneAnswer.refusal = "";
  });
  // clang-format on
}
#endif

// Opens and starts the SDL capture device of `c`; false (with a warning) when it cannot.
bool OpenSdlCapture(Capture& c) {
#ifdef __EMSCRIPTEN__
  WatchBrowserAnswer();
#endif
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log::Warning("Microphone '" + c.device + "' couldn't be opened: " + SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = c.frequency;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = &SdlCaptureCallback;
  want.userdata = &c;
  SDL_AudioSpec have{};
  c.sdlDevice = SDL_OpenAudioDevice(c.device.c_str(), 1, &want, &have, 0);
  if (c.sdlDevice == 0) {
    Log::Warning("Microphone '" + c.device + "' couldn't be opened: " + SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(c.sdlDevice, 0);
  return true;
}

}  // namespace

std::vector<std::string> Microphone::Devices() {
  if (M().script.present) return {kScriptedDeviceName};
  if (UseSdl()) return SdlDevices();
  return {};
}

AudioClipPtr Microphone::Start(const std::string& device, bool loop, int lengthSec, int frequency) {
  const std::optional<std::string> name = CheckedDevice(Devices(), device, lengthSec, frequency);
  if (!name) return nullptr;
  // A recording already running on this device ends first, and stays ended if the new one then
  // fails to open.
  End(*name);

  std::unique_ptr<Capture> c = MakeCapture(*name, loop, lengthSec, frequency);
  if (M().script.present) {
    c->startTime = Time::RealtimeSinceStartup();
    Capture* raw = c.get();
    // The hook lives in the Capture it points to and is removed with it, so the raw pointer cannot
    // outlive its target.
    c->hook.Attach(Engine::Current(), FramePhase::AfterFrame, [raw] { AdvanceScripted(raw); });
  } else if (!OpenSdlCapture(*c)) {
    return nullptr;
  }
  AudioClipPtr clip = c->clip;
  M().captures[*name] = std::move(c);
  return clip;
}

void Microphone::End(const std::string& device) {
  auto it = M().captures.find(Resolve(device));
  if (it == M().captures.end()) return;
  Close(*it->second);
  M().captures.erase(it);
}

bool Microphone::IsRecording(const std::string& device) {
  Capture* c = Find(device);
  // False for an unknown device and for a non-looping capture that has filled up.
  return c && !c->full.load(std::memory_order_acquire);
}

// The frame the next sample goes to. A loop of 44100 frames with 44300 written is at 200; a
// finished or unknown capture gives 0.
int Microphone::GetPosition(const std::string& device) {
  Capture* c = Find(device);
  if (!c || c->full.load(std::memory_order_acquire)) return 0;
  const int64_t w = c->written.load(std::memory_order_acquire);
  return static_cast<int>(c->loop ? w % c->frames : w);
}

AudioClipPtr Microphone::GetClip(const std::string& device) {
  Capture* c = Find(device);
  return c ? c->clip : nullptr;
}

namespace {

// Seconds in a short form for the log: "3.355", "600".
std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", s);
  return text;
}

// Appends the file's sound mixed down to mono, at most `limit` samples, block by block: the
// header's frame count may be absurd, only the decoded frames count. True when more was left.
bool ReadMono(SNDFILE* f, const SF_INFO& info, int64_t limit, std::vector<float>& mono) {
  constexpr sf_count_t kBlockFrames = 4096;
  std::vector<float> block(SampleCount(kBlockFrames, info.channels));
  for (sf_count_t got;
       static_cast<int64_t>(mono.size()) < limit && (got = sf_readf_float(f, block.data(), kBlockFrames)) > 0;) {
    got = std::min<sf_count_t>(got, limit - static_cast<int64_t>(mono.size()));
    // Grown in steps that never pass the limit, so a long file costs the limit, not twice it.
    if (mono.capacity() < mono.size() + static_cast<size_t>(got))
      mono.reserve(static_cast<size_t>(
          std::min<int64_t>(limit, std::max<int64_t>(2 * static_cast<int64_t>(mono.capacity()), 1 << 16))));
    for (sf_count_t i = 0; i < got; ++i) {
      float sum = 0;
      const float* frame = block.data() + SampleCount(i, info.channels);
      for (int ch = 0; ch < info.channels; ++ch) sum += frame[ch];
      const float v = sum / static_cast<float>(info.channels);
      mono.push_back(std::isfinite(v) ? v : 0.0f);
    }
  }
  return static_cast<int64_t>(mono.size()) >= limit && sf_readf_float(f, block.data(), 1) > 0;
}

// The scripted microphone's sound from `path`; silence, with a warning, when it cannot be read.
Script ReadScript(const std::string& path) {
  Script s;
  s.present = true;
  if (path.empty()) return s;
  // A named pipe or a device would block the open, or never end.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    const bool exists = std::filesystem::exists(path, ec);
    Log::Warning("Microphone: couldn't read '" + path + "'" + (exists ? " (it is not a regular file)" : "") +
                 "; the scripted microphone hears silence");
    return s;
  }
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f || info.channels < 1 || info.frames <= 0 || info.samplerate < 1) {
    Log::Warning("Microphone: couldn't read '" + path + "'; the scripted microphone hears silence");
    if (f) sf_close(f);
    return s;
  }
  const int64_t bySeconds = static_cast<int64_t>(kMaxScriptSeconds) * info.samplerate;
  const int64_t limit = std::min(bySeconds, kMaxScriptSamples);
  try {
    if (ReadMono(f, info, limit, s.mono)) {
      if (limit == bySeconds)
        Log::Warning("Microphone: '" + path + "' is longer than " + std::to_string(kMaxScriptSeconds) +
                     " seconds; the scripted microphone hears its first " + std::to_string(kMaxScriptSeconds) +
                     " seconds");
      else
        Log::Warning("Microphone: '" + path + "' holds more than " + std::to_string(kMaxScriptSamples * 4 >> 20) +
                     " MiB of sound once decoded at its sample rate of " + std::to_string(info.samplerate) +
                     " Hz; the scripted microphone hears its first " +
                     Seconds(static_cast<double>(limit) / info.samplerate) + " seconds");
    }
  } catch (const std::bad_alloc&) {
    s.mono.clear();
    s.mono.shrink_to_fit();
    Log::Warning("Microphone: not enough memory to read '" + path + "'; the scripted microphone hears silence");
  }
  s.rate = info.samplerate;
  sf_close(f);
  return s;
}

}  // namespace

void Microphone::SetScriptedSource(const std::string& path) {
  for (auto& [name, c] : M().captures) Close(*c);
  M().captures.clear();
  M().script = ReadScript(path);
}

void Microphone::RemoveScriptedSource() {
  for (auto& [name, c] : M().captures) Close(*c);
  M().captures.clear();
  M().script = Script{};
  M().scriptedRefusal = Refusal::None;
}

bool Microphone::HasScriptedSource() { return M().script.present; }

void Microphone::SetScriptedRefusal(Refusal refusal) { M().scriptedRefusal = refusal; }

Microphone::Refusal Microphone::LatestRefusal() {
  if (M().script.present) return M().scriptedRefusal;
#ifdef __EMSCRIPTEN__
  // JavaScript, which the formatter would break.
  // clang-format off
  const int answer = EM_ASM_INT({
    const refusal = Module.microphoneAnswer ? Module.microphoneAnswer.refusal : "";
    if (refusal == "") return 0;
    if (refusal == "NotAllowedError" || refusal == "SecurityError") return 1;
    if (refusal == "NotFoundError" || refusal == "OverconstrainedError") return 2;
    return 3;
  });
  // clang-format on
  return answer == 1 ? Refusal::Denied : answer == 2 ? Refusal::Missing : answer == 3 ? Refusal::Failed : Refusal::None;
#else
  return Refusal::None;
#endif
}

}  // namespace mt
