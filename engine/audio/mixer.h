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
// buffer alive in that slot until the audio side reports the voice finished; Collect (game thread,
// once a frame) then drops it, so memory is only ever freed on the game thread. Buffers replaced
// by AudioClip::SetData wait in a graveyard until the audio side has applied the replacement.
//
// Sources group voices: an AudioSource owns one source slot, with a main voice (Play) and any number
// of one-shot voices (PlayOneShot) that share its volume, pitch, mute and pause.
//
// Timing: Render counts the frames it has produced (RenderedFrames, readable on the game thread);
// a play may name the output frame it is first heard at (PlayOptions), which is met to the sample
// when the command arrives before the block that holds that frame (LatencyFrames earlier).
//
// Playback: clips of any rate are resampled with 4-point cubic Hermite interpolation, pitch scales
// the speed, loops wrap their fractional position modulo the length and interpolate across the
// wrap. Mono plays on both sides at full level, stereo as it is, more channels through a
// precomputed stereo downmix. Gain changes ramp over kGainRampFrames and pitch changes over
// kPitchRampFrames to avoid clicks; a voice that starts is at its settings from its first sample,
// and a voice that stops is silent at once. The master soft-clips above kSoftClipKnee.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/spsc_queue.h"

namespace mt {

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
  // Output frame (on the RenderedFrames clock) at which the voice is first heard; -1, or a frame
  // already too close to be met (earlier than RenderedFrames() + LatencyFrames() when the command
  // is applied), starts it at the earliest frame the next block can give.
  int64_t startFrame = -1;
  // Frame of the clip to start from: a loop wraps it modulo its length; past the end of a clip
  // that does not loop nothing plays and the voice ends.
  int64_t clipOffset = 0;
};

struct VoiceHandle {
  int voice = -1;
  uint64_t serial = 0;
  bool valid() const { return voice >= 0; }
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
  static constexpr float kSoftClipKnee = 0.9f;

  explicit Mixer(int sampleRate, int voiceCount = kDefaultVoices, int sourceCount = kDefaultSources,
                 size_t commandCapacity = kDefaultCommandCapacity);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  int sampleRate() const { return sampleRate_; }
  int voiceCount() const { return voiceCount_; }

  // ---- game thread ----
  // A source slot with default settings, or -1 when all are taken.
  int CreateSource();
  // Silences every voice of the source and frees its slot.
  void DestroySource(int source);
  void SetParams(int source, const SourceParams& params);
  // The settings as they are played: volume within 0..1, pitch within 0..kMaxPitch; a NaN volume
  // is silent and a NaN pitch is 1.
  static SourceParams Sanitized(SourceParams params);
  // Starts the source's main voice (by default from the clip's start, as soon as possible),
  // replacing the main voice that plays. An invalid handle when every voice is busy.
  VoiceHandle PlayMain(int source, std::shared_ptr<const ClipBuffer> buffer, const PlayOptions& options = {});
  // Adds a one-shot voice to the source; it never cuts other voices.
  VoiceHandle PlayOneShot(int source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale,
                          const PlayOptions& options = {});
  void StopMain(int source);
  void StopAll(int source);
  // Pauses or resumes every voice of the source where it is.
  void SetPaused(int source, bool paused);
  // The global listener: pause (every source except those ignoring it) and master volume.
  void SetListener(bool paused, float volume);
  // Voices playing `old` continue on `fresh` (same length) from their position.
  void ReplaceBuffer(const std::shared_ptr<const ClipBuffer>& old, const std::shared_ptr<const ClipBuffer>& fresh);

  // True from the play until the voice ends (non-looping) or is stopped, as the game sees it.
  bool IsVoicePlaying(VoiceHandle h) const;
  // Frames into the clip at the last rendered block (0 before the first block and after the end).
  int64_t VoicePosition(VoiceHandle h) const;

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

  // The master curve: identity up to the knee, then a tanh bend that approaches 1.
  static float SoftClip(float x);

 private:
  struct Command;
  struct Voice;
  struct Source;
  struct VoiceShared {
    std::atomic<uint64_t> startedSerial{0};
    std::atomic<uint64_t> doneSerial{0};
    std::atomic<int64_t> position{0};
  };

  // game side
  void Push(const Command& c);
  VoiceHandle StartVoice(int source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale, bool main,
                         const PlayOptions& options);
  bool ValidSource(int source) const;

  // audio side
  void ProcessCommands();
  void Apply(const Command& c);
  void StartVoiceAudio(const Command& c, bool main);
  void FinishVoice(int v);
  void RenderChunk(float* out, int frames);
  // Mixes one voice into mix_; returns true when it has ended.
  bool MixVoice(Voice& v, int frames);
  template <int kChannels>
  bool MixVoiceChannels(Voice& v, bool loop, int from, int frames);

  const int sampleRate_;
  const int voiceCount_;
  const int sourceCount_;
  int latencyFrames_ = 0;

  std::unique_ptr<SpscQueue<Command>> commands_;
  std::unique_ptr<VoiceShared[]> shared_;
  std::atomic<uint64_t> processedSeq_{0};
  std::atomic<int64_t> renderedFrames_{0};

  // game side
  std::vector<uint64_t> voiceSerial_;  // 0 = free
  std::vector<std::shared_ptr<const ClipBuffer>> voiceBuffer_;
  std::vector<int> freeVoices_;
  std::vector<uint8_t> sourceUsed_;
  std::vector<int> freeSources_;
  std::unique_ptr<std::deque<Command>> pending_;  // commands that found the ring full, in order
  struct Retired {
    std::shared_ptr<const ClipBuffer> buffer;
    uint64_t seq;
  };
  std::vector<Retired> graveyard_;
  uint64_t nextSerial_ = 1;
  uint64_t nextSeq_ = 1;
  int busyVoices_ = 0;
  uint64_t droppedPlays_ = 0;

  // audio side
  std::unique_ptr<Voice[]> voices_;
  std::unique_ptr<Source[]> sources_;
  std::unique_ptr<int[]> active_;  // indices of playing voices
  int activeCount_ = 0;
  int64_t mixFrame_ = 0;  // mix frame of the chunk being mixed (output frame minus the latency)
  std::unique_ptr<float[]> mix_;
  bool listenerPaused_ = false;
  float listenerVolume_ = 1;
};

}  // namespace mt
