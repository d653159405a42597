#pragma once
// A pad of the rhythm game: sounds its note once per press (in the blow mode only while the user
// blows), and in the game mode judges the notes that fall along it.
#include <string>
#include <vector>

#include "app/instruments/button_types.h"
#include "app/sound/sound_service.h"
#include "engine/core/component.h"
#include "engine/ui/tween.h"

namespace musictoy {

class GameHero;

class SoundButton : public mt::Behaviour {
 public:
  ButtonValue value = ButtonValue::Button1;
  AudioClipPtr currentClip;
  bool playLoopFlag = false;
  mt::Ref<mt::TweenAlpha> tweenPress;
  bool isTweenPressForward = false;
  float timeSound = 0;

  const char* ClassName() const override { return "SoundButton"; }
  void Start() override;
  void OnPress(bool isPress) override;
  void Update() override;

  void PlayLoopSound();
  void StopLoopSound();
  void EndTweenPress();

  bool pressed() const { return isPressed; }

 private:
  std::vector<AudioClipPtr> soundsList;
  std::string loopPostfix;
  mt::Ref<GameHero> GS;
  bool isPressed = false;
  bool canSoundPlay = true;
  // A press since the last frame: a tap whose release arrives before the frame still sounds.
  bool pressedSinceFrame_ = false;
};

}  // namespace musictoy
