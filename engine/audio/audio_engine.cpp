/*
 * Keeps one sound output per service context and connects it to the game loop. Init builds the
 * mixer and recorder at the rate the output grants, then either starts a device that pulls blocks
 * on its own thread or sets up the offline renderer for the headless backend. Service then runs
 * from the frame hook: it syncs the registered sources, collects, and renders or drains the
 * recorder. Plays made during an input event get a start frame from the output clock, and each can
 * leave a probe that Service later logs. All calls share the State returned by S(), which Stopped
 * takes apart in a fixed order.
 */
#include "engine/audio/audio_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/frame_hook.h"
#include "engine/audio/mixer.h"
#include "engine/audio/offline_renderer.h"
#include "engine/audio/output_clock.h"
#include "engine/audio/output_recorder.h"
#include "engine/audio/resources.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/core/time.h"

namespace mt {
namespace {

// Seconds of output the device-thread recording ring holds between two frames of the game.
constexpr double kRecordRingSeconds = 4.0;

// One play timed from an input event, kept until ReportLatency logs or drops it. Both times are on
// the wall clock in seconds; startFrame counts output frames.
struct LatencyProbe {
  double eventWall;
  double queuedWall;
  int64_t startFrame;
};

// A negative value: one block and the margin.
double LatencyFromEnvironment() {
  // The value is in milliseconds: "12.5" gives 0.0125 s. Text that isn't a number reads as 0
  // through atof, so it asks for no delay rather than the default; 1000 and above, or a negative
  // value, falls back to -1.
  const char* ms = std::getenv("MUSICTOY_INPUT_LATENCY_MS");
  if (!ms || !*ms) return -1;
  const double v = std::atof(ms);
  return std::isfinite(v) && v >= 0 && v < 1000 ? v / 1000 : -1;
}

struct State;
void Stopped(State& s);

// The run's sound output, in the current service context; stopped when the context ends.
struct State : ServiceContext::State {
  ~State() override {
    if (running) Stopped(*this);
  }

  // Negative means InputLatency works the delay out from the block size. Stopped leaves it alone,
  // so a value set by the game outlives a restart of the output.
  double inputLatency = LatencyFromEnvironment();
  bool logLatency = std::getenv("MUSICTOY_LATENCY_LOG") != nullptr;
  std::vector<LatencyProbe> probes;
  bool running = false;
  AudioBackend backend = AudioBackend::Headless;
  int sampleRate = 48000;
  int bufferFrames = 256;
  bool listenerPaused = false;
  float listenerVolume = 1;
  double offlineLimitSeconds = 120;
  // Not owned. A source adds itself when it gets a mixer slot and removes itself when it releases
  // a live one.
  std::vector<AudioSource*> sources;
  // Stays empty; OfflineOutput can return a reference to it when there is no offline renderer.
  std::vector<float> noOutput;
  // Declared so that the device (and its thread) goes before the mixer it pulls from.
  std::unique_ptr<Mixer> mixer;
  std::unique_ptr<OutputRecorder> recorder;
  std::unique_ptr<OfflineRenderer> offline;
  std::unique_ptr<OutputClock> clock;
  std::unique_ptr<AudioDevice> device;
  bool realDevice = false;
  FrameHookHandle hook;
};

State& S() { return ServiceContext::Get<State>(); }

// The order matters: the hook goes first so no Service call meets a half-dismantled state, and the
// device stops before the recorder, clock and mixer its thread uses. The offline renderer was
// built on references to the mixer and recorder, so it goes before both. Clearing the sources is
// enough, as each registers again when it next creates a slot.
void Stopped(State& s) {
  s.hook.Remove();
  if (s.device) s.device->Stop();
  if (s.recorder) s.recorder->Close();
  s.device.reset();
  s.clock.reset();
  s.probes.clear();
  s.offline.reset();
  s.recorder.reset();
  s.mixer.reset();
  s.sources.clear();
  s.running = false;
  s.realDevice = false;
}

}  // namespace

bool AudioEngine::Init(AudioBackend backend, int sampleRate, int bufferFrames) {
  State& s = S();
  if (s.running) Shutdown();
  sampleRate = sampleRate > 0 ? sampleRate : 48000;
  // A request for 0 frames becomes 16, and one for 10000 becomes 8192.
  bufferFrames = std::clamp(bufferFrames, 16, 8192);
  s.backend = backend;

  if (backend == AudioBackend::Sdl) {
    std::string error;
    s.device = OpenSdlAudioDevice(sampleRate, bufferFrames, &error);
    if (s.device) {
      s.realDevice = true;
      Log::Info("Audio device: " + std::to_string(s.device->SampleRate()) + " Hz, " +
                std::to_string(s.device->BufferFrames()) + " frames");
      if (s.device->BufferFrames() != bufferFrames)
        Log::Info("The audio device gives blocks of " + std::to_string(s.device->BufferFrames()) +
                  " frames rather than the " + std::to_string(bufferFrames) + " asked for");
    } else {
      Log::Warning("Audio device couldn't be opened (" + error + "); playing silently");
      s.device = MakeSilentAudioDevice(sampleRate, bufferFrames);
    }
    // The device may grant other values than those asked for, so they replace the request before
    // the mixer, recorder and clock are built on them.
    sampleRate = s.device->SampleRate();
    bufferFrames = s.device->BufferFrames();
  }
  s.sampleRate = sampleRate;
  s.bufferFrames = bufferFrames;
  Resources::SetOutputRate(sampleRate);
  s.mixer = std::make_unique<Mixer>(sampleRate);
  s.recorder = std::make_unique<OutputRecorder>(sampleRate, kRecordRingSeconds);
  if (backend == AudioBackend::Headless) {
    s.offline = std::make_unique<OfflineRenderer>(*s.mixer, *s.recorder);
    // The limit is kept in seconds and converted at the current rate: 120 s at 48000 Hz is
    // 5,760,000 frames.
    s.offline->SetOutputLimit(static_cast<int64_t>(s.offlineLimitSeconds * sampleRate));
  }
  // Pause and volume may have been set while nothing was running, so the new mixer gets them
  // before the device pulls its first block.
  s.mixer->SetListener(s.listenerPaused, s.listenerVolume);
  s.running = true;
  if (s.device) {
    s.clock = std::make_unique<OutputClock>(sampleRate);
    s.device->Start(s.mixer.get(), s.recorder.get(), s.clock.get());
  }
  // Must follow running = true, since EnsureAttached does nothing while the engine is stopped.
  EnsureAttached();
  return true;
}

void AudioEngine::Shutdown() {
  State& s = S();
  if (!s.running) return;
  Stopped(s);
  // A second Init passes through here too, so pause and volume from the earlier run don't carry
  // over. Values set while stopped do, because of the early return above.
  s.listenerPaused = false;
  s.listenerVolume = 1;
}

bool AudioEngine::IsRunning() { return S().running; }
AudioBackend AudioEngine::Backend() { return S().backend; }
bool AudioEngine::HasDevice() { return S().running && S().realDevice; }
int AudioEngine::SampleRate() { return S().sampleRate; }
int AudioEngine::BufferFrames() { return S().bufferFrames; }
Mixer* AudioEngine::GetMixer() { return S().running ? S().mixer.get() : nullptr; }

double AudioEngine::InputLatency() {
  const State& s = S();
  if (s.inputLatency >= 0) return s.inputLatency;
  // Uses the measured pace once the clock has a fit, the nominal rate before that. 128 frames at
  // 48000 Hz take 2.67 ms, which with the 0.5 ms margin gives about 3.17 ms.
  const double rate = s.clock && s.clock->HasFit() ? s.clock->Rate() : s.sampleRate;
  return static_cast<double>(s.bufferFrames) / rate + kInputLatencyMargin;
}
// A negative or NaN argument becomes 0, so after this call the delay is no longer derived from the
// block size.
void AudioEngine::SetInputLatency(double seconds) { S().inputLatency = std::max(0.0, seconds); }
OutputClock* AudioEngine::Clock() { return S().clock.get(); }

PlayOptions AudioEngine::EventPlayOptions() {
  State& s = S();
  const double event = Time::DispatchedEventTime();
  if (!s.running || !s.clock || std::isnan(event) || !Time::HasWallClock()) return {};
  s.clock->Update();
  if (!s.clock->HasFit()) return {};
  const double eventWall = Time::WallAtRealtime(event);
  PlayOptions o;
  o.startFrame = s.clock->FrameAt(eventWall + InputLatency());
  // The cap bounds the list if probes are queued faster than ReportLatency removes them.
  if (s.logLatency && s.probes.size() < 4096) s.probes.push_back({eventWall, Time::WallNow(), o.startFrame});
  return o;
}

namespace {

// Logs every probe whose first sample has been rendered.
void ReportLatency(State& s) {
  const OutputClock& clock = *s.clock;
  const double now = Time::WallNow();
  // Returning true removes the probe; false keeps it for a later frame, when its block may have
  // been stamped.
  std::erase_if(s.probes, [&](const LatencyProbe& p) {
    if (now - p.queuedWall > 0.5) return true;  // its blocks are no longer kept: never reported
    const BlockStamp* applied = clock.FirstBlockFrom(p.queuedWall);
    if (!applied) return false;
    // The first block after queuing is the earliest that can carry the play. If it starts at 480
    // and the play wanted 400, the play is late and counts from 480.
    const bool late = applied->frame > p.startFrame;
    const BlockStamp* holder = late ? applied : clock.BlockHolding(p.startFrame);
    if (!holder) return false;
    const int64_t first = late ? applied->frame : p.startFrame;
    // Frame 500 in a block that starts at 480 with wall time 10.0 is rendered at 10.0 + 20/48000,
    // about 10.000417.
    const double rendered = holder->wall + static_cast<double>(first - holder->frame) / s.sampleRate;
    char line[160];
    std::snprintf(line, sizeof line, "Latency: event %.6f queued %.6f start %lld rendered %.6f late %d", p.eventWall,
                  p.queuedWall, static_cast<long long>(p.startFrame), rendered, late ? 1 : 0);
    Log::Info(line);
    return true;
  });
}

}  // namespace

const std::vector<float>& AudioEngine::OfflineOutput() {
  State& s = S();
  return s.offline ? s.offline->Output() : s.noOutput;
}

int64_t AudioEngine::OfflineOutputStart() { return S().offline ? S().offline->OutputStart() : 0; }

void AudioEngine::ClearOfflineOutput() {
  if (S().offline) S().offline->ClearOutput();
}

void AudioEngine::SetOfflineOutputLimit(double seconds) {
  State& s = S();
  s.offlineLimitSeconds = std::max(0.0, seconds);
  if (s.offline) s.offline->SetOutputLimit(static_cast<int64_t>(s.offlineLimitSeconds * s.sampleRate));
}

int64_t AudioEngine::SamplesRendered() { return S().offline ? S().offline->Rendered() : 0; }

void AudioEngine::RenderOffline(int64_t frames) {
  State& s = S();
  if (!s.running || !s.offline) return;
  // Same order as Service: fields changed since the last frame reach the mixer before these frames
  // are rendered.
  for (AudioSource* src : s.sources) src->Sync();
  s.mixer->Collect();
  s.offline->RenderNow(frames);
  s.mixer->Collect();
}

bool AudioEngine::RecordOutput(const std::string& path) {
  State& s = S();
  if (!s.running) {
    Log::Warning("Couldn't record the output to '" + path + "': the audio engine is not running");
    return false;
  }
  // Service drains the recorder while a device plays, so the hook has to be on a live engine for
  // the recording to keep up.
  EnsureAttached();
  return s.recorder->Open(path);
}

void AudioEngine::StopRecordOutput() {
  if (S().recorder) S().recorder->Close();
}

bool AudioEngine::IsRecordingOutput() { return S().recorder && S().recorder->IsOpen(); }

void AudioEngine::Service() {
  State& s = S();
  if (!s.running) return;
  for (AudioSource* src : s.sources) src->Sync();
  s.mixer->Collect();
  if (s.offline) {
    s.offline->RenderTo(Time::RealtimeSinceStartup());
    s.mixer->Collect();
  } else {
    // Has to run often enough to empty the ring the device thread fills, which holds
    // kRecordRingSeconds of output.
    s.recorder->Drain();
  }
  if (s.clock) {
    s.clock->Update();
    if (!s.probes.empty()) ReportLatency(s);
  }
}

void AudioEngine::EnsureAttached() {
  State& s = S();
  if (!s.running || s.hook.Attached()) return;
  Engine* engine = Engine::Current();
  if (!engine) return;
  s.hook.Attach(engine, FramePhase::AfterFrame, [] { AudioEngine::Service(); });
  // Gives the renderer the present time on the same clock Service passes to RenderTo, as the hook
  // may attach long after Init or to a different engine.
  if (s.offline) s.offline->Rebase(Time::RealtimeSinceStartup());
}

void AudioEngine::Register(AudioSource* source) {
  auto& v = S().sources;
  // A source listed twice would be synced twice a frame, so a repeat is ignored.
  if (std::find(v.begin(), v.end(), source) == v.end()) v.push_back(source);
}

void AudioEngine::Unregister(AudioSource* source) {
  auto& v = S().sources;
  v.erase(std::remove(v.begin(), v.end(), source), v.end());
}

// ---------------------------------------------------------------- listener

void AudioListener::SetPause(bool paused) {
  State& s = S();
  s.listenerPaused = paused;
  if (s.running) s.mixer->SetListener(s.listenerPaused, s.listenerVolume);
}

bool AudioListener::IsPaused() { return S().listenerPaused; }

void AudioListener::SetVolume(float volume) {
  State& s = S();
  // std::clamp would pass NaN through, so NaN is turned into silence first.
  s.listenerVolume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
  if (s.running) s.mixer->SetListener(s.listenerPaused, s.listenerVolume);
}

float AudioListener::Volume() { return S().listenerVolume; }

}  // namespace mt
