#pragma once
// Desktop and on-screen helpers of the rhythm game screen: the keyboard follows the pads of the
// mode in play, the blow mode shows the microphone level against the threshold, the rotate
// button says what a drag does, and the audio offset row shows and steps the stored offset.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/rhythm/game_level.h"
#include "app/scenes/midi_pads.h"
#include "app/scenes/screen_behaviours.h"
#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class CarouselSelect;
class GameHero;
class SoundButton;

// Keeps a PadKeyboard's pads on the pads of the open mode: the lanes of the game or the flat
// pads (the controller's pads), or the pads of the shown 3D set.
class RhythmKeys : public mt::Behaviour {
 public:
  mt::Ref<PadKeyboard> keyboard;
  mt::Ref<MidiPads> midi;  // the same pads from a MIDI controller
  std::vector<mt::Ref<mt::GameObject>> items3d;

  const char* ClassName() const override { return "RhythmKeys"; }
  void Update() override;

 private:
  mt::GameObject* shownFor_ = nullptr;
  int modeFor_ = -1;
};

// The microphone level as a bar with the blow threshold marked on it, shown in the blow mode.
class MicMeter : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> panel;
  mt::Ref<mt::Sprite> fill;
  mt::Ref<mt::Sprite> threshold;
  mt::Ref<mt::Label> caption;
  // Shown when no microphone can be heard, with what to do about it.
  mt::Ref<mt::GameObject> notice;
  mt::Ref<mt::Label> noticeText;
  int barWidth = 400;

  const char* ClassName() const override { return "MicMeter"; }
  void Start() override;
  void Update() override;
  // Where a level sits on the bar, 0 to 1: the amplitude (the square root of the level).
  static float BarPosition(float level);

 private:
  int shownState_ = -1;
};

// A pad of the free modes lights up while it is held, so a held pad shows even when it is silent
// (no blow yet, or presses ignored while the 3D view turns).
class PadHeldLook : public mt::Behaviour {
 public:
  mt::Color lit{1, 1, 1, 1};
  const char* ClassName() const override { return "PadHeldLook"; }
  void Start() override;
  void Update() override;

 private:
  mt::Ref<SoundButton> pad_;
  mt::Ref<mt::Sprite> sprite_;
  mt::Color normal_;
  int shown_ = -1;
};

// Shows its label while the 3D view follows drags.
class RotateHint : public mt::Behaviour {
 public:
  mt::Ref<mt::Label> label;
  const char* ClassName() const override { return "RotateHint"; }
  void Update() override;

 private:
  int shownOn_ = -1;
};

// At the start of each game, while lives bought in the shop are in stock, offers one for a few
// seconds; taking it gives the game one more life than its start.
class ExtraLifeOffer : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> button;
  mt::Ref<mt::Label> caption;
  mt::Ref<mt::GameObject> inUse;  // shown while the game holds the extra life
  float offerSeconds = 6;

  const char* ClassName() const override { return "ExtraLifeOffer"; }
  void Update() override;
  void Take();

 private:
  bool wasRunning_ = false;
  float offerLeft_ = 0;
};

// The pause of a game: the window with Resume, Choose a set and Menu, and the game screen's pause
// button, shown while a game runs. While the window shows, the game's clock (the engine's time
// scale) stands still and the backing track is held where it is.
class GamePause : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> window;
  mt::Ref<mt::GameObject> button;
  std::function<void()> toSets;  // shows the select screen

  const char* ClassName() const override { return "GamePause"; }
  void Update() override;
  void OnDisable() override;

  // Each returns whether it did something: Pause only while a game runs unpaused, the others only
  // while paused.
  bool Pause();
  bool Resume();
  bool ToSets();
  bool ToMenu();
  bool IsPaused() const { return paused_; }

 private:
  bool paused_ = false;
  float scaleBefore_ = 1;
  std::vector<mt::Ref<mt::AudioSource>> held_;  // the tracks the pause holds
};

// The audio offset row of the select screen: the stored offset and steps of `stepMs`.
class OffsetRow : public mt::Behaviour {
 public:
  mt::Ref<mt::Label> value;
  int stepMs = 10;

  const char* ClassName() const override { return "OffsetRow"; }
  void Awake() override;
  void Step(int direction);
  void Refresh();
};

// The select screen's level switch for the set the carousel shows: one button a level (in
// kLevels' order), the chosen one lit, and a line that says what it changes. A choice is stored
// for that set at once.
class LevelSwitch : public mt::Behaviour {
 public:
  mt::Ref<CarouselSelect> select;
  std::array<mt::Ref<mt::GameObject>, kLevels.size()> buttons;
  mt::Ref<mt::Label> blurb;
  mt::Color chosenColor{1, 1, 1, 1};
  mt::Color otherColor{0.5f, 0.5f, 0.5f, 1};

  const char* ClassName() const override { return "LevelSwitch"; }
  void Update() override;
  void Choose(Level level);

 private:
  void Show();
  int shownSet_ = -1;
  Level shown_ = Level::Normal;
};

}  // namespace musictoy
