#pragma once
// One pad of the launchpad: plays a one-shot, holds a loop, or toggles a loop, and shows its
// active look while held or looping.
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

class GameDubsteb2;

class SoundButtonDubstep : public mt::Behaviour, public PadState {
 public:
  std::string defaultSprite;
  std::string activeSprite;
  mt::Ref<GameDubsteb2> SG;
  // Its type has no clip array on this screen, or its value is past the array's end.
  bool noClipSlot = false;

  const char* ClassName() const override { return "SoundButtonDubstep"; }
  void Start() override;
  void OnPress(bool isPress) override;
  void StopLoopSound();
};

}  // namespace musictoy
