#pragma once
// The drum kit screen: one clip array for every drum, and toggle drums that loop side by side.
#include <memory>
#include <string>
#include <vector>

#include "app/instruments/button_types.h"
#include "app/sound/audio_player.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/sprite.h"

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

class SoundButtonDrumKit : public mt::Behaviour {
 public:
  ButtonType type = ButtonType::Short;
  ButtonValue value = ButtonValue::Button1;
  AudioClipPtr currentClip;
  bool playLoopFlag = false;
  mt::Material defaultMaterial;
  mt::Material activeMaterial;
  bool activeButton = false;
  std::vector<AudioClipPtr> soundsList;
  mt::Color startColor;
  mt::Ref<mt::Sprite> curSprite;
  std::string loopPostfix;
  mt::Ref<GameDrumKit> gm;
  mt::Ref<AudioPlayer> aScript;
  bool clicked = false;
  // Its value is past the end of the drum sounds.
  bool noClipSlot = false;

  const char* ClassName() const override { return "SoundButtonDrumKit"; }
  void Start() override;
  void OnPress(bool isPress) override;
  void StopLoopSound();
};
