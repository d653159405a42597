#pragma once
// Shared fixture of the reward tests: the advert fixture's fresh engine, in-memory store and reset
// facade, plus a registered recording adapter, a controller built with its dialogs and overlays,
// and lock items in lists.
#include <functional>
#include <string>
#include <vector>

#include "../ads/ads_test_support.h"
#include "app/rewards/lock_item.h"
#include "app/rewards/rewarded_video_controller.h"
#include "app/rewards/wallet.h"
#include "engine/audio/audio_clip.h"

namespace musictoy {

class RewardsTest : public AdsTest {
 protected:
  // A facade that uses rewarded videos, with a registered adapter that records the requests.
  RecordingAds* MakeAds() {
    MakeFacade([](AdsManager& f) { f.useRewardBasedVideo = true; });
    RecordingAds* ads = MakeComponent<RecordingAds>("Network");
    ads->InitAds();
    return ads;
  }

  // Lock items on objects of their own, one list per entry of `lists` (the types of its rows);
  // the controller is made first so the items find it. `setup` sets the controller's fields.
  struct Built {
    RewardedVideoController* rvc = nullptr;
    std::vector<std::vector<LockItem*>> items;
  };
  Built MakeController(const std::vector<std::vector<TypeOfLock>>& lists,
                       const std::function<void(RewardedVideoController&)>& setup = {},
                       const std::function<void(LockItem&)>& itemSetup = {}) {
    Built b;
    engine.BeginBuild();
    mt::GameObject* root = mt::GameObject::Create("Rewards");
    b.rvc = root->AddComponent<RewardedVideoController>();
    auto child = [&](const std::string& name, bool active) {
      mt::GameObject* o = mt::GameObject::Create(name, root);
      o->SetActive(active);
      return o;
    };
    b.rvc->simpleLockUI = child("SimpleLock", false);
    b.rvc->shopLockUI = child("ShopLock", false);
    b.rvc->simpleLockDialogUI = child("SimpleDialog", false);
    b.rvc->shopLockDialogUI = child("ShopDialog", false);
    b.rvc->rewardDialogUI = child("RewardDialog", false);
    b.rvc->currencyLabel = child("Balance", true)->AddComponent<mt::Label>();
    b.rvc->rewardAmountLabel = child("RewardAmount", true)->AddComponent<mt::Label>();
    b.rvc->buyPriceLabel = child("BuyPrice", true)->AddComponent<mt::Label>();
    b.rvc->currentLockItemPriceLabel = child("Price", true)->AddComponent<mt::Label>();
    b.rvc->successSound = mt::AudioClip::Create("ui_success", 10, 1, 48000);
    b.rvc->denySound = mt::AudioClip::Create("ui_deny", 10, 1, 48000);
    for (size_t k = 0; k < lists.size(); ++k) {
      ListOfList list;
      b.items.emplace_back();
      for (size_t i = 0; i < lists[k].size(); ++i) {
        mt::GameObject* o = mt::GameObject::Create("Item" + std::to_string(k) + "_" + std::to_string(i));
        auto* item = o->AddComponent<LockItem>();
        item->typeLock = lists[k][i];
        item->lockOnStart = true;
        if (itemSetup) itemSetup(*item);
        b.items.back().push_back(item);
        list.listItems.push_back(ListItem{item});
      }
      b.rvc->lockItems.push_back(list);
    }
    if (setup) setup(*b.rvc);
    engine.EndBuild();
    return b;
  }

  static std::string Text(const mt::Ref<mt::Label>& l) { return l ? l->text : "<none>"; }
  static bool Active(const mt::Ref<mt::GameObject>& o) { return o && o->ActiveSelf(); }
};

}  // namespace musictoy
