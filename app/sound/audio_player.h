#pragma once
// The sound service of the instrument screens (launchpad, drum kit, DJ console, turntable).
#include "app/sound/sound_service.h"

namespace musictoy {

class AudioPlayer : public SoundService {
 public:
  // The player most recently created; never cleared, reads empty once that player is gone.
  static inline mt::Ref<AudioPlayer> Instance;

  const char* ClassName() const override { return "AudioPlayer"; }
  void Awake() override;

  // The voice of a newly created loop object, or null (main loop, delayed loop, refused request).
  mt::AudioSource* PlayLoopSound(const AudioClipPtr& clip, float delay, const std::string& postfix);

 protected:
  void PlayDelayedLoop(const AudioClipPtr& clip) override { PlayLoopSound(clip, 0, ""); }
};

}  // namespace musictoy
