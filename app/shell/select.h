#pragma once
// The main menu: two carousels that wrap both ways, two panels, and the buttons that store the
// chosen launchpad set.
#include <vector>

#include "engine/core/game_object.h"

namespace musictoy {

class Select : public mt::Behaviour {
 public:
  static inline mt::Ref<Select> Instance;

  mt::Ref<mt::GameObject> selectContainer;
  mt::Ref<mt::GameObject> selectContainer2;
  std::vector<mt::Ref<mt::GameObject>> items;
  std::vector<mt::Ref<mt::GameObject>> items2;
  int itemIndex = 0;
  int maxIndex = 0;
  int prevIndex = 0;
  int itemIndex2 = 0;
  int maxIndex2 = 0;

  const char* ClassName() const override { return "Select"; }
  void Awake() override;
  void Start() override { ShowSelect(); }

  void SwitchLeft();
  void SwitchRight();
  void SwitchLeft2();
  void SwitchRight2();
  void ShowSelect();
  void OpenSelect2();
  void CloseSelect2();
  void LoadGameDubstep(int index);
  void LoadGameDubstep0() { LoadGameDubstep(0); }
  void LoadGameDubstep1() { LoadGameDubstep(1); }
  void LoadGameDubstep2() { LoadGameDubstep(2); }
};

}  // namespace musictoy
