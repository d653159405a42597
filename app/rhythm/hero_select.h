#pragma once
// The rhythm game's screens: a carousel of pad sets on the select screen, the game screen and the
// end screen, a two-page menu with a back button, and the mode buttons that open the shown set.
// HeroSelect is the screen's carousel (the controller shows its end screen at game over);
// IngameSelect behaves the same and is published on its own.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace musictoy {

class CarouselSelect : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> selectContainer;
  mt::Ref<mt::GameObject> gameContainer;
  mt::Ref<mt::GameObject> endContainer;
  int32_t itemIndex = 0;
  std::vector<mt::Ref<mt::GameObject>> selectItems;
  int32_t mode = 0;
  mt::Ref<mt::GameObject> container0;
  mt::Ref<mt::GameObject> container1;

  void Awake() override;
  void Start() override;

  void SwitchLeft();
  void SwitchRight();
  void ShowSelect();
  void ShowGame();
  void ShowEnd();
  void LoadGame();
  void Next();
  void SetMode(int _mode);
  void SetMode1() { SetMode(1); }
  void SetMode2() { SetMode(2); }
  void SetMode3() { SetMode(3); }
  void SetMode4() { SetMode(4); }
  void BtnBack();

 protected:
  virtual void Publish() = 0;

 private:
  int32_t maxIndex = 0;
  int32_t prevIndex = 0;
};

class HeroSelect : public CarouselSelect {
 public:
  static inline mt::Ref<HeroSelect> Instance;
  const char* ClassName() const override { return "HeroSelect"; }

 protected:
  void Publish() override { Instance = this; }
};

class IngameSelect : public CarouselSelect {
 public:
  static inline mt::Ref<IngameSelect> Instance;
  const char* ClassName() const override { return "IngameSelect"; }

 protected:
  void Publish() override { Instance = this; }
};

}  // namespace musictoy
