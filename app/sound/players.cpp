/*
 * Each service publishes its Instance and fills its clip library in Awake, so loops must be
 * requested after that; both hand them to the shared StartLoop.
 */
#include "app/sound/audio_player.h"
#include "app/sound/sound_player.h"

namespace musictoy {

void AudioPlayer::Awake() {
  Instance = this;
  GetAllSounds();
}

mt::AudioSource* AudioPlayer::PlayLoopSound(const AudioClipPtr& clip, float delay, const std::string& postfix) {
  return StartLoop(clip, delay, postfix);
}

void SoundPlayer::Awake() {
  Instance = this;
  GetAllSounds();
}

void SoundPlayer::PlayLoopSound(const AudioClipPtr& clip, float delay, const std::string& postfix) {
  StartLoop(clip, delay, postfix);
}

}  // namespace musictoy
