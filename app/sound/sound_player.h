#pragma once
// The sound service of the rhythm-game screen: the same service as AudioPlayer, with its own
// Instance and library; starting a named loop hands no voice back.
#include "app/sound/sound_service.h"

namespace musictoy {

class SoundPlayer : public SoundService {
 public:
  static inline mt::Ref<SoundPlayer> Instance;

  const char* ClassName() const override { return "SoundPlayer"; }
  void Awake() override;

  void PlayLoopSound(const AudioClipPtr& clip, float delay, const std::string& postfix);

 protected:
  void PlayDelayedLoop(const AudioClipPtr& clip) override { PlayLoopSound(clip, 0, ""); }
};

}  // namespace musictoy
