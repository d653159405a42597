/*
 * Joins the wallet, the advert events and the lock items of a scene. Awake subscribes to the
 * events, hands out multipliers, numbers and prices, and only then takes over the stored balance.
 * After that, a dialog acts on currentLockItem or currentTimeBasedItem: making one current can
 * subscribe it to the paid-video event, and clearing it takes the subscription off, so a video
 * reaches just what was chosen. ShowVideoBanner starts a video, and VideoPaid and VideoEnded
 * choose its sound.
 */
#include "app/rewards/rewarded_video_controller.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/ads/ads_manager.h"
#include "app/rewards/guarded.h"
#include "app/rewards/time_based_item.h"
#include "app/rewards/wallet.h"
#include "engine/core/class_state.h"
#include "engine/core/log.h"

namespace musictoy {

mt::Ref<RewardedVideoController> RewardedVideoController::Instance;
RVLoadedEvent RewardedVideoController::OnRewardedVideoControllerLoad;
const bool RewardedVideoController::classStateRegistered = mt::ClassState::Register([] {
  Instance.Reset();
  OnRewardedVideoControllerLoad.Clear();
});

namespace {

using RVCType = RewardedVideoController;

// A float amount cut toward zero, kept inside the 32-bit range.
int32_t TruncateToInt32(double v) {
  // Converting a NaN or an out-of-range value to int32_t is undefined behaviour, so those cases
  // are answered before the cast. 12.9 becomes 12 and -12.9 becomes -12.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

void SetText(const mt::Ref<mt::Label>& l, const std::string& text) {
  if (mt::Label* label = l.Get()) label->text = text;
}

// 1.25 as "1.25", 2.0 as "2".
std::string ShortDecimal(float v) {
  char buf[32];
  // Without a format, to_chars gives the shortest text that reads back as the same float. It
  // writes no terminating zero, so the string is built up to r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// Every subscription the controller makes to the two advert events, in the order it makes them.
// A paid video sounds success, one that ends unpaid the deny clip (VideoPaid and VideoEnded).
#define MT_RVC_PAYERS(X) X(VideoPaid) X(CloseRewardDialog) X(CloseSimpleLockDialog) X(CloseShopLockDialog)
#define MT_RVC_LOCKERS(X) X(VideoEnded) X(CloseRewardDialog) X(CloseSimpleLockDialog) X(CloseShopLockDialog)

void RewardedVideoController::Awake() {
  // Set before InitLockItems, because each item's InitLockItem looks the controller up here.
  Instance = this;
// OnDisable expands the same two lists, so each removal uses the same object and name as its
// subscription; a name added to a list is covered in both places.
#define MT_SUB(name) AdsManager::OnRewardedVideoShown += Guarded(this, &RVCType::name, #name);
  MT_RVC_PAYERS(MT_SUB)
#undef MT_SUB
#define MT_SUB(name) AdsManager::OnRewardedVideoShown_Lock += Guarded(this, &RVCType::name, #name);
  MT_RVC_LOCKERS(MT_SUB)
#undef MT_SUB
  subscribed_ = true;
  Wallet::OnChanged += Guarded(this, &RVCType::OnBalanceChanged, "OnBalanceChanged");

  // The base amount is kept apart because CheckForVideoRewardIncrease overwrites
  // videoRewardAmount. Prices and bonuses are worked out from the base, so they do not grow on top
  // of earlier bonuses.
  startVideoRewardAmount = videoRewardAmount;
  freeRewardAmount = videoRewardAmount / 4;
  UpdateRewardLabel(-1);

  if (AdsManager* ads = AdsManager::Instance.Get(); ads && !ads->useRewardBasedVideo) GetGameObject()->SetActive(false);

  aSource = GetGameObject()->AddComponent<mt::AudioSource>();
  aSource->spatialBlend = 0;

  // Multipliers go first: InitLockItems reads them from the rows when it generates prices.
  InitListItems();
  InitLockItems();

  // Until here `currency` holds the amount the field was set up with; it is saved before the
  // wallet's balance replaces it.
  startCurrency = currency;
  currency = Wallet::Balance();
  if (currency == 0 && debug) {
    currency = 100000;
    SaveCurrency();
    UpdateCurrencyUI();
  }
  // The starting amount is granted only while no wallet exists. A player who has spent everything
  // has a wallet at zero and gets nothing here.
  if (useCustomCurrency && !Wallet::Exists()) AddCurrency(startCurrency, -1);
  UpdateCurrencyUI();
  if (dontUseMultipliers && multiplierLabel)
    if (mt::GameObject* parent = multiplierLabel->GetGameObject()->Parent()) parent->SetActive(false);
}

void RewardedVideoController::Start() {
  if (OnRewardedVideoControllerLoad) OnRewardedVideoControllerLoad.Run();
}

void RewardedVideoController::OnDisable() {
  // OnDestroy calls this again, and the flag turns the second call into a no-op.
  if (!subscribed_) return;
  subscribed_ = false;
#define MT_UNSUB(name) AdsManager::OnRewardedVideoShown -= Guarded(this, &RVCType::name, #name);
  MT_RVC_PAYERS(MT_UNSUB)
#undef MT_UNSUB
#define MT_UNSUB(name) AdsManager::OnRewardedVideoShown_Lock -= Guarded(this, &RVCType::name, #name);
  MT_RVC_LOCKERS(MT_UNSUB)
#undef MT_UNSUB
}

void RewardedVideoController::OnDestroy() {
  // Also covers a controller destroyed before it was ever enabled.
  OnDisable();
  // This subscription is not part of OnDisable, so a disabled controller still follows the balance
  // until it is destroyed.
  Wallet::OnChanged -= Guarded(this, &RVCType::OnBalanceChanged, "OnBalanceChanged");
}

void RewardedVideoController::OnBalanceChanged() {
  currency = Wallet::Balance();
  UpdateCurrencyUI();
}

// Matches multipliers to rows by position, starting anew in each list. Rows beyond the end of the
// table keep the multiplier they had, and each of them logs an error.
void RewardedVideoController::InitListItems() {
  for (size_t k = 0; k < lockItems.size(); ++k) {
    size_t p = 0;
    for (ListItem& row : lockItems[k].listItems) {
      row.useMultiplier = !dontUseMultipliers;
      if (p < itemsRewardMultiplier.size()) {
        row.multiplier = itemsRewardMultiplier[p];
        ++p;
      } else {
        mt::Log::Error("LockItems array length more than ItemsRewardMultiplier array length!! LockItems array #" +
                       std::to_string(k));
      }
    }
  }
}

int32_t RewardedVideoController::GeneratedPrice(float m, int n, int32_t startVideo, int32_t freeReward) {
  // Single-precision product, first m × n, then times the halved base.
  const float product = (m * static_cast<float>(n)) * static_cast<float>(startVideo / 2);
  // With m 1.25, n 2, startVideo 2000 and freeReward 500: 1.25 × 2 × 1000 is 2500, plus 500 × 1,
  // so 3000. The sum is made in 64 bits because the first term may already sit at the 32-bit
  // limit.
  const int64_t price = static_cast<int64_t>(TruncateToInt32(product)) + int64_t{freeReward} * (n - 1);
  // The first row of a list would come out at minus one free reward: it costs one free reward.
  if (n == 0) return freeReward > 0 ? freeReward : 0;
  return Wallet::Saturate(0, std::max<int64_t>(price, 0));
}

void RewardedVideoController::InitLockItems() {
  if (noLockItems) return;
  if (lockItems.empty()) {
    mt::Log::Error("Lock items array is empty!");
  } else {
    for (size_t k = 0; k < lockItems.size(); ++k) {
      // The first list counts from 100, the second from 200. The number is part of the key an
      // item's state is stored under, so moving a row or a list makes its item read another item's
      // state. A list has room for 100 rows before it runs into the next one's numbers.
      int32_t a = static_cast<int32_t>(100 * (k + 1));
      int n = 0;
      for (ListItem& row : lockItems[k].listItems) {
        LockItem* item = row.lockItem.Get();
        if (item) {
          // The number has to be in place before InitLockItem, which builds the storage key from
          // it.
          item->itemIndex = a;
          item->InitLockItem();
          if (item->typeLock == TypeOfLock::Shop) {
            if (autogenerateShopPrices) {
              // The multiplier follows the row's position among all rows, while n counts just the
              // Shop items before it. A Shop item in the third row behind two Simple ones has the
              // third multiplier but n 0, so it costs one free reward.
              const float m = row.useMultiplier ? row.multiplier : 1.0f;
              const int32_t price = GeneratedPrice(m, n, startVideoRewardAmount, freeRewardAmount);
              item->price = price;
              row.price = price;
            }
            shopItems.emplace_back(item);
            ++n;
          }
        }
        // Counted for empty rows too, so a missing item does not shift the numbers after it.
        ++a;
      }
    }
  }
  // Needs shopItems filled, since the bonus counts the unlocked ones among them.
  CheckForVideoRewardIncrease();
}

int32_t RewardedVideoController::AddCurrency(int32_t value, int32_t itemIndex) {
  float m = 1.0f;
  if (itemIndex != -1 && !dontUseMultipliers && itemIndex >= 0 &&
      itemIndex < static_cast<int32_t>(itemsRewardMultiplier.size()))
    m = itemsRewardMultiplier[static_cast<size_t>(itemIndex)];
  // The fraction is dropped: 1001 coins at 1.25 make 1251.25, and 1251 are added. An index outside
  // the table leaves the multiplier at 1.
  const int32_t amount = TruncateToInt32(m * static_cast<float>(value));
  currency = Wallet::Add(amount);
  UpdateCurrencyUI();
  return itemIndex == -1 ? value : amount;
}

bool RewardedVideoController::CanBuy(int32_t price) const { return currency >= price; }

void RewardedVideoController::SaveCurrency() { Wallet::Set(currency); }

void RewardedVideoController::UpdateCurrencyUI() { SetText(currencyLabel, std::to_string(currency)); }

int32_t RewardedVideoController::GetItemRewardMultiplierByIndex(int32_t itemIndex) const {
  // The fraction is lost, so 1.25 gives 1. An index outside the table, negative ones included,
  // makes at() throw std::out_of_range.
  return static_cast<int32_t>(itemsRewardMultiplier.at(static_cast<size_t>(itemIndex)));
}

void RewardedVideoController::SetLockItem(LockItem* item) {
  if (LockItem* current = currentLockItem.Get(); current && current->useGlobalLock) {
    ClearLockItem();
    return;
  }
  currentLockItem = item;
  if (!item) return;
  if (item->typeLock == TypeOfLock::Shop) {
    SetText(currentLockItemPriceLabel, std::to_string(item->price));
    SetText(buyPriceLabel, "-" + std::to_string(item->price));
  } else {
    // From here the next paid video unlocks this item, unless ClearLockItem takes the subscription
    // off first.
    AdsManager::OnRewardedVideoShown += Guarded(item, &LockItem::Unlock, "Unlock");
  }
  if (!dontUseMultipliers && multiplierLabel) {
    const int64_t k = int64_t{item->itemIndex} - 1;
    if (k >= 1 && k < static_cast<int64_t>(itemsRewardMultiplier.size())) {
      multiplierLabel->text = ShortDecimal(itemsRewardMultiplier[static_cast<size_t>(k)]);
      if (mt::GameObject* parent = multiplierLabel->GetGameObject()->Parent()) parent->SetActive(true);
    }
  }
}

void RewardedVideoController::ClearLockItem() {
  LockItem* current = currentLockItem.Get();
  // The item's object is gone: there is no pointer left to unsubscribe with, and its guarded
  // callback does nothing by itself.
  if (!current) {
    currentLockItem.Reset();
    return;
  }
  AdsManager::OnRewardedVideoShown -= Guarded(current, &LockItem::Unlock, "Unlock");
  currentLockItem.Reset();
}

void RewardedVideoController::FocusLockItem(LockItem* item) {
  // Cleared first, because SetLockItem does not install a new item while one with the global lock
  // is current.
  ClearLockItem();
  SetLockItem(item);
}

void RewardedVideoController::UpdateLockUI(TypeOfLock typeLock, bool flag) {
  mt::SetActive(typeLock == TypeOfLock::Shop ? shopLockUI : simpleLockUI, !flag);
}

void RewardedVideoController::CloseLockUI(TypeOfLock typeLock) {
  mt::SetActive(typeLock == TypeOfLock::Shop ? shopLockUI : simpleLockUI, false);
  if (multiplierLabel)
    if (mt::GameObject* parent = multiplierLabel->GetGameObject()->Parent()) parent->SetActive(false);
}

void RewardedVideoController::ShowSimpleLockDialog() { mt::SetActive(simpleLockDialogUI, true); }

void RewardedVideoController::ShowShopLockDialog() { mt::SetActive(shopLockDialogUI, true); }

void RewardedVideoController::CloseSimpleLockDialog() {
  mt::SetActive(simpleLockDialogUI, false);
  // An item with its own overlay stays current only while its dialog is open; one with the global
  // lock stays current after it closes.
  if (LockItem* current = currentLockItem.Get(); current && !current->useGlobalLock) ClearLockItem();
}

void RewardedVideoController::CloseShopLockDialog() { mt::SetActive(shopLockDialogUI, false); }

void RewardedVideoController::SimpleLockDialogYes() {
  // Otherwise the video watched for the lock would also pay out a timed reward that is still
  // subscribed.
  ClearTimeBasedItem();
  ShowVideoBanner();
}

void RewardedVideoController::ShopLockDialogYes() {
  LockItem* item = currentLockItem.Get();
  if (!item) return;
  Wallet::Refresh();  // the stored balance: another copy of the app may have spent meanwhile
  // An early answer for the sound and the dialog; Buy checks the balance again inside its
  // transaction, and that check decides.
  if (currency < item->price) {
    PlayDeny();
    return;
  }
  CloseShopLockDialog();
  item->Buy();
  UpdateCurrencyUI();
  // One more unlocked Shop item raises the video reward.
  CheckForVideoRewardIncrease();
  PlaySuccess();
}

void RewardedVideoController::ShowVideoBanner() {
  if (!AdsManager::Instance) {
    mt::Log::Info("Video Show");
    return;
  }
  // The facade empties its payers after every video: this one must be heard of again, once.
  AdsManager::OnRewardedVideoShown -= Guarded(this, &RVCType::VideoPaid, "VideoPaid");
  AdsManager::OnRewardedVideoShown += Guarded(this, &RVCType::VideoPaid, "VideoPaid");
  // Both flags are set before the call, so an ending raised during it already finds them right.
  videoAsked_ = true;
  videoPaid_ = false;
  AdsManager::ShowRewarded();
}

void RewardedVideoController::VideoPaid() {
  videoPaid_ = true;
  PlaySuccess();
}

void RewardedVideoController::VideoEnded() {
  // A paid video ends twice (granted, then closed): the deny clip is for the video asked for here
  // that ended without paying.
  if (videoAsked_ && !videoPaid_) PlayDeny();
  // Clearing both makes the second ending of a paid video silent: it finds videoAsked_ false.
  videoAsked_ = false;
  videoPaid_ = false;
}

void RewardedVideoController::PlaySound(const mt::AudioClipPtr& clip) {
  if (mt::AudioSource* voice = aSource.Get(); voice && clip) voice->PlayOneShot(clip);
}

void RewardedVideoController::PlaySuccess() { PlaySound(successSound); }

void RewardedVideoController::PlayDeny() { PlaySound(denySound); }

// --- the reward dialog ---

void RewardedVideoController::UpdateRewardLabel(int32_t value) {
  SetText(rewardAmountLabel, "+" + std::to_string(value == -1 ? videoRewardAmount : value));
}

void RewardedVideoController::CheckForVideoRewardIncrease() {
  const int32_t step = startVideoRewardAmount < 100 ? 10 : 100;
  // Integer division rounds the quarter down to a whole step. A base of 2000 gives 500 for each
  // unlocked Shop item, and 450 gives 112, cut to 100. A base of 90 uses steps of 10: 22 becomes
  // 20.
  const int32_t bonus = (startVideoRewardAmount / 4) / step * step;
  int64_t unlocked = 0;
  for (const mt::Ref<LockItem>& item : shopItems)
    if (item && item->available) ++unlocked;
  videoRewardAmount = Wallet::Saturate(startVideoRewardAmount, int64_t{bonus} * unlocked);
  UpdateRewardLabel(-1);
}

void RewardedVideoController::ShowRewardDialog(TypeOfReward rewardType) {
  currentRewardType = rewardType;
  UpdateRewardLabel(rewardType == TypeOfReward::Video ? videoRewardAmount : freeRewardAmount);
  mt::SetActive(rewardDialogUI, true);
}

void RewardedVideoController::CloseRewardDialog() {
  ClearTimeBasedItem();
  mt::SetActive(rewardDialogUI, false);
}

void RewardedVideoController::RewardDialogYes() {
  mt::Ref<LockItem> remembered = currentLockItem;
  // Takes the lock item's Unlock off the paid-video event, so a video watched for the reward does
  // not open the lock as well.
  ClearLockItem();
  if (currentRewardType == TypeOfReward::Free) {
    // Must come before CloseRewardDialog, which clears currentTimeBasedItem.
    if (TimeBasedItem* timed = currentTimeBasedItem.Get()) timed->OnVideoShown();
    CloseRewardDialog();
    PlaySuccess();
    currentLockItem = remembered;  // current again, but its unlock is no longer subscribed
  } else {
    ShowVideoBanner();
  }
}

void RewardedVideoController::FreeReward() { AddCurrency(freeRewardAmount, -1); }

void RewardedVideoController::VideoReward() { AddCurrency(videoRewardAmount, -1); }

void RewardedVideoController::SetTimeBasedItem(TimeBasedItem* item) {
  currentTimeBasedItem = item;
  if (item) AdsManager::OnRewardedVideoShown += Guarded(item, &TimeBasedItem::OnVideoShown, "OnVideoShown");
}

void RewardedVideoController::ClearTimeBasedItem() {
  TimeBasedItem* item = currentTimeBasedItem.Get();
  if (!item) {
    currentTimeBasedItem.Reset();
    return;
  }
  // Removed while the pointer is still at hand, since the subscription is matched by object and
  // name.
  AdsManager::OnRewardedVideoShown -= Guarded(item, &TimeBasedItem::OnVideoShown, "OnVideoShown");
  currentTimeBasedItem.Reset();
}

std::string RewardedVideoController::SecondsToTime(float seconds) {
  const int32_t t = TruncateToInt32(seconds);
  // At least one digit, then at least two, zero-padded after any sign ("-05").
  auto two = [](int32_t v) {
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    std::string digits = std::to_string(v < 0 ? -int64_t{v} : int64_t{v});
    if (digits.size() < 2) digits.insert(0, "0");
    return (v < 0 ? "-" : "") + digits;
  };
  // Exactly 3600 stays in the minutes form, "60m:00s". 3725 gives 1 hour and 62 - 60 = 2 minutes,
  // "1h:02m", with the 5 seconds dropped.
  if (seconds > 3600.0f) {
    const int32_t hours = t / 3600;
    const int32_t minutes = t / 60 - hours * 60;
    return std::to_string(hours) + "h:" + two(minutes) + "m";
  }
  const int32_t minutes = t / 60;
  const int32_t secs = t - minutes * 60;
  return std::to_string(minutes) + "m:" + two(secs) + "s";
}

}  // namespace musictoy
