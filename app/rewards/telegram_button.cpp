#include "app/rewards/telegram_button.h"

#include <cstdlib>

#include "app/rewards/shop.h"
#include "app/rewards/wallet.h"
#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

ChannelLinks ChannelLinks::FromEnvironment() {
  ChannelLinks links;
  // getenv returns null for an unset variable, and a std::string must not be assigned null; the
  // link then stays empty.
  if (const char* v = std::getenv("MUSICTOY_CHANNEL_URL_RU")) links.ruURL = v;
  if (const char* v = std::getenv("MUSICTOY_CHANNEL_URL")) links.otherURL = v;
  return links;
}

bool ChannelLinks::Usable() const { return mt::Device::IsOpenableUrl(ruURL) && mt::Device::IsOpenableUrl(otherURL); }

bool TelegramButton::IsRussian() { return mt::Device::SystemLanguage() == "ru"; }

std::string TelegramButton::DumpInfo() const {
  return rewardEarned ? "earned" : (routineIsStarted ? "paying" : "not earned");
}

void TelegramButton::Awake() {
  debug = false;
  // The key is written only when the reward is paid, so its presence is the earned state.
  rewardEarned = mt::PlayerPrefs::HasKey(tgRewardPrefName);
  UpdateMainLabel();
  UpdateRewardLabel();
}

void TelegramButton::UpdateMainLabel() {
  const bool ru = IsRussian();
  const char* text = rewardEarned ? (ru ? ruGoTo : enGoTo) : (ru ? ruSubscribe : enSubscribe);
  if (mt::Label* l = mainTextToolkit.Get()) l->text = text;
  if (mt::UiText* t = mainTextNative.Get()) t->text = text;
}

void TelegramButton::UpdateRewardLabel() {
  // Before the payment this shows the amount, "+500" for the default rewardValue.
  const std::string text =
      rewardEarned ? (IsRussian() ? ruRewardEarned : enRewardEarned) : "+" + std::to_string(rewardValue);
  if (mt::Label* l = rewardTextToolkit.Get()) l->text = text;
  if (mt::UiText* t = rewardTextNative.Get()) t->text = text;
}

void TelegramButton::OnClick() {
  if (routineIsStarted) return;
  // debug holds back only the link; the reward below is still paid.
  if (!debug) mt::Device::OpenURL(IsRussian() ? ruURL : otherURL);
  if (!rewardEarned) GiveReward();
}

void TelegramButton::GiveReward() { StartCoroutine(RewardRoutine(), "RewardRoutine"); }

mt::Task TelegramButton::RewardRoutine() {
  routineIsStarted = true;
  co_await mt::WaitForSeconds{static_cast<float>(rewardDelay)};
  {
    // Paid and recorded together: a reward is never paid twice, nor recorded unpaid.
    // The mark is read again under the store's write lock: another copy of the app may have
    // been paid meanwhile.
    mt::PlayerPrefs::Transaction together;
    if (!mt::PlayerPrefs::HasKey(tgRewardPrefName)) {
      if (giveRewardEvent) giveRewardEvent.Run(rewardValue);
      mt::PlayerPrefs::SetInt(tgRewardPrefName, 1);
    }
    rewardEarned = true;
  }
  UpdateMainLabel();
  UpdateRewardLabel();
  routineIsStarted = false;
}

void CustomReward::GiveCustomReward(int32_t value) {
  mt::Log::Info("GiveCustomReward value: " + std::to_string(value));
  // Only one of the two branches runs, so the amount is added once.
  if (ShopController* shop = ShopController::Instance.Get())
    shop->AddCurrency(value);
  else
    Wallet::Add(value);
}

}  // namespace musictoy
