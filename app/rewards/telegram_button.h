#pragma once
// The channel button: a click opens the messenger channel's link (one for Russian-language devices,
// another for the rest) and, until the reward has been paid, pays a one-time coin reward a moment
// later through `giveRewardEvent`. CustomReward is the listener made for it: it pays into the
// shop's balance. Whether the reward was paid is stored under "Reward_Tg_url".
#include <cstdint>
#include <string>

#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/label.h"

namespace musictoy {

enum class UIType { Native = 0, Toolkit = 1 };

// The channel's two links for this run: MUSICTOY_CHANNEL_URL_RU and MUSICTOY_CHANNEL_URL.
struct ChannelLinks {
  std::string ruURL;
  std::string otherURL;
  static ChannelLinks FromEnvironment();
  // Both links are set and are links the device would open.
  bool Usable() const;
};

class TelegramButton : public mt::Behaviour {
 public:
  UIType uiType = UIType::Native;  // read by nothing; both kinds are written wherever set
  bool debug = false;
  std::string ruURL;
  std::string otherURL;
  mt::Ref<mt::Label> mainTextToolkit;
  mt::Ref<mt::Label> rewardTextToolkit;
  mt::Ref<mt::UiText> mainTextNative;
  mt::Ref<mt::UiText> rewardTextNative;
  int32_t rewardValue = 500;
  int32_t rewardDelay = 1;
  // Listeners are set up with the scene.
  mt::CallbackListOf<int32_t> giveRewardEvent;

  const char* ClassName() const override { return "TelegramButton"; }
  std::string DumpInfo() const override;

  void OnClick() override;
  bool rewardIsEarned() const { return rewardEarned; }
  bool isPaying() const { return routineIsStarted; }

 protected:
  void Awake() override;
  // Deactivation ends the routine; the next click may start it again.
  void OnDisable() override { routineIsStarted = false; }

 private:
  static constexpr const char* ruSubscribe = "Подпишись, чтобы получить награду";
  static constexpr const char* enSubscribe = "Subscribe to receive a reward";
  static constexpr const char* ruGoTo = "Перейти на канал";
  static constexpr const char* enGoTo = "Go to channel";
  static constexpr const char* ruRewardEarned = "Награда получена!";
  static constexpr const char* enRewardEarned = "Reward received!";

  void GiveReward();
  mt::Task RewardRoutine();
  void UpdateMainLabel();
  void UpdateRewardLabel();
  static bool IsRussian();

  bool rewardEarned = false;
  bool routineIsStarted = false;
  std::string tgRewardPrefName = "Reward_Tg_url";
};

class CustomReward : public mt::Behaviour {
 public:
  const char* ClassName() const override { return "CustomReward"; }
  // Pays `value` coins into the shop's balance (into the stored balance when there is no shop).
  void GiveCustomReward(int32_t value);
};

}  // namespace musictoy
