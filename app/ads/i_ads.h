#pragma once
// An advert network as the advert facade drives it. An adapter derives from IAds, registers itself
// with AdsManager::InitAds once its network is ready, and reports finished rewarded videos through
// OnRewardedAdComplete.
#include <cstddef>
#include <utility>

#include "engine/core/callback_list.h"
#include "engine/core/component.h"

class IAds : public mt::Behaviour {
 public:
  // Only subscribing and unsubscribing are open to others; the adapter raises it.
  class InterstitialPlayedEvent {
   public:
    void Subscribe(mt::Callback c) { list_.Subscribe(std::move(c)); }
    void Unsubscribe(const mt::Callback& c) { list_.Unsubscribe(c); }
    InterstitialPlayedEvent& operator+=(mt::Callback c) { Subscribe(std::move(c)); return *this; }
    InterstitialPlayedEvent& operator-=(const mt::Callback& c) { Unsubscribe(c); return *this; }
    size_t Count() const { return list_.Count(); }

   private:
    friend class IAds;
    // Starts with one do-nothing entry so that raising it never finds it empty.
    mt::CallbackList list_{mt::Callback::Of(+[] {})};
  };

  InterstitialPlayedEvent OnInterstitialPlayed;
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

  void OnInterstitialPlayedInvoke() { OnInterstitialPlayed.list_.Run(); }
  bool OnRewardedAdCompleteIsNull() const { return OnRewardedAdComplete.Empty(); }
  void RewardedAdCompleteEvent() {
    if (!OnRewardedAdCompleteIsNull()) OnRewardedAdComplete.Run();
  }
};
