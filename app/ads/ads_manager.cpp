/*
 * Passes advert requests on to the adapter held in adsScript; until InitAds has set isInit, no
 * show or hide request reaches one. Ordinary interstitials are also gated by canShowInterstitial,
 * which a show clears and a timed call on the facade sets again. Results come back through the
 * adapter's own lists, to which the static handlers here subscribe. The operations are static but
 * read their options from Instance, so they test it before use.
 */
#include "app/ads/ads_manager.h"

#include <utility>

#include "engine/core/class_state.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace musictoy {

mt::Ref<AdsManager> AdsManager::Instance;
mt::CallbackList AdsManager::OnRewardedVideoShown;
mt::CallbackList AdsManager::OnRewardedVideoShown_Lock;
mt::CallbackList AdsManager::OnAdsInitEvent;
mt::CallbackList AdsManager::OnAdsNotInitEvent;
mt::Ref<IAds> AdsManager::adsScript;
bool AdsManager::isInit = false;
bool AdsManager::canShowInterstitial = true;
const bool AdsManager::classStateRegistered = mt::ClassState::Register([] {
  Instance.Reset();
  adsScript.Reset();
  OnRewardedVideoShown.Clear();
  OnRewardedVideoShown_Lock.Clear();
  OnAdsInitEvent.Clear();
  OnAdsNotInitEvent.Clear();
  isInit = false;
  canShowInterstitial = true;
});

namespace {
// Scheduling and cancelling must use the same name, or CancelInvoke would miss the pending
// cooldown.
constexpr const char* kCooldownCall = "UpdateInterstitialAvailable";
}

bool AdsManager::Logging() { return Instance && Instance->useLogging; }

void AdsManager::Awake() {
  if (dntDestroyOnLoad) {
    mt::GameObject::DontDestroyOnLoad(GetGameObject());
    // The first keep-alive facade stays in charge; a later copy only removes itself.
    if (Instance && Instance.Get() != this) {
      mt::GameObject::Destroy(GetGameObject());
      // Leaving here keeps a duplicate from clearing isInit below, which would cut off the adapter
      // already registered.
      return;
    }
  }
  Instance = this;
  isInit = false;
}

void AdsManager::SetKeys(std::string bannerID_, std::string interstitialID_, std::string rewardedID_,
                         std::string sdkKey_) {
  bannerID = std::move(bannerID_);
  interstitialID = std::move(interstitialID_);
  rewardedID = std::move(rewardedID_);
  sdkKey = std::move(sdkKey_);
}

void AdsManager::SetKeys(const AdsSettings& s) { SetKeys(s.bannerId, s.interstitialId, s.rewardedId, s.sdkKey); }

void AdsManager::InitAds(IAds* newAdsScript) {
  adsScript = newAdsScript;
  if (newAdsScript) newAdsScript->OnRewardedAdComplete += mt::Callback::Of(&AdsManager::RewardedAdCompleted);
  // Set before the event runs, so that subscribers can already request adverts from inside their
  // handlers. A DisableAds call made earlier is carried out by that event.
  isInit = true;
  if (OnAdsInitEvent) OnAdsInitEvent.Run();
  if (Logging()) mt::Log::Info("AdsManager initialized!");
}

// One shared handler for every adapter: the lock subscribers hear of each finished video, and the
// payers must subscribe again for the next one.
void AdsManager::RewardedAdCompleted() {
  if (OnRewardedVideoShown_Lock) OnRewardedVideoShown_Lock.Run();
  OnRewardedVideoShown.Clear();
}

void AdsManager::ShowBanner() {
  if (!isInit) return;
  if (Logging()) mt::Log::Info("AdsManager ShowBanner!");
  if (adsScript) adsScript->ShowBanner();
}

void AdsManager::HideBanner() {
  if (!isInit) return;
  if (Logging()) mt::Log::Info("AdsManager HideBanner!");
  if (adsScript) adsScript->HideBanner();
}

// An instant show neither waits for the cooldown nor starts one. With an interval of 60, an
// ordinary show at 0 blocks ordinary ones until 60; an instant show at 30 goes through and leaves
// that end unchanged. A refused request drops its callback too.
void AdsManager::ShowInterstitial(bool instantShow, mt::Callback callback) {
  if (!isInit) return;
  if (!instantShow && !canShowInterstitial) return;
  if (Logging()) mt::Log::Info(instantShow ? "AdsManager ShowInterstitial! Instant!" : "AdsManager ShowInterstitial!");
  if (callback && Instance) {
    Instance->_interstitialShownCallbacks += std::move(callback);
    // Subscribed before the show call, so an adapter that raises the event during that call is
    // still heard.
    if (adsScript) adsScript->OnInterstitialPlayed += mt::Callback::Of(&AdsManager::InvokeCallbacks);
  }
  if (adsScript) adsScript->ShowInterstitial();
  if (!instantShow) {
    // The cooldown runs whether or not the adapter had anything to show.
    canShowInterstitial = false;
    if (Instance) {
      AdsManager* facade = Instance.Get();
      facade->Invoke(kCooldownCall, facade->timeBetweenIntBanner, [facade] { facade->UpdateInterstitialAvailable(); });
    }
  }
}

void AdsManager::UpdateInterstitialAvailable() {
  canShowInterstitial = true;
  if (Logging()) mt::Log::Info("AdsManager Can Show Interstitial!");
}

void AdsManager::RestartInterstitialTimer() {
  canShowInterstitial = false;
  if (!Instance) return;
  AdsManager* facade = Instance.Get();
  // Without this, an earlier cooldown would end the new one too soon: started at 0 with an
  // interval of 60 and restarted at 50, it must end at 110, not 60.
  facade->CancelInvoke(kCooldownCall);
  facade->Invoke(kCooldownCall, facade->timeBetweenIntBanner, [facade] { facade->UpdateInterstitialAvailable(); });
  if (Logging()) mt::Log::Info("AdsManager Restart Interstitial Timer!");
}

void AdsManager::InvokeCallbacks() {
  // Unsubscribing makes this a one-time handler; ShowInterstitial adds it again with the next
  // callback.
  if (adsScript) adsScript->OnInterstitialPlayed -= mt::Callback::Of(&AdsManager::InvokeCallbacks);
  if (!Instance) return;
  Instance->_interstitialShownCallbacks.Run();
  // Tested again because a callback may have destroyed the facade.
  if (Instance) Instance->_interstitialShownCallbacks.Clear();
}

void AdsManager::ShowRewarded() {
  if (!isInit) return;
  if (Logging()) mt::Log::Info("AdsManager ShowRewarded!");
  // A copy: whoever subscribes after this call is not paid for this video.
  if (adsScript) adsScript->ShowRewarded(OnRewardedVideoShown);
}

void AdsManager::ShowRewarded(mt::CallbackList _onRewardedVideoShown) {
  // With autoUseRewardEvents set, the callbacks run even when no adapter has registered, since
  // this comes before the isInit check.
  if (_onRewardedVideoShown && Instance && Instance->autoUseRewardEvents) _onRewardedVideoShown.Run();
  if (!isInit) return;
  if (Logging()) mt::Log::Info("AdsManager ShowRewarded!");
  if (adsScript) adsScript->ShowRewarded(std::move(_onRewardedVideoShown));
  // Only this overload restarts the cooldown, holding back ordinary interstitials for a full
  // interval after the request.
  RestartInterstitialTimer();
}

bool AdsManager::IsRewardedAvailable() {
  if (!isInit || !adsScript) return false;
  if (Logging()) {
    bool available = adsScript->IsRewardedAvailable();
    mt::Log::Info(std::string("AdsManager IsRewardedAvailable: ") + (available ? "True" : "False"));
  }
  return adsScript->IsRewardedAvailable();
}

void AdsManager::DisableAds() {
  if (Logging()) mt::Log::Info("AdsManager DisableAds!");
  if (isInit)
    DelayedDisableAds();
  else
    OnAdsInitEvent += mt::Callback::Of(&AdsManager::DelayedDisableAds);
}

void AdsManager::DelayedDisableAds() {
  if (Logging()) mt::Log::Info("AdsManager Delayed DisableAds!");
  // Removes the request left by an early DisableAds, so that a later InitAds does not repeat it.
  OnAdsInitEvent -= mt::Callback::Of(&AdsManager::DelayedDisableAds);
  if (adsScript) adsScript->DisableAds();
}

}  // namespace musictoy
