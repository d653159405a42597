/*
 * Drums take their clips from one list shared by the whole kit, and the shared pad code handles
 * their presses; the kit's Awake must precede their Start, which reads the list through Instance.
 */
#include "app/instruments/game_drum_kit.h"

#include "app/instruments/pad_press.h"
#include "engine/core/log.h"
#include "engine/platform/device.h"

namespace musictoy {

void GameDrumKit::Awake() {
  Instance = this;
  mt::Device::SetSleepTimeout(mt::Device::NeverSleep);
}

void GameDrumKit::StopAllSounds() {
  for (auto& drum : soundButtonsAll)
    if (drum && drum->playLoopFlag) drum->StopLoopSound();
}

void SoundButtonDrumKit::Start() {
  gm = GameDrumKit::Instance;
  aScript = AudioPlayer::Instance;
  if (gm) soundsList = gm->drumSounds;
  const int index = static_cast<int>(value);
  if (index < static_cast<int>(soundsList.size())) {
    currentClip = soundsList[index];
  } else {
    // The flag keeps presses from asking the player for a sound; the drum still changes its look.
    noClipSlot = true;
    mt::Log::Warning("Drum " + GetGameObject()->Path() + " has no sound at " + std::to_string(index) +
                     " and stays silent");
  }
  InitPadLook(*this);
  loopPostfix = LoopPostfix(type, value);
}

void SoundButtonDrumKit::OnPress(bool isPress) {
  HandlePadPress(*this, isPress, [this] { TogglePadLoop(*this); });
}

void SoundButtonDrumKit::StopLoopSound() { StopPadLoop(*this); }

}  // namespace musictoy
