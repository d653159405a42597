#pragma once
// AudioSource: a voice on a scene object. It plays one main clip (Play) and any number of
// one-shots (PlayOneShot) that overlap on it without cutting each other or the main clip; all of
// them share its volume, pitch, mute and pause.
//
// Settings are plain fields; they are handed to the mixer when a play starts and once a frame, and
// take effect in the next rendered block. The state the game reads (isPlaying, time) needs no
// answer from the audio thread: isPlaying is true from Play until Stop or the end of a
// non-looping clip (reported back by the mixer).
//
// - Play starts the clip from its beginning, cutting the main clip that plays; on a paused source
//   it resumes instead, as UnPause does. PlayOptions may start it later (at an output frame) or
//   further into the clip; the same goes for PlayOneShot. A play made while an input event is
//   delivered, with no start frame of its own, starts a fixed time after the event
//   (AudioEngine::EventPlayOptions).
// - Stop stops the main clip only; one-shots ring on.
// - Pause holds the main clip and the one-shots where they are; isPlaying reads false while paused.
//   UnPause (or Play) continues from the same sample.
// - Deactivating or destroying the object (or disabling the source) silences everything at once.
// - AudioListener::SetPause holds every source except those with ignoreListenerPause; isPlaying
//   stays true under it.
// - spatialBlend is kept for scene content; every voice plays in 2D.
#include <memory>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/component.h"

namespace mt {

class AudioSource : public Behaviour {
 public:
  AudioClipPtr clip;
  bool loop = false;
  float volume = 1;  // 0..1
  float pitch = 1;   // > 0
  // Signed speed factor on top of pitch for everything the source plays (a turntable's platter):
  // 0 holds still and silent, below 0 plays backwards (Mixer::SetRate).
  float rate = 1;
  bool mute = false;
  float spatialBlend = 0;
  bool ignoreListenerPause = false;

  ~AudioSource() override;
  const char* ClassName() const override { return "AudioSource"; }
  std::string DumpInfo() const override;

  // `options` say when (on the mixer's output clock) and where in the clip a new voice starts.
  void Play(const PlayOptions& options = {});
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f, const PlayOptions& options = {});
  void Stop();
  // The main clip that plays goes over to `fresh` at output frame `frame`, at the same share of
  // its length (Mixer::SwitchVoiceAt): a loop stretched to another tempo goes on in phase from
  // that frame. `clip` becomes `fresh` at once, so a later Play starts it. False when no main
  // clip plays (then only `clip` changes).
  bool SwitchClipAt(const AudioClipPtr& fresh, int64_t frame);
  void Pause();
  void UnPause();
  bool IsPlaying() const;
  // Position of the main clip, seconds and frames (0 when it is not playing): the mix's, which runs
  // the mixer's LatencyFrames of playing time ahead of what is heard.
  float GetTime() const;
  int TimeSamples() const;

  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class AudioEngine;
  Mixer* EnsureSlot();
  // The running mixer when this source's slot is live in it; null otherwise (no output, or a slot
  // of an earlier mixer or context).
  Mixer* Live() const;
  void Sync();
  void Release();
  bool Usable(const char* what);

  SourceHandle source_;
  SourceParams sent_;
  float sentRate_ = 1;
  VoiceHandle main_;
  AudioClipPtr mainClip_;
  bool playing_ = false;
  bool paused_ = false;
};

// The global listener: a component for scenes that want one, and the class-wide pause and volume.
class AudioListener : public Behaviour {
 public:
  const char* ClassName() const override { return "AudioListener"; }
  // Holds every source except those with ignoreListenerPause.
  static void SetPause(bool paused);
  static bool IsPaused();
  // Master volume, 0..1.
  static void SetVolume(float volume);
  static float Volume();
};

}  // namespace mt
