#pragma once
// One pad of the launchpad: plays a one-shot, holds a loop, or toggles a loop, and shows its
// active look while held or looping.
#include <memory>
#include <string>
#include <vector>

#include "app/instruments/button_types.h"
#include "app/sound/audio_player.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/sprite.h"

class GameDubsteb2;

class SoundButtonDubstep : public mt::Behaviour {
 public:
  ButtonType type = ButtonType::Short;
  ButtonValue value = ButtonValue::Button1;
  AudioClipPtr currentClip;
  bool playLoopFlag = false;
  mt::Material defaultMaterial;
  mt::Material activeMaterial;
  bool activeButton = false;
  std::string defaultSprite;
  std::string activeSprite;
  std::vector<AudioClipPtr> soundsList;
  mt::Color startColor;
  mt::Ref<mt::Sprite> curSprite;
  std::string loopPostfix;
  mt::Ref<GameDubsteb2> SG;
  mt::Ref<AudioPlayer> aScript;
  bool clicked = false;
  // Its type has no clip array on this screen, or its value is past the array's end.
  bool noClipSlot = false;

  const char* ClassName() const override { return "SoundButtonDubstep"; }
  void Start() override;
  void OnPress(bool isPress) override;
  void StopLoopSound();
};
