#pragma once
// The single entry point through which the app asks for adverts. Its operations are class-wide;
// it drives whichever adapter (an IAds) has registered, owns the interstitial cooldown and routes
// finished rewarded videos to the objects that pay for them.
#include <string>

#include "app/ads/ads_settings.h"
#include "app/ads/i_ads.h"
#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace musictoy {

class AdsManager : public mt::Behaviour {
 public:
  bool useLogging = false;
  bool dntDestroyOnLoad = false;
  bool isTesting = false;  // read by nothing
  bool autoUseRewardEvents = false;
  bool useNormalBanner = true;
  bool useInterstitialBanner = true;
  bool useRewardBasedVideo = false;
  float timeBetweenIntBanner = 60;
  std::string bannerID;
  std::string interstitialID;
  std::string rewardedID;
  std::string sdkKey;

  // Empty once the facade it named has been destroyed.
  static mt::Ref<AdsManager> Instance;
  static mt::CallbackList OnRewardedVideoShown;
  static mt::CallbackList OnRewardedVideoShown_Lock;
  static mt::CallbackList OnAdsInitEvent;
  static mt::CallbackList OnAdsNotInitEvent;  // raised by nothing; there for subscribers

  static bool CanShowInterstitial() { return canShowInterstitial; }

  static void InitAds(IAds* newAdsScript);
  static void ShowBanner();
  static void HideBanner();
  static void ShowInterstitial(bool instantShow, mt::Callback callback = {});
  static void ShowRewarded();
  static void ShowRewarded(mt::CallbackList _onRewardedVideoShown);
  static bool IsRewardedAvailable();
  static void DisableAds();
  static void RestartInterstitialTimer();

  void SetKeys(std::string bannerID, std::string interstitialID, std::string rewardedID, std::string sdkKey);
  // The same from this run's settings.
  void SetKeys(const AdsSettings& settings);

  const char* ClassName() const override { return "AdsManager"; }

 protected:
  void Awake() override;

 private:
  // Registers how the class-wide values go back to program start with every run (mt::ClassState):
  // no facade, no adapter, every list empty, cooldown available.
  static const bool classStateRegistered;
  static void InvokeCallbacks();
  static void DelayedDisableAds();
  static void RewardedAdCompleted();
  static bool Logging();
  void UpdateInterstitialAvailable();

  mt::CallbackList _interstitialShownCallbacks;

  static mt::Ref<IAds> adsScript;
  static bool isInit;
  static bool canShowInterstitial;
};

}  // namespace musictoy
