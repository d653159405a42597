#pragma once
// The scene's keeper of the coin balance and of the lockable content: the shared lock overlays and
// the two lock dialogs (a video for `Simple` items, a purchase for `Shop` items), the reward dialog
// of the timed rewards, the video reward amount, the item numbering and generated prices, and the
// success and deny sounds. The balance itself lives in the Wallet; `currency` is this controller's
// copy, refreshed whenever anybody changes the balance.
#include <cstdint>
#include <string>
#include <vector>

#include "app/rewards/lock_item.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/label.h"

namespace musictoy {

class TimeBasedItem;

// Raised on a controller's first frame.
using RVLoadedEvent = mt::CallbackList;

class RewardedVideoController : public mt::Behaviour {
 public:
  static mt::Ref<RewardedVideoController> Instance;

  bool debug = false;
  bool noLockItems = false;
  mt::Ref<LockItem> currentLockItem;
  std::vector<ListOfList> lockItems;
  bool autogenerateShopPrices = false;
  bool useCustomCurrency = false;
  int32_t currency = 0;
  bool dontUseMultipliers = false;
  std::vector<float> itemsRewardMultiplier{1.0f, 1.25f, 1.25f, 2.0f, 3.0f, 4.0f, 5.0f};
  mt::Ref<mt::Label> multiplierLabel;
  mt::Ref<mt::Label> currencyLabel;
  mt::Ref<mt::Label> currentLockItemPriceLabel;
  mt::Ref<mt::Label> buyPriceLabel;
  mt::Ref<mt::GameObject> simpleLockUI;
  mt::Ref<mt::GameObject> simpleLockDialogUI;
  mt::Ref<mt::GameObject> shopLockUI;
  mt::Ref<mt::GameObject> shopLockDialogUI;
  mt::Ref<mt::GameObject> rewardDialogUI;
  mt::Ref<mt::Label> rewardAmountLabel;
  int32_t videoRewardAmount = 2000;
  int32_t freeRewardAmount = 500;
  mt::Ref<TimeBasedItem> currentTimeBasedItem;
  mt::AudioClipPtr successSound;
  mt::AudioClipPtr denySound;
  mt::Ref<mt::AudioSource> aSource;
  // Raised on the controller's first frame.
  static RVLoadedEvent OnRewardedVideoControllerLoad;
  std::vector<mt::Ref<LockItem>> shopItems;
  int32_t startVideoRewardAmount = 0;
  TypeOfReward currentRewardType = TypeOfReward::Free;
  int32_t startCurrency = 0;

  const char* ClassName() const override { return "RewardedVideoController"; }

  // Coins (negative to spend); `itemIndex` -1 means no multiplier. Returns `value` without a
  // multiplier, else the amount added.
  int32_t AddCurrency(int32_t value, int32_t itemIndex);
  bool CanBuy(int32_t price) const;
  void SaveCurrency();
  void UpdateCurrencyUI();
  int32_t GetItemRewardMultiplierByIndex(int32_t itemIndex) const;

  void SetLockItem(LockItem* item);
  void ClearLockItem();
  // Makes `item` current whatever was current before: the item whose dialog opens is the one
  // that dialog acts on.
  void FocusLockItem(LockItem* item);
  void UpdateLockUI(TypeOfLock typeLock, bool flag);
  void CloseLockUI(TypeOfLock typeLock);

  void ShowSimpleLockDialog();
  void CloseSimpleLockDialog();
  void SimpleLockDialogYes();
  void ShowShopLockDialog();
  void CloseShopLockDialog();
  void ShopLockDialogYes();
  void ShowVideoBanner();

  void PlaySound(const mt::AudioClipPtr& clip);
  void PlaySuccess();
  void PlayDeny();

  // The reward dialog and the video reward.
  void ShowRewardDialog(TypeOfReward rewardType);
  void CloseRewardDialog();
  void RewardDialogYes();
  void FreeReward();
  void VideoReward();
  void SetTimeBasedItem(TimeBasedItem* item);
  void ClearTimeBasedItem();
  void CheckForVideoRewardIncrease();
  // Countdown text: "2m:05s" up to an hour, "1h:02m" above.
  static std::string SecondsToTime(float seconds);
  // The generated price of the n-th `Shop` row (0-based) with multiplier m; never negative.
  static int32_t GeneratedPrice(float m, int n, int32_t startVideoRewardAmount, int32_t freeRewardAmount);

 protected:
  void Awake() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  // Registers how the class-wide values go back to program start with every run (mt::ClassState):
  // no controller, no subscribers.
  static const bool classStateRegistered;

  void UpdateRewardLabel(int32_t value);
  void InitListItems();
  void InitLockItems();
  void OnBalanceChanged();
  // A rewarded video paid; one ended (paid or not).
  void VideoPaid();
  void VideoEnded();

  bool subscribed_ = false;
  bool videoAsked_ = false;  // ShowVideoBanner asked for a video that has not ended yet
  bool videoPaid_ = false;   // and it paid
};

}  // namespace musictoy
