#pragma once
// What every kind of pad holds: how a press plays, its clips and loop key, its two looks and its
// press state. pad_press.h and pad_look.h work on these fields.
#include <string>
#include <vector>

#include "app/instruments/button_types.h"
#include "app/sound/audio_player.h"
#include "engine/render/material.h"
#include "engine/ui/sprite.h"

namespace musictoy {

struct PadState {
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
  mt::Ref<AudioPlayer> aScript;
  bool clicked = false;
};

}  // namespace musictoy
