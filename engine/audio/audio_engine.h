#pragma once
// The class-wide facade of the sound output, which the current service context owns: the mixer, the output (SDL2
// device, silent device or headless offline renderer), the output recording and the frame hook that keeps the game side
// of the mixer moving.
//
// Once a frame (an AfterFrame hook on the current engine) the settings of every AudioSource are
// handed to the mixer, finished voices and released clip data are collected (freed here, on the
// game thread), and, headless, exactly this frame's samples are rendered. The hook attaches to the
// engine that is current at Init, or to the current engine the first time a source plays after
// the previous engine is gone. The output is stopped when its context ends.
//
// Sdl: an SDL2 output device (float stereo, the requested rate and block size, as the device
// grants them; "Audio device: <rate> Hz, <frames> frames" is logged once). When none can be opened
// a warning is logged and a silent device renders on a timer thread instead, so the app runs on.
// Headless: no device; the offline renderer (offline_renderer.h) renders on the game thread and
// keeps the output in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"

namespace mt {

class AudioSource;
class OutputClock;

enum class AudioBackend { Sdl, Headless };

class AudioEngine {
 public:
  // Starts the output (a second Init shuts the first down). False only if nothing could start.
  // Small blocks keep a press close to its sound; a device that grants another size is used as it
  // is (and says so in the log).
  static bool Init(AudioBackend backend, int sampleRate = 48000, int bufferFrames = 128);
  static void Shutdown();
  static bool IsRunning();
  static AudioBackend Backend();
  // True while a real SDL device plays (false headless and on the silent device).
  static bool HasDevice();
  static int SampleRate();
  static int BufferFrames();
  // The mixer, or null when not running.
  static Mixer* GetMixer();

  // --- plays started by input events ---
  // A play made while an input event is being delivered (Time::DispatchedEventTime) starts a fixed
  // time after the event, on the output clock, rather than at the next block: the same delay for
  // every press however the event fell between frames and blocks. The options for such a play; the
  // default options (next block) headless, on no wall clock, outside an event, or before the
  // device has rendered. With MUSICTOY_LATENCY_LOG set, each such play is logged once its block
  // has been rendered: "Latency: event <wall> queued <wall> start <frame> rendered <wall> late
  // <0|1>" (seconds on Time's wall clock; the rendered time is that of the first sample).
  static PlayOptions EventPlayOptions();
  // The fixed delay from an event to its sound, seconds: one block at the pace the device is
  // measured to pull them (a command may just miss a callback and wait for the next) and a margin
  // for handling the event and for the clock's error (MUSICTOY_INPUT_LATENCY_MS, or
  // SetInputLatency, sets the whole delay instead).
  static double InputLatency();
  static void SetInputLatency(double seconds);
  static constexpr double kInputLatencyMargin = 0.0005;
  // The clock the device stamps its blocks on (null headless).
  static OutputClock* Clock();

  // --- headless output ---
  // Interleaved stereo of the frames rendered since the last clear (up to the limit).
  static const std::vector<float>& OfflineOutput();
  // Index of the first frame of OfflineOutput() in the count of all rendered frames.
  static int64_t OfflineOutputStart();
  static void ClearOfflineOutput();
  static void SetOfflineOutputLimit(double seconds);  // default 120 s
  // Frames rendered since Init (headless).
  static int64_t SamplesRendered();
  // Renders `frames` frames now, outside the frame loop (headless).
  static void RenderOffline(int64_t frames);

  // --- recording the output mix (both backends): 16-bit stereo WAV ---
  static bool RecordOutput(const std::string& path);
  static void StopRecordOutput();
  static bool IsRecordingOutput();

  // Once a frame (the hook calls it): settings to the mixer, collection, headless rendering up to
  // the engine's real clock.
  static void Service();
  // Hooks the frame service onto the current engine unless it is on a live engine already.
  static void EnsureAttached();

 private:
  friend class AudioSource;
  static void Register(AudioSource* source);
  static void Unregister(AudioSource* source);
};

}  // namespace mt
