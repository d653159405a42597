/*
 * Turns presses on a pad into sound and, in the game mode, into the judging of a note. OnPress
 * records the press and lets a hit or miss set canSoundPlay; Update then starts or stops the sound
 * through PlayLoopSound while GS->isBlow is set. playLoopFlag stays set from the start of a sound
 * until its stop, so holding the pad starts it once. Start comes first, as it sets the GS that
 * OnPress reads.
 */
#include "app/rhythm/sound_button.h"

#include "app/rhythm/game_hero.h"
#include "app/rhythm/point.h"
#include "app/sound/sound_player.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace musictoy {

void SoundButton::Start() {
  GS = GameHero::Instance;
  soundsList = GS->easyLoopSounds;
  const size_t index = static_cast<size_t>(value);
  if (index < soundsList.size())
    currentClip = soundsList[index];
  else  // reported once; its presses ask for no clip and the player warns of that
    mt::Log::Warning("Pad " + GetGameObject()->Path() + " has no sound at " + std::to_string(index));
  loopPostfix = "_" + std::to_string(static_cast<int>(value));
  canSoundPlay = true;
}

void SoundButton::OnPress(bool isPress) {
  isPressed = isPress;
  if (!isPress) return;
  timeSound = 1;
  if (GS->mode == Mode::mode_2d_game) {
    // A press judges the lane's lowest unjudged note, the one nearest the zone; the notes above it
    // fall on untouched.
    Point* lowest = nullptr;
    for (Point* note : GetGameObject()->GetComponentsInChildren<Point>())
      if (!note->judged() && (!lowest || note->GetTransform().localPosition.x < lowest->GetTransform().localPosition.x))
        lowest = note;
    // An empty lane and a missed note both leave the press silent.
    canSoundPlay = lowest && lowest->Check(this);
    if (mt::TweenAlpha* tween = tweenPress.Get()) {
      tween->PlayForward();
      isTweenPressForward = true;
    }
  } else if (GS->mode == Mode::mode_3d_press && GS->isEnabledRotate) {
    isPressed = false;
  }
  // Copied after the mode branches, so a press dropped for rotation is not remembered here either.
  pressedSinceFrame_ = isPressed;
}

void SoundButton::Update() {
  if (!GS || !GS->isBlow) {
    pressedSinceFrame_ = false;
    return;
  }
  PlayLoopSound();
  // Cleared only after PlayLoopSound has seen it: a tap released between frames starts its sound
  // in this frame, and the next one, finding both flags false, stops it.
  pressedSinceFrame_ = false;
  if (!isPressed) return;
  if (GS->mode == Mode::mode_2d_game)
    timeSound -= mt::Time::DeltaTime();
  else if (GS->mode != Mode::none)
    GS->AddScore();
}

void SoundButton::PlayLoopSound() {
  if (isPressed || pressedSinceFrame_) {
    if (!playLoopFlag && canSoundPlay) {
      if (SoundPlayer* player = SoundPlayer::Instance.Get()) player->PlaySound(currentClip);
      playLoopFlag = true;
    }
  } else if (playLoopFlag) {
    if (SoundPlayer* player = SoundPlayer::Instance.Get()) player->StopLoopSound(loopPostfix);
    playLoopFlag = false;
  }
}

void SoundButton::StopLoopSound() {
  if (!playLoopFlag) return;
  if (SoundPlayer* player = SoundPlayer::Instance.Get()) player->StopLoopSound(loopPostfix);
  playLoopFlag = false;
}

void SoundButton::EndTweenPress() {
  // Further calls do nothing until a press in the game mode sets the flag again.
  if (!isTweenPressForward) return;
  if (mt::TweenAlpha* tween = tweenPress.Get()) tween->PlayReverse();
  isTweenPressForward = false;
}

}  // namespace musictoy
