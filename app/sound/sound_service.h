#pragma once
// The common body of the two sound services of the app: a library of clips by name, one-shots
// overlapping on one voice, a main loop voice, named loops on loop objects and a delayed loop.
// AudioPlayer (instrument screens) and SoundPlayer (rhythm game) are two independent services
// built on it, each with its own Instance, library, voices and loops.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sound/transport.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"

// The app names clips as the engine does.
using mt::AudioClipPtr;

namespace musictoy {

class SoundService : public mt::Behaviour {
 public:
  mt::Ref<mt::AudioSource> oneShotSoundsSource;
  mt::Ref<mt::AudioSource> loopSoundSource;
  std::vector<mt::Ref<mt::AudioSource>> sources;
  std::map<std::string, AudioClipPtr> sounds;
  bool isSoundMuted = false;
  float delayedLoopPlay = 0;
  float delayedPlay = 0;
  AudioClipPtr delayedLoopClip;
  AudioClipPtr delayedClip;
  bool canStop = false;
  std::map<std::string, mt::Ref<mt::GameObject>> loopObjectsList;
  // When set, named loops keep in time with each other and with the main loop, which leads: it
  // starts from its beginning and anchors the transport (transport.h). Empty, every loop starts
  // from its beginning at once.
  std::optional<Transport> transport;
  // A named loop's clip that changes at an output frame (the drum kit's loops stretched to a new
  // tempo, swapped in at a bar: loop_tempo.h), by the library clip's name. A loop of it that
  // starts before `from` inside a running run plays `before` and goes over to `after` at `from`,
  // in phase; one that starts at or after `from`, or that starts a run (whose transport is
  // already at the new tempo), plays `after`.
  struct LoopChange {
    AudioClipPtr before, after;
    int64_t from = 0;
  };
  std::map<std::string, LoopChange> loopChanges;

  // A one-shot at `volume` (0..1) of the clip's level.
  void PlaySound(const AudioClipPtr& clip, float volume = 1.0f);
  void StopLoopSound(const std::string& postfix);
  void MuteSounds(bool flag);
  void SetLoopPitch(float value);
  void SetLoopVolume(float value);

  void Update() override;

  // The first output frame a play asked for now is sure to meet.
  static int64_t NextStartFrame();

 protected:
  // Shared body of PlayLoopSound: the voice of a new loop object, or null.
  mt::AudioSource* StartLoop(const AudioClipPtr& clip, float delay, const std::string& postfix);
  mt::AudioSource* CreateLoopVoice(const AudioClipPtr& clip, const std::string& postfix);
  // When and where a new named loop starts: in time with the running loops (the main loop among
  // them), or anchoring the transport when none runs.
  mt::PlayOptions LoopStart(const AudioClipPtr& clip, int64_t startFrame);
  // The output frame a loop asked for now starts at: a fixed time after the press being handled,
  // or the first frame sure to be met (-1 without a mixer).
  static int64_t LoopStartFrame();
  // Neither the main loop nor a named loop runs.
  bool NothingLoops() const;
  void GetAllSounds();
  void StopDelayedSound();
  // The library's clip of the same name as `clip`, after the checks and warnings of every request.
  AudioClipPtr LibraryClip(const AudioClipPtr& clip) const;
  // The count-down's way back in: AudioPlayer and SoundPlayer each route it to their own operation.
  virtual void PlayDelayedLoop(const AudioClipPtr& clip) = 0;
};

}  // namespace musictoy
