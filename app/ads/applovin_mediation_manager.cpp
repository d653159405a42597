/*
 * Turns facade requests into mediation service calls, and service notifications into reloads and
 * reward callbacks. Start subscribes and starts the service; its started notification leads to
 * InitAds, which registers with AdsManager and then prepares the enabled formats. From there each
 * format runs on its notifications: a failed load is retried after a delay, and a closed
 * full-screen advert is replaced by a new load. Listen records how to undo each subscription, and
 * OnDestroy undoes them all.
 */
#include "app/ads/applovin_mediation_manager.h"

#include <utility>

#include "app/ads/ads_manager.h"
#include "app/ads/ads_settings.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

mt::Ref<AppLovinMediationManager> AppLovinMediationManager::Instance;

namespace {
// Applies to failed loads; an advert that fails to display is replaced without waiting.
constexpr float kRetrySeconds = 3;
}

AppLovinMediationManager::AppLovinMediationManager() = default;

// The facade's identifiers later replace these, but just for the formats it enables, as each
// Prepare method copies its own.
void AppLovinMediationManager::UseAccount(const AdsSettings& s) {
  MaxSdkKey = s.sdkKey;
  InterstitialAdUnitId = s.interstitialId;
  RewardedAdUnitId = s.rewardedId;
  BannerAdUnitId = s.bannerId;
}

void AppLovinMediationManager::Awake() { Instance = this; }

// Silent until InitAds has copied useLogging from the facade.
void AppLovinMediationManager::Info(const std::string& text) const {
  if (useLogging) mt::Log::Info(text);
}

// The same handler value is used to subscribe and to unsubscribe, so the removal matches. The
// stored closure refers to the event itself, which must therefore be a member of sdk_: the Ref
// check tells whether that event still exists.
template <class... Args>
void AppLovinMediationManager::Listen(mt::CallbackListOf<Args...>& event,
                                      void (AppLovinMediationManager::*method)(Args...)) {
  const auto handler = mt::CallbackOf<Args...>::Bind(this, method);
  event += handler;
  unsubscribers_.push_back([sdk = mt::Ref<MediationSdk>(sdk_), &event, handler] {
    // The service may have been torn down before this adapter.
    if (sdk) event -= handler;
  });
}

void AppLovinMediationManager::Start() {
  sdk_ = sdk ? sdk : MediationSdk::Current();
  if (!sdk_) {
    // Logged directly, because Info is still muted at this point.
    mt::Log::Error("AppLovinMediationManager has no mediation SDK to start");
    return;
  }
  // Subscription and key both come before InitializeSdk, so the started notification cannot be
  // missed and the service starts with its key.
  Listen(sdk_->OnSdkInitializedEvent, &AppLovinMediationManager::OnSdkStarted);
  sdk_->SetSdkKey(MaxSdkKey);
  sdk_->InitializeSdk();
}

void AppLovinMediationManager::OnDestroy() {
  for (auto& unsubscribe : unsubscribers_) unsubscribe();
  unsubscribers_.clear();
}

void AppLovinMediationManager::OnSdkStarted(const MediationSdkConfiguration&) {
  // Without a facade the adapter stops here: it does not register and loads no adverts.
  if (!AdsManager::Instance) return;
  MaxSdkKey = AdsManager::Instance->sdkKey;
  InitAds();
}

void AppLovinMediationManager::InitAds() {
  if (!AdsManager::Instance || !sdk_) return;
  // Read before registering, because AdsManager::InitAds runs its init event straight away. A
  // subscriber that calls ShowBanner there must already meet the stored opt-out. The presence of
  // the key is what counts, not its value.
  adsDisabled = mt::PlayerPrefs::HasKey(noAdsPrefKey);
  useLogging = AdsManager::Instance->useLogging;
  AdsManager::InitAds(this);
  Info("MAX SDK Initialized");
  // The facade's init event may have run anything, the facade's removal included.
  AdsManager* facade = AdsManager::Instance.Get();
  if (!facade) return;
  // The Prepare methods use AdsManager::Instance unchecked, so they may run only after the test
  // above.
  const bool banner = facade->useNormalBanner;
  const bool interstitial = facade->useInterstitialBanner;
  const bool rewarded = facade->useRewardBasedVideo;
  if (banner) PrepareBanner();
  if (interstitial) PrepareInterstitials();
  if (rewarded) PrepareRewarded();
}

void AppLovinMediationManager::PrepareBanner() {
  BannerAdUnitId = AdsManager::Instance->bannerID;
  sdk_->CreateBanner(BannerAdUnitId, BannerPosition::BottomCenter);
  // Alpha 0 makes the area behind the banner transparent.
  sdk_->SetBannerBackgroundColor(BannerAdUnitId, mt::Color(0, 0, 0, 0));
  // Subscribing after CreateBanner is still in time, because the service raises notifications
  // between frames and not from within the call.
  Listen(sdk_->Banner.OnAdLoadedEvent, &AppLovinMediationManager::OnBannerAdLoadedEvent);
  Listen(sdk_->Banner.OnAdLoadFailedEvent, &AppLovinMediationManager::OnBannerAdLoadFailedEvent);
}

void AppLovinMediationManager::PrepareInterstitials() {
  InterstitialAdUnitId = AdsManager::Instance->interstitialID;
  Listen(sdk_->Interstitial.OnAdLoadedEvent, &AppLovinMediationManager::OnInterstitialLoadedEvent);
  Listen(sdk_->Interstitial.OnAdLoadFailedEvent, &AppLovinMediationManager::OnInterstitialFailedEvent);
  Listen(sdk_->Interstitial.OnAdDisplayFailedEvent, &AppLovinMediationManager::InterstitialFailedToDisplayEvent);
  Listen(sdk_->Interstitial.OnAdHiddenEvent, &AppLovinMediationManager::OnInterstitialDismissedEvent);
  LoadInterstitial();
}

void AppLovinMediationManager::PrepareRewarded() {
  RewardedAdUnitId = AdsManager::Instance->rewardedID;
  Listen(sdk_->Rewarded.OnAdLoadedEvent, &AppLovinMediationManager::OnRewardedAdLoadedEvent);
  Listen(sdk_->Rewarded.OnAdLoadFailedEvent, &AppLovinMediationManager::OnRewardedAdFailedEvent);
  Listen(sdk_->Rewarded.OnAdDisplayFailedEvent, &AppLovinMediationManager::OnRewardedAdFailedToDisplayEvent);
  Listen(sdk_->Rewarded.OnAdDisplayedEvent, &AppLovinMediationManager::OnRewardedAdDisplayedEvent);
  Listen(sdk_->Rewarded.OnAdClickedEvent, &AppLovinMediationManager::OnRewardedAdClickedEvent);
  Listen(sdk_->Rewarded.OnAdHiddenEvent, &AppLovinMediationManager::OnRewardedAdDismissedEvent);
  Listen(sdk_->Rewarded.OnAdReceivedRewardEvent, &AppLovinMediationManager::OnRewardedAdReceivedRewardEvent);
  LoadRewardedAd();
}

void AppLovinMediationManager::LoadInterstitial() {
  // Shared by the first load, the delayed retry and the replacement after an advert closes or
  // fails to display.
  if (sdk_) sdk_->LoadInterstitial(InterstitialAdUnitId);
}

void AppLovinMediationManager::LoadRewardedAd() {
  if (sdk_) sdk_->LoadRewardedAd(RewardedAdUnitId);
}

// --- IAds ---

void AppLovinMediationManager::ShowBanner() {
  // isBannerShowing makes repeated requests harmless: a second one returns before reaching the
  // service.
  if (isBannerShowing || adsDisabled || !sdk_) return;
  sdk_->ShowBanner(BannerAdUnitId);
  isBannerShowing = true;
}

void AppLovinMediationManager::HideBanner() {
  // adsDisabled is deliberately not tested here, since DisableAdsRoutine hides the banner when
  // that flag is already set.
  if (!isBannerShowing || !sdk_) return;
  sdk_->HideBanner(BannerAdUnitId);
  isBannerShowing = false;
}

void AppLovinMediationManager::ShowInterstitial() {
  if (!sdk_ || !sdk_->IsInterstitialReady(InterstitialAdUnitId)) return;
  if (adsDisabled) return;
  sdk_->ShowInterstitial(InterstitialAdUnitId);
}

// adsDisabled is not consulted, so rewarded videos stay available after DisableAds; banners and
// interstitials do not.
void AppLovinMediationManager::ShowRewarded(mt::CallbackList rewardCallback) {
  // A video that is not ready is simply not shown, and its callback is dropped.
  if (!sdk_ || !sdk_->IsRewardedAdReady(RewardedAdUnitId)) return;
  // Stored before the show call so that the reward notification finds it. It replaces a callback
  // left over from a video that failed to display.
  currentRewardCallback = std::move(rewardCallback);
  sdk_->ShowRewardedAd(RewardedAdUnitId);
}

bool AppLovinMediationManager::IsRewardedAvailable() { return sdk_ && sdk_->IsRewardedAdReady(RewardedAdUnitId); }

void AppLovinMediationManager::DisableAds() {
  Info("AppLovin RemoveAds!");
  // The flag takes effect at once, so a banner that finishes loading before the routine runs is
  // not shown. The stored key carries the choice into later runs, where InitAds reads it.
  adsDisabled = true;
  mt::PlayerPrefs::SetInt(noAdsPrefKey, 1);
  StartCoroutine(DisableAdsRoutine(), "DisableAdsRoutine");
}

mt::Task AppLovinMediationManager::DisableAdsRoutine() {
  // The banner goes once the frame that asked for it is over.
  co_await mt::WaitForEndOfFrame{};
  HideBanner();
}

// --- notifications ---

void AppLovinMediationManager::OnBannerAdLoadedEvent(const std::string& adUnitId, const MediationAdInfo&) {
  Info("Banner ad loaded! " + adUnitId);
  // A loaded banner goes up without a request from the facade, unless one is showing or adverts
  // are disabled.
  ShowBanner();
}

void AppLovinMediationManager::OnBannerAdLoadFailedEvent(const std::string& adUnitId,
                                                         const MediationErrorInfo& errorInfo) {
  Info("Banner ad failed to load! " + adUnitId + "|" + MediationErrorCodeName(errorInfo.code));
  HideBanner();
}

void AppLovinMediationManager::OnInterstitialLoadedEvent(const std::string&, const MediationAdInfo&) {
  Info("Interstitial loaded");
}

void AppLovinMediationManager::OnInterstitialFailedEvent(const std::string&, const MediationErrorInfo& errorInfo) {
  Info(std::string("Interstitial failed to load with error code: ") + MediationErrorCodeName(errorInfo.code));
  // Each failure schedules one more attempt, so loading goes on every 3 seconds until it succeeds.
  Invoke("LoadInterstitial", kRetrySeconds, [this] { LoadInterstitial(); });
}

void AppLovinMediationManager::InterstitialFailedToDisplayEvent(const std::string&, const MediationErrorInfo& errorInfo,
                                                                const MediationAdInfo&) {
  Info(std::string("Interstitial failed to display with error code: ") + MediationErrorCodeName(errorInfo.code));
  LoadInterstitial();
}

void AppLovinMediationManager::OnInterstitialDismissedEvent(const std::string&, const MediationAdInfo&) {
  Info("Interstitial dismissed");
  // The shown advert is used up, so the next is requested now to be ready for a later request.
  LoadInterstitial();
}

void AppLovinMediationManager::OnRewardedAdLoadedEvent(const std::string&, const MediationAdInfo&) {
  Info("Rewarded ad loaded");
}

void AppLovinMediationManager::OnRewardedAdFailedEvent(const std::string&, const MediationErrorInfo& errorInfo) {
  Info(std::string("Rewarded ad failed to load with error code: ") + MediationErrorCodeName(errorInfo.code));
  Invoke("LoadRewardedAd", kRetrySeconds, [this] { LoadRewardedAd(); });
}

void AppLovinMediationManager::OnRewardedAdFailedToDisplayEvent(const std::string&, const MediationErrorInfo& errorInfo,
                                                                const MediationAdInfo&) {
  Info(std::string("Rewarded ad failed to display with error code: ") + MediationErrorCodeName(errorInfo.code));
  // The callback stays and the facade is not told: nobody is paid for a video that never ran.
  LoadRewardedAd();
}

void AppLovinMediationManager::OnRewardedAdDisplayedEvent(const std::string&, const MediationAdInfo&) {
  Info("Rewarded ad displayed");
}

void AppLovinMediationManager::OnRewardedAdClickedEvent(const std::string&, const MediationAdInfo&) {
  Info("Rewarded ad clicked");
}

void AppLovinMediationManager::OnRewardedAdDismissedEvent(const std::string&, const MediationAdInfo&) {
  Info("Rewarded ad dismissed");
  LoadRewardedAd();
  // A video closed before its reward arrived loses its callback here, so it pays nothing. After a
  // reward the list is already empty.
  currentRewardCallback.Clear();
  RewardedAdCompleteEvent();
}

void AppLovinMediationManager::OnRewardedAdReceivedRewardEvent(const std::string&, const MediationReward&,
                                                               const MediationAdInfo&) {
  Info("Rewarded ad received reward");
  if (currentRewardCallback) currentRewardCallback.Run();
  // Cleared after running, so one video pays once. The completion event is raised here and again
  // when the video closes, so its subscribers can hear twice of a rewarded video.
  currentRewardCallback.Clear();
  RewardedAdCompleteEvent();
}

}  // namespace musictoy
