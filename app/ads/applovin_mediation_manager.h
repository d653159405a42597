#pragma once
// The adapter between the advert facade and the AppLovin MAX mediation service, reached through a
// MediationSdk. On its first frame it starts the service; once the service has started it
// registers with AdsManager and prepares the formats the facade asks for. It keeps one
// interstitial and one rewarded video loaded, retries failed loads every 3 seconds, and
// remembers a request to stop adverts under "ApplovinNoAds".
#include <functional>
#include <string>
#include <vector>

#include "app/ads/ads_settings.h"
#include "app/ads/i_ads.h"
#include "app/ads/mediation_sdk.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace musictoy {

class AppLovinMediationManager : public IAds {
 public:
  AppLovinMediationManager();

  static mt::Ref<AppLovinMediationManager> Instance;
  // The preferences key whose presence switches banners and interstitials off for good.
  static constexpr const char* kNoAdsKey = "ApplovinNoAds";

  // The service to talk to; MediationSdk::Current() when left empty.
  MediationSdk* sdk = nullptr;

  // The account values the adapter starts with (the key the service is started with, and the
  // identifiers of formats the facade never hands over); empty until set, before the first frame.
  void UseAccount(const AdsSettings& settings);

  void InitAds() override;
  void ShowBanner() override;
  void HideBanner() override;
  void ShowInterstitial() override;
  void ShowRewarded(mt::CallbackList rewardCallback) override;
  void DisableAds() override;
  bool IsRewardedAvailable() override;

  const char* ClassName() const override { return "AppLovinMediationManager"; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  std::string MaxSdkKey;
  std::string InterstitialAdUnitId;
  std::string RewardedAdUnitId;
  std::string BannerAdUnitId;

 private:
  // Sound hand-over around full-screen adverts on phones that need it; nothing to do on a desktop.
  void IOSFIXStopSound() {}
  void IOSFIXStartSound() {}
  void OnSdkStarted(const MediationSdkConfiguration& configuration);
  void PrepareBanner();
  void PrepareInterstitials();
  void PrepareRewarded();
  void LoadInterstitial();
  void LoadRewardedAd();
  mt::Task DisableAdsRoutine();
  void Info(const std::string& text) const;

  void OnBannerAdLoadedEvent(const std::string& adUnitId, const MediationAdInfo& adInfo);
  void OnBannerAdLoadFailedEvent(const std::string& adUnitId, const MediationErrorInfo& errorInfo);
  void OnInterstitialLoadedEvent(const std::string& adUnitId, const MediationAdInfo& adInfo);
  void OnInterstitialFailedEvent(const std::string& adUnitId, const MediationErrorInfo& errorInfo);
  void InterstitialFailedToDisplayEvent(const std::string& adUnitId, const MediationErrorInfo& errorInfo,
                                        const MediationAdInfo& adInfo);
  void OnInterstitialDismissedEvent(const std::string& adUnitId, const MediationAdInfo& adInfo);
  void OnRewardedAdLoadedEvent(const std::string& adUnitId, const MediationAdInfo& adInfo);
  void OnRewardedAdFailedEvent(const std::string& adUnitId, const MediationErrorInfo& errorInfo);
  void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const MediationErrorInfo& errorInfo,
                                        const MediationAdInfo& adInfo);
  void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const MediationAdInfo& adInfo);
  void OnRewardedAdClickedEvent(const std::string& adUnitId, const MediationAdInfo& adInfo);
  void OnRewardedAdDismissedEvent(const std::string& adUnitId, const MediationAdInfo& adInfo);
  void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const MediationReward& reward,
                                       const MediationAdInfo& adInfo);

  // Subscribes a handler of this adapter so that it is skipped once the adapter is gone.
  template <class... Args>
  void Listen(mt::CallbackListOf<Args...>& event, void (AppLovinMediationManager::*method)(Args...));

  bool isBannerShowing = false;
  bool adsDisabled = false;
  bool useLogging = false;
  std::string noAdsPrefKey = kNoAdsKey;
  mt::CallbackList currentRewardCallback;

  MediationSdk* sdk_ = nullptr;  // the service started on the first frame
  std::vector<std::function<void()>> unsubscribers_;
};

}  // namespace musictoy
