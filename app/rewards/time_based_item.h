#pragma once
// A reward button that can be claimed once and then again each time its interval has passed: a
// free coin gift (`Free`) or coins for a rewarded video (`Video`). The last claim is stored under
// "timebaseditem_" + number as the 64-bit local date form, so the interval runs on while the app is
// closed. Claims go through the controller's reward dialog.
#include <cstdint>
#include <string>

#include "app/rewards/lock_item.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/platform/date_time.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class RewardedVideoController;

class TimeBasedItem : public mt::Behaviour {
 public:
  int32_t itemIndex = 0;
  float timeBetweenOperations = 3600.0f;
  bool available = false;
  TypeOfReward rewardType = TypeOfReward::Video;
  mt::Ref<mt::Sprite> timeIndicator;
  mt::Ref<mt::GameObject> availableEffect;
  mt::Ref<mt::Label> timerLabel;
  mt::DateTime currentDate;
  mt::DateTime oldDate;
  mt::TimeSpan difference;
  mt::Ref<RewardedVideoController> vc;

  static std::string KeyFor(int32_t itemIndex);

  const char* ClassName() const override { return "TimeBasedItem"; }
  std::string DumpInfo() const override;

  // The item's button: opens the claim dialog, or refuses with the deny sound.
  void ShowUserDialog();
  // Pays the reward and starts a new interval.
  void OnVideoShown();

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void UpdateIndicator();
  void UpdateTimer();
  void UpdateEffect();
  void UpdateLastTime();
  void CheckLastTimeOnStart();
};

}  // namespace musictoy
