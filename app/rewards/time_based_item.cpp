/*
 * Turns a stored claim time into a waiting or ready state and pays coins when a claim goes
 * through. At start the last claim is read from the preferences; from then on each frame measures
 * the time since it, fills the indicator and flips the item to ready. A press on a ready item goes
 * to the controller's dialog, and OnVideoShown later pays, stores the new claim time and starts
 * the wait again. The methods share `currentDate`, `oldDate` and `difference`, so the dates must
 * be refreshed before the timer text or a claim uses them.
 */
#include "app/rewards/time_based_item.h"

#include <charconv>

#include "app/ads/ads_manager.h"
#include "app/rewards/guarded.h"
#include "app/rewards/rewarded_video_controller.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"

namespace musictoy {

std::string TimeBasedItem::KeyFor(int32_t itemIndex) { return "timebaseditem_" + std::to_string(itemIndex); }

std::string TimeBasedItem::DumpInfo() const {
  return std::string(rewardType == TypeOfReward::Free ? "free " : "video ") + std::to_string(itemIndex) +
         (available ? " ready" : " waiting");
}

void TimeBasedItem::Awake() { UpdateEffect(); }

void TimeBasedItem::Start() {
  vc = RewardedVideoController::Instance;
  if (!vc) mt::Log::Error("RewardedVideoController not found!");
  CheckLastTimeOnStart();
}

void TimeBasedItem::Update() { UpdateIndicator(); }

void TimeBasedItem::CheckLastTimeOnStart() {
  currentDate = mt::DateTime::Now();
  const std::string stored = mt::PlayerPrefs::GetString(KeyFor(itemIndex), std::to_string(currentDate.ToBinary()));
  int64_t binary = 0;
  const char* end = stored.data() + stored.size();
  // The whole text must be a number: "123x" parses to 123 but leaves the end pointer short, so it
  // is refused too.
  if (auto r = std::from_chars(stored.data(), end, binary); r.ec != std::errc() || r.ptr != end) {
    // Unreadable text counts as no claim yet, as a missing key does.
    mt::Log::Warning("Stored claim time of " + KeyFor(itemIndex) + " is unreadable; counting from now");
    binary = currentDate.ToBinary();
  }
  oldDate = mt::DateTime::FromBinary(binary);
  // Equal dates mean there was no usable claim, and `available` then keeps the value it was set up
  // with. Nothing is stored here; the key is written by a claim.
  if (oldDate != currentDate) {
    difference = currentDate - oldDate;
    available = difference.TotalSeconds() >= static_cast<double>(timeBetweenOperations);
    if (mt::Sprite* s = timeIndicator.Get()) s->fillAmount = available ? 1.0f : 0.0f;
  }
  UpdateEffect();
}

void TimeBasedItem::UpdateIndicator() {
  currentDate = mt::DateTime::Now();
  if (!available) {
    difference = currentDate - oldDate;
    // With an interval of 3600 and 900 seconds gone the fill is 0.25. A clock set back gives a
    // negative fill, and the item goes on waiting.
    const float fill = static_cast<float>(difference.TotalSeconds()) / timeBetweenOperations;
    if (mt::Sprite* s = timeIndicator.Get()) {
      s->fillAmount = fill;  // the widget keeps it within 0..1
      if (static_cast<float>(s->fillAmount) >= 1.0f) {
        available = true;
        UpdateEffect();
      }
    }
  }
  UpdateTimer();
}

void TimeBasedItem::UpdateTimer() {
  mt::Label* label = timerLabel.Get();
  if (!label || available) return;
  label->text =
      RewardedVideoController::SecondsToTime(timeBetweenOperations - static_cast<float>(difference.TotalSeconds()));
}

void TimeBasedItem::UpdateEffect() {
  if (mt::GameObject* effect = availableEffect.Get()) effect->SetActive(available);
  mt::Label* label = timerLabel.Get();
  if (!label) return;
  // A ready video item hides its countdown, while a free one keeps the label and shows the word
  // instead. UpdateTimer leaves the label alone once the item is ready, so the word stays.
  if (rewardType == TypeOfReward::Video)
    label->GetGameObject()->SetActive(!available);
  else if (available)
    label->text = mt::Tr("FREE!");
}

void TimeBasedItem::ShowUserDialog() {
  RewardedVideoController* rvc = vc.Get();
  if (!rvc) return;
  if (available) {
    rvc->ShowRewardDialog(rewardType);
    rvc->SetTimeBasedItem(this);
  } else {
    rvc->PlayDeny();
  }
}

void TimeBasedItem::OnVideoShown() {
  if (!available) return;
  {
    // The payment and the new claim time land together or not at all. The stored claim time is
    // read again under the store's write lock: another copy of the app may have claimed since
    // this one last looked, and then the gift is not paid twice.
    mt::PlayerPrefs::Transaction together;
    const std::string stored = mt::PlayerPrefs::GetString(KeyFor(itemIndex));
    int64_t binary = 0;
    const char* end = stored.data() + stored.size();
    if (auto r = std::from_chars(stored.data(), end, binary); r.ec == std::errc() && r.ptr == end && !stored.empty()) {
      const mt::DateTime claimed = mt::DateTime::FromBinary(binary);
      // Example with a 3600 second interval: this copy counts from 10:00, the store says 11:05 and
      // it is 11:10. The dates differ and 300 seconds is under the interval, so the later claim is
      // adopted and nothing is paid.
      if (claimed != oldDate && (currentDate - claimed).TotalSeconds() < static_cast<double>(timeBetweenOperations)) {
        oldDate = claimed;
        available = false;
      }
    }
    if (available) {
      if (RewardedVideoController* rvc = RewardedVideoController::Instance.Get())
        rvc->AddCurrency(rewardType == TypeOfReward::Free ? rvc->freeRewardAmount : rvc->videoRewardAmount, -1);
      UpdateLastTime();
    }
  }
  available = false;
  UpdateEffect();
  AdsManager::OnRewardedVideoShown -= Guarded(this, &TimeBasedItem::OnVideoShown, "OnVideoShown");
}

void TimeBasedItem::UpdateLastTime() {
  // The claim time is the one taken by the latest Update, and `oldDate` gets the same value, so
  // the running count and the stored one agree.
  mt::PlayerPrefs::SetString(KeyFor(itemIndex), std::to_string(currentDate.ToBinary()));
  oldDate = currentDate;
}

}  // namespace musictoy
