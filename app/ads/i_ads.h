#pragma once
// An advert network as the advert facade drives it. An adapter derives from IAds, registers itself
// with AdsManager::InitAds once its network is ready, and reports finished rewarded videos through
// OnRewardedAdComplete.
#include "engine/core/callback_list.h"
#include "engine/core/component.h"

namespace musictoy {

class IAds : public mt::Behaviour {
 public:
  // Raised by the adapter when an interstitial has played. Starts with one do-nothing entry so
  // that raising it never finds it empty.
  mt::CallbackList OnInterstitialPlayed{mt::Callback::Of(+[] {})};
  // Run each time a rewarded video ends, by granting its reward or by being closed.
  mt::CallbackList OnRewardedAdComplete;

  const char* ClassName() const override { return "IAds"; }

  virtual void InitAds() = 0;
  virtual void ShowBanner() = 0;
  virtual void HideBanner() = 0;
  virtual void ShowInterstitial() = 0;
  // An empty list means no callback.
  virtual void ShowRewarded(mt::CallbackList rewardCallback) = 0;
  virtual void DisableAds() = 0;
  virtual bool IsRewardedAvailable() = 0;

 protected:
  IAds() = default;

  void OnInterstitialPlayedInvoke() { OnInterstitialPlayed.Run(); }
  bool OnRewardedAdCompleteIsNull() const { return OnRewardedAdComplete.Empty(); }
  void RewardedAdCompleteEvent() {
    if (!OnRewardedAdCompleteIsNull()) OnRewardedAdComplete.Run();
  }
};

}  // namespace musictoy
