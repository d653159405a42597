#pragma once
// The drum kit screen: one clip array for every drum, and toggle drums that loop side by side.
#include <memory>
#include <string>
#include <vector>

#include "app/instruments/button_types.h"
#include "app/instruments/pad_state.h"
#include "app/sound/audio_player.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class SoundButtonDrumKit;

class GameDrumKit : public mt::Behaviour {
 public:
  static inline mt::Ref<GameDrumKit> Instance;

  std::vector<AudioClipPtr> drumSounds;
  std::vector<mt::Ref<SoundButtonDrumKit>> soundButtonsAll;

  const char* ClassName() const override { return "GameDrumKit"; }
  void Awake() override;
  const std::vector<AudioClipPtr>& GetSoundsByType(ButtonType type) const { return drumSounds; }
  // Stops the loop of every listed drum that loops (the screen's "stop all" button).
  void StopAllSounds();
};

class SoundButtonDrumKit : public mt::Behaviour, public PadState {
 public:
  mt::Ref<GameDrumKit> gm;
  // Its value is past the end of the drum sounds.
  bool noClipSlot = false;

  const char* ClassName() const override { return "SoundButtonDrumKit"; }
  void Start() override;
  void OnPress(bool isPress) override;
  void StopLoopSound();
};

}  // namespace musictoy
