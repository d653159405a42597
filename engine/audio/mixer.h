#pragma once
// The mixer: every playing voice and one-shot summed into interleaved stereo float at the output
// rate.
//
// Two threads use it. The game thread (the only producer) calls the game-side operations, which
// push commands into a preallocated lock-free ring; the audio thread (the only consumer: the SDL
// callback, the silent device's timer thread, or the offline renderer) calls Render, which applies
// the commands and mixes. Render takes no lock, allocates nothing, does no I/O and logs nothing.
// State flows back through atomics: per voice, the serial of the play it finished and its position.
//
// Ownership of sample data: the game side picks the voice slot for every play and keeps the clip's
// buffer alive in that slot until the audio side reports it released (after any fade-out); Collect
// (game thread, once a frame) then drops it, so memory is only ever freed on the game thread.
// Buffers replaced by AudioClip::SetData wait in a graveyard until the audio side has applied the
// replacement.
//
// Sources group voices: an AudioSource owns one source slot, with a main voice (Play) and any number
// of one-shot voices (PlayOneShot) that share its volume, pitch, mute and pause.
//
// Timing: Render counts the frames it has produced (RenderedFrames, readable on the game thread).
// Voices are mixed LatencyFrames (the master limiter's look-ahead, 2 ms: 96 frames at 48 kHz)
// ahead of the output. A play may name the output frame it is first heard at (PlayOptions); it is
// met to the sample when the command is applied before the output reaches that frame, that is when
// startFrame >= RenderedFrames() at the block's start. A frame the mix has already passed is met
// through the look-ahead: the voice's first frames are added to the limiter's delay line, which
// takes them when no gain it has worked out changes by it (the sum stays under its ceiling there);
// when it cannot, the voice starts at the first mixed frame of the next block, as a play without a
// frame (or one whose frame the output has passed: that is heard from the next block's first
// frame) does by default. VoicePosition is the mix's position, LatencyFrames of playing time ahead
// of what is heard.
//
// Speed: within a block, each voice's interior (a run at constant speed and gain whose taps all lie
// inside the clip) goes through one vector kernel (mix_kernels.h: AVX2 where the CPU has it, else
// SSE2; scalar elsewhere), voices at unit speed on a clip at the output rate are copied; only
// ramps, wraps and clip edges take the per-frame path.
//
// Playback: clips of any rate are resampled with 4-point cubic Hermite interpolation, pitch and
// the source's signed rate (SetRate) scale the speed, loops wrap their fractional position modulo the length and
// interpolate across the wrap. Mono plays on both sides at full level, stereo as it is, more channels through a
// precomputed stereo downmix. Gain changes ramp over kGainRampFrames and pitch changes over
// kPitchRampFrames to avoid clicks. A voice that starts is at its settings from its first sample,
// except a loop or a voice started inside its clip, which fades in over kFadeSeconds. A voice that
// is stopped, cut by the next PlayMain or destroyed with its source while heard fades out over
// kFadeSeconds on its last settings; for the game it is over at once (IsVoicePlaying false,
// position 0). Pause and listener pause hold voices at once, without a fade.
//
// The master bus: the sum is taken down by kHeadroom (-6 dB) and the listener volume (whose
// changes ramp like a voice's gain), then the
// master limiter (master_limiter.h) holds true peaks at or below -1 dBFS with a smooth gain and
// turns non-finite samples into silence. Below its ceiling the output is the mix times kHeadroom,
// exactly, LatencyFrames later.
//
// Output taps, for recording what is heard: a history ring of the last seconds of output, kept
// as the 16-bit samples a recording saves (EnableHistory, CopyHistory; ToPcm16), and a capture stream (StartCapture,
// ReadCapture), both filled by Render with the final output of each chunk without locks or allocation, both numbered on
// the RenderedFrames clock, so a recording lines up with the output to the sample.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/fixed_array.h"
#include "engine/audio/master_limiter.h"
#include "engine/audio/mix_kernels.h"
#include "engine/core/spsc_queue.h"

namespace mt {

namespace cmd {
struct ResetSource;
struct Params;
struct VoiceStart;
struct PlayMain;
struct PlayOneShot;
struct StopMain;
struct StopAll;
struct Pause;
struct Rate;
struct Listener;
struct Replace;
struct Switch;
struct Capture;
struct History;
}  // namespace cmd

struct SourceParams {
  float volume = 1;  // 0..1
  float pitch = 1;   // > 0; speed factor
  bool mute = false;
  bool loop = false;  // applies to the main voice; one-shots never loop
  bool ignoreListenerPause = false;
  bool operator==(const SourceParams&) const = default;
};

// When and where in the clip a voice starts.
struct PlayOptions {
  // Output frame (on the RenderedFrames clock) at which the voice is first heard; -1 starts it at
  // the first mixed frame of the next block, LatencyFrames after that block's first output frame.
  // A frame inside that look-ahead is met when the limiter can take the voice there (see the
  // timing notes above); one the output has passed is heard from the next block's first frame.
  int64_t startFrame = -1;
  // Frame of the clip to start from: a loop wraps it modulo its length; past the end of a clip
  // that does not loop nothing plays and the voice ends.
  int64_t clipOffset = 0;
};

// A source slot as its owner holds it. The generation tells the slot's present owner from an
// earlier one and one mixer's slots from another's: the mixer refuses a handle that is not live.
struct SourceHandle {
  int slot = -1;
  uint64_t generation = 0;
  bool Valid() const { return slot >= 0; }
  bool operator==(const SourceHandle&) const = default;
};

struct VoiceHandle {
  int voice = -1;
  uint64_t serial = 0;
  bool Valid() const { return voice >= 0; }
};

class Mixer {
 public:
  static constexpr int kDefaultVoices = 1024;
  static constexpr int kDefaultSources = 1024;
  static constexpr size_t kDefaultCommandCapacity = 16384;
  static constexpr int kMaxChunk = 1024;  // Render works in chunks of at most this many frames
  static constexpr int kGainRampFrames = 64;
  static constexpr int kPitchRampFrames = 256;
  static constexpr float kMaxPitch = 16;
  // The mix is summed at half level (-6 dB, exact in float) ahead of the master limiter.
  static constexpr float kHeadroom = 0.5f;
  // Fade of a voice that is stopped, cut or destroyed while heard, and of a loop that starts.
  static constexpr double kFadeSeconds = 0.003;

  explicit Mixer(int sampleRate, int voiceCount = kDefaultVoices, int sourceCount = kDefaultSources,
                 size_t commandCapacity = kDefaultCommandCapacity);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int SampleRate() const { return sampleRate_; }
  int VoiceCount() const { return voiceCount_; }

  // ---- game thread ----
  // A source slot with default settings, or an invalid handle when all are taken.
  SourceHandle CreateSource();
  // The handle names a slot of this mixer that its owner still holds.
  bool IsLive(SourceHandle source) const;
  // Silences every voice of the source and frees its slot.
  void DestroySource(SourceHandle source);
  void SetParams(SourceHandle source, const SourceParams& params);
  // The settings as they are played: volume within 0..1, pitch within 0..kMaxPitch; a NaN volume
  // is silent and a NaN pitch is 1.
  static SourceParams Sanitized(SourceParams params);
  // Starts the source's main voice (by default from the clip's start, as soon as possible),
  // replacing the main voice that plays. An invalid handle when every voice is busy.
  VoiceHandle PlayMain(SourceHandle source, std::shared_ptr<const ClipBuffer> buffer, const PlayOptions& options = {});
  // Adds a one-shot voice to the source; it never cuts other voices.
  VoiceHandle PlayOneShot(SourceHandle source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale,
                          const PlayOptions& options = {});
  void StopMain(SourceHandle source);
  void StopAll(SourceHandle source);
  // A signed playback-rate factor on top of pitch for every voice of the source (a turntable's
  // platter), within -kMaxPitch..kMaxPitch (NaN is 1). It may change every block: each change
  // ramps across the next rendered block. 0 holds the voices still and silent where they are;
  // below 0 they play backwards: loops wrap at both ends, other voices wait silent just before
  // their start without ending, and play on forwards when the rate turns again.
  void SetRate(SourceHandle source, float rate);
  static float SanitizedRate(float rate);
  // Pauses or resumes every voice of the source where it is.
  void SetPaused(SourceHandle source, bool paused);
  // The global listener: pause (every source except those ignoring it) and master volume.
  void SetListener(bool paused, float volume);
  // Voices playing `old` continue on `fresh` (same length) from their position.
  void ReplaceBuffer(const std::shared_ptr<const ClipBuffer>& old, const std::shared_ptr<const ClipBuffer>& fresh);
  // The voice goes over to `fresh` (any length) at output frame `frame`: from that frame on it is
  // heard playing `fresh`, at the same share of the clip's length it had reached in its own (a
  // loop stretched to another tempo goes on in phase: at a bar's first frame it is at the same
  // bar's first frame of the stretched loop). Sample-exact when the command reaches the audio side
  // before the mix does that frame; later, it switches at the next block. A voice that has ended
  // or been replaced by then is left alone. Its old data stays alive until the switch is past.
  // At most kMaxPendingSwitches wait at once; one more switches when it reaches the audio side.
  void SwitchVoiceAt(VoiceHandle h, std::shared_ptr<const ClipBuffer> fresh, int64_t frame);
  static constexpr int kMaxPendingSwitches = 64;

  // True from the play until the voice ends (non-looping) or is stopped, as the game sees it.
  bool IsVoicePlaying(VoiceHandle h) const;
  // Frames into the clip at the last rendered block (0 before the first block and after the end).
  int64_t VoicePosition(VoiceHandle h) const;

  // ---- output taps (game thread), both fed with the final output as Render hands it out ----
  // A ring of the last `frames` output frames, filled from the next rendered block on. Allocated
  // here, once: call it at setup; later calls are ignored.
  void EnableHistory(int frames);
  int64_t HistoryFrames() const { return historyFrames_; }
  // Copies the most recent output frames (up to `frames`, fewer early on) into `dst` (interleaved
  // stereo, each sample as ToPcm16 makes it); returns how many, and the output frame index of
  // dst's first frame in *firstFrame. Consistent while the audio thread renders: frames it
  // overwrote meanwhile are left out.
  int64_t CopyHistory(int16_t* dst, int64_t frames, int64_t* firstFrame = nullptr) const;
  // A stream of the output from the next rendered block on, drained by ReadCapture. The ring
  // (default kCaptureSeconds) is allocated by the first StartCapture. When it is full the audio
  // thread drops blocks and counts them rather than wait.
  void StartCapture(int ringFrames = 0);
  void StopCapture();
  // Moves the captured frames waiting into `out` (interleaved stereo, replacing its contents) and
  // returns the output frame index of the first, or -1 when none wait. One call returns one
  // unbroken run: after dropped blocks, the next call goes on from after the gap.
  int64_t ReadCapture(std::vector<float>& out);
  uint64_t CaptureDroppedFrames() const { return captureDropped_.load(std::memory_order_relaxed); }
  static constexpr double kCaptureSeconds = 4.0;

  // Once a frame: frees finished voices and released data, hands on commands waiting for room.
  void Collect();
  // Output frames Render has produced so far: the clock PlayOptions::startFrame counts on.
  int64_t RenderedFrames() const { return renderedFrames_.load(std::memory_order_acquire); }
  // Frames between a voice entering the mix and being heard at the output.
  int LatencyFrames() const { return latencyFrames_; }
  int BusyVoices() const { return busyVoices_; }  // voice slots the game side holds
  uint64_t DroppedPlays() const { return droppedPlays_; }

  // ---- audio thread ----
  // Applies the waiting commands, then mixes `frames` frames into `out` (interleaved stereo).
  void Render(float* out, int frames);

  int FadeFrames() const { return fadeFrames_; }

  // The build of the inner loop in use: the fastest the CPU has unless set (a CPU without AVX2
  // keeps SSE2 when asked for it). For tests and benchmarks; call before rendering.
  void SetKernelPath(mixk::Path path);
  mixk::Path KernelPath() const { return path_; }
  static constexpr int kMinKernelRun = 8;

 private:
  struct Command;
  struct Voice;
  struct Source;
  struct VoiceShared {
    std::atomic<uint64_t> startedSerial{0};
    std::atomic<uint64_t> doneSerial{0};      // over, as the game sees it
    std::atomic<uint64_t> releasedSerial{0};  // no longer read by the audio side
    std::atomic<int64_t> position{0};
  };

  // game side
  // Sends one command (a cmd:: struct) to the audio side, in order.
  template <class Op>
  void Push(const Op& op);
  VoiceHandle StartVoice(SourceHandle source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale, bool main,
                         const PlayOptions& options);

  struct CaptureBlock {
    int64_t firstFrame = 0;
    int frames = 0;
  };

  // audio side
  void Tap(const float* out, int frames);
  void ProcessCommands();
  void Apply(const Command& c);
  void Apply(const cmd::ResetSource& c);
  void Apply(const cmd::Params& c);
  void Apply(const cmd::PlayMain& c);
  void Apply(const cmd::PlayOneShot& c);
  void Apply(const cmd::StopMain& c);
  void Apply(const cmd::StopAll& c);
  void Apply(const cmd::Pause& c);
  void Apply(const cmd::Rate& c);
  void Apply(const cmd::Listener& c);
  void Apply(const cmd::Replace& c);
  void Apply(const cmd::Switch& c);
  void Apply(const cmd::Capture& c);
  void Apply(const cmd::History& c);
  void StartVoiceAudio(const cmd::VoiceStart& c, bool main);
  // Switches every pending voice whose frame the mix has reached; returns the mix frames to the
  // next pending switch (or `limit` when none is nearer).
  int ApplyDueSwitches(int limit);
  void SwitchNow(int voice, uint64_t serial, const ClipBuffer* fresh);
  // Voices due inside the look-ahead already mixed: their first frames go into the limiter's delay
  // line, or, where the limiter cannot take them, they start at the next mixed frame.
  void StartLate();
  void FinishVoice(int v);  // ends it at once
  void StopVoice(int v);    // ends it for the game, fading out if it is heard
  void Detach(int v);
  void RenderChunk(float* out, int frames);
  // Mixes one voice into mix_; returns true when it has ended.
  bool MixVoice(Voice& v, int frames);
  // The same for the buffer's channels and sample form (float or 16-bit).
  bool MixVoiceAs(Voice& v, bool loop, int from, int frames);
  template <int kChannels, class Sample>
  bool MixVoiceChannels(Voice& v, bool loop, int from, int frames);
  static bool Store(Voice& v, int64_t pos, float g, int gRamp, int64_t step, int sRamp, bool ended);

  const int sampleRate_;
  const int voiceCount_;
  const int sourceCount_;
  int latencyFrames_ = 0;
  int fadeFrames_ = 1;
  mixk::Path path_ = mixk::BestPath();

  std::unique_ptr<SpscQueue<Command>> commands_;
  FixedArray<VoiceShared> shared_;
  std::atomic<uint64_t> processedSeq_{0};
  std::atomic<int64_t> renderedFrames_{0};

  // game side
  FixedArray<uint64_t> voiceSerial_;  // 0 = free
  FixedArray<std::shared_ptr<const ClipBuffer>> voiceBuffer_;
  std::vector<int> freeVoices_;
  FixedArray<uint64_t> sourceGeneration_;  // of the slot's owner; 0 = free
  std::vector<int> freeSources_;
  std::unique_ptr<std::deque<Command>> pending_;  // commands that found the ring full, in order
  struct Retired {
    std::shared_ptr<const ClipBuffer> buffer;
    uint64_t seq;
    int64_t untilFrame = 0;  // and kept until the output has rendered this far (a pending switch)
  };
  std::vector<Retired> graveyard_;
  uint64_t nextSerial_ = 1;
  uint64_t nextSeq_ = 1;
  int busyVoices_ = 0;
  uint64_t droppedPlays_ = 0;

  // audio side
  FixedArray<Voice> voices_;
  FixedArray<Source> sources_;
  FixedArray<int> active_;  // indices of playing voices
  int activeCount_ = 0;
  struct LateStart {
    int voice;
    uint64_t serial;
    int frames;  // mixed frames the voice is due before the next block's first
  };
  static constexpr int kMaxLateStarts = 64;  // a block's worth; more start with the next mixed frame
  FixedArray<LateStart> late_;
  FixedArray<Voice> lateSaved_;  // each late voice as it was before its first frames were mixed
  int lateCount_ = 0;
  struct PendingSwitch {
    int voice;
    uint64_t serial;
    const ClipBuffer* fresh;
    int64_t mixFrame;  // the mix frame it is heard from (output frame minus the latency)
  };
  FixedArray<PendingSwitch> switches_;
  int switchCount_ = 0;
  int64_t mixFrame_ = 0;  // mix frame of the chunk being mixed (output frame minus the latency)
  int renderLeft_ = 0;    // frames of the Render call from the chunk being mixed on
  std::unique_ptr<float[]> mix_;
  std::unique_ptr<int64_t[]> rampPos_;  // a ramping voice's positions and gains, frame by frame
  std::unique_ptr<float[]> rampGain_;
  std::unique_ptr<MasterLimiter> limiter_;
  int64_t outFrame_ = 0;  // output frames handed out, counted per chunk
  bool capturing_ = false;

  // output taps
  int64_t historyFrames_ = 0;
  int64_t historyCapacity_ = 0;  // historyFrames_ and one chunk that may be in writing
  // Taken from calloc, whose large blocks are fresh zero pages: the ring becomes resident only as
  // the audio side writes it, not all at once when it is made. Reached through std::atomic_ref.
  struct FreeSamples {
    void operator()(int16_t* p) const;
  };
  std::unique_ptr<int16_t[], FreeSamples> history_;
  int16_t* historyRing_ = nullptr;        // audio side's view of history_
  std::atomic<int64_t> historyStart_{0};  // first frame written
  std::atomic<int64_t> historyBegun_{0};  // frames the audio side has started to write
  std::atomic<int64_t> historyEnd_{0};    // frames written
  std::unique_ptr<SpscQueue<float>> captureData_;
  std::unique_ptr<SpscQueue<CaptureBlock>> captureBlocks_;
  CaptureBlock captureHeld_;  // game side: a block popped but not yet read (after a gap)
  std::atomic<uint64_t> captureDropped_{0};
  bool listenerPaused_ = false;
  float listenerVolume_ = 1;
  float masterGain_ = -1;  // as applied; below 0 before the first block
  float masterTarget_ = 0, masterStep_ = 0;
  int masterRamp_ = 0;
};

}  // namespace mt
