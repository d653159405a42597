/*
 * Keeps one piece of content locked or unlocked and mirrors that state in PlayerPrefs.
 * InitLockItem reads the stored value, then Lock or Unlock writes it back and switches the
 * overlay, which is either the item's own or the controller's shared one. ShowLockDialog hands the
 * item to the controller, whose dialog leads to Unlock after a paid video or to Buy for coins.
 */
#include "app/rewards/lock_item.h"

#include "app/ads/ads_manager.h"
#include "app/rewards/guarded.h"
#include "app/rewards/rewarded_video_controller.h"
#include "app/rewards/wallet.h"
#include "engine/core/class_state.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

LockItemUnlock LockItem::OnLockItemUnlock;
namespace {
[[maybe_unused]] const bool kClassStateRegistered =
    mt::ClassState::Register([] { LockItem::OnLockItemUnlock.Clear(); });
}  // namespace

std::string LockItem::KeyFor(int32_t itemIndex) { return "lockitem_" + std::to_string(itemIndex); }

bool LockItem::IsStoredUnlocked(int32_t itemIndex) { return mt::PlayerPrefs::GetInt(KeyFor(itemIndex), 0) == 1; }

std::string LockItem::DumpInfo() const {
  return std::string(typeLock == TypeOfLock::Shop ? "shop " : "simple ") + std::to_string(itemIndex) +
         (available ? " unlocked" : " locked");
}

void LockItem::OnEnable() {
  InitLockItem();
  if (useGlobalLock) AdsManager::OnRewardedVideoShown += Guarded(this, &LockItem::InitLockItem, "InitLockItem");
}

void LockItem::OnDisable() {
  if (RewardedVideoController* rvc = RVC.Get()) {
    rvc->CloseLockUI(typeLock);
    rvc->ClearLockItem();
  }
  if (useGlobalLock) AdsManager::OnRewardedVideoShown -= Guarded(this, &LockItem::InitLockItem, "InitLockItem");
}

void LockItem::InitLockItem() {
  RVC = RewardedVideoController::Instance;
  RewardedVideoController* rvc = RVC.Get();
  available = IsStoredUnlocked(itemIndex);
  // Debug opens the item in memory only: with lockOnStart set, neither Unlock nor Lock runs below,
  // so the stored value stays.
  if (rvc && rvc->debug) available = true;
  if (!isInitialized) {
    // The first initialisation only reads the state; the next one shows it.
    isInitialized = true;
    return;
  }
  if (useGlobalLock && rvc) rvc->SetLockItem(this);
  // Without lockOnStart the item is stored as unlocked at once; with it, an available item is left
  // alone and any other is written as 0.
  if (!lockOnStart)
    Unlock();
  else if (!available)
    Lock();
}

void LockItem::Lock() {
  available = false;
  mt::PlayerPrefs::SetInt(KeyFor(itemIndex), 0);
  UpdateLockUI(false);
}

void LockItem::Unlock() {
  available = true;
  mt::PlayerPrefs::SetInt(KeyFor(itemIndex), 1);
  UpdateLockUI(true);
  // SetLockItem subscribes this for a Simple item; once unlocked, later videos must not unlock it
  // again.
  AdsManager::OnRewardedVideoShown -= Guarded(this, &LockItem::Unlock, "Unlock");
  if (OnLockItemUnlock) OnLockItemUnlock.Run();
}

void LockItem::UpdateLockUI(bool flag) {
  if (!useGlobalLock) {
    if (mt::GameObject* ui = localLockUI.Get())
      ui->SetActive(!flag);
    else
      mt::Log::Warning("Item's local LockUI not found!");
    return;
  }
  if (RewardedVideoController* rvc = RVC.Get()) rvc->UpdateLockUI(typeLock, flag);
}

void LockItem::ShowLockDialog() {
  RewardedVideoController* rvc = RVC.Get();
  if (!rvc) return;
  rvc->FocusLockItem(this);
  if (typeLock == TypeOfLock::Shop)
    rvc->ShowShopLockDialog();
  else
    rvc->ShowSimpleLockDialog();
}

void LockItem::Buy() {
  RewardedVideoController* rvc = RVC.Get();
  if (!rvc || price < 0) return;  // a negative price would pay the buyer
  // Paid and unlocked together, or neither; the balance and the lock are read under the store's
  // write lock, so what another copy of the app did meanwhile counts.
  mt::PlayerPrefs::Transaction together;
  // Already unlocked in the store: the overlay is brought up to date and no coins are taken.
  if (IsStoredUnlocked(itemIndex)) {
    Unlock();
    return;
  }
  if (Wallet::Balance() < price) {
    Wallet::Refresh();
    return;
  }
  // The -1 keeps the item multipliers out of the payment.
  rvc->AddCurrency(-price, -1);
  Unlock();
}

}  // namespace musictoy
