#pragma once
// The client side of an advert mediation service, as the advert adapter sees it: a key, a start,
// three formats (banner, interstitial, rewarded video) addressed by ad unit identifier, and
// notifications. Notifications are raised on the main thread only, between frames, one at a time,
// so handlers may touch any scene state.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/callback_list.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace musictoy {

// The failure reasons a mediation service reports; the adapter writes them by name.
enum class MediationErrorCode {
  Unspecified,
  NoFill,
  AdLoadFailed,
  AdDisplayFailed,
  NetworkError,
  Timeout,
  NoNetwork,
  FullscreenAdAlreadyShowing,
  FullscreenAdNotReady,
};

const char* MediationErrorCodeName(MediationErrorCode code);
std::optional<MediationErrorCode> ParseMediationErrorCode(std::string_view name);

struct MediationErrorInfo {
  MediationErrorCode code = MediationErrorCode::Unspecified;
  std::string message;
};

// The service's description of one advert.
struct MediationAdInfo {
  std::string adUnitIdentifier;
  std::string adFormat;  // "BANNER", "INTER", "REWARDED"
  std::string networkName;
  double revenue = 0;
};

struct MediationReward {
  std::string label;
  int amount = 0;
};

// What the service reports once it has started.
struct MediationSdkConfiguration {
  bool isSuccessfullyInitialized = false;
  std::string countryCode;
};

enum class BannerPosition { TopCenter, BottomCenter };

// A mediation service's client. Its notifications are callback lists with arguments: handlers run in subscription
// order, and one added or removed while a notification runs takes effect from the next. A subscriber that outlives the
// service tells by holding it in a Ref.
class MediationSdk : public mt::Object {
 public:
  using AdEvent = mt::CallbackListOf<const std::string&, const MediationAdInfo&>;
  using LoadFailedEvent = mt::CallbackListOf<const std::string&, const MediationErrorInfo&>;
  using DisplayFailedEvent = mt::CallbackListOf<const std::string&, const MediationErrorInfo&, const MediationAdInfo&>;
  using RewardEvent = mt::CallbackListOf<const std::string&, const MediationReward&, const MediationAdInfo&>;

  ~MediationSdk() override;

  // The service the adapters of this run talk to (the current service context's); none until the
  // program picks one.
  static MediationSdk* Current();
  static void SetCurrent(MediationSdk* sdk);

  virtual void SetSdkKey(const std::string& sdkKey) = 0;
  // Starts the service; OnSdkInitializedEvent follows.
  virtual void InitializeSdk() = 0;
  virtual bool IsInitialized() const = 0;

  // Creating a banner also loads it; its loaded or load-failed notification follows.
  virtual void CreateBanner(const std::string& adUnitId, BannerPosition position) = 0;
  virtual void SetBannerBackgroundColor(const std::string& adUnitId, mt::Color color) = 0;
  virtual void ShowBanner(const std::string& adUnitId) = 0;
  virtual void HideBanner(const std::string& adUnitId) = 0;

  virtual void LoadInterstitial(const std::string& adUnitId) = 0;
  virtual bool IsInterstitialReady(const std::string& adUnitId) const = 0;
  virtual void ShowInterstitial(const std::string& adUnitId, const std::string& placement = {},
                                const std::string& customData = {}) = 0;

  virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
  virtual bool IsRewardedAdReady(const std::string& adUnitId) const = 0;
  virtual void ShowRewardedAd(const std::string& adUnitId, const std::string& placement = {},
                              const std::string& customData = {}) = 0;

  mt::CallbackListOf<const MediationSdkConfiguration&> OnSdkInitializedEvent;

  struct BannerEvents {
    AdEvent OnAdLoadedEvent;
    LoadFailedEvent OnAdLoadFailedEvent;
  } Banner;

  struct InterstitialEvents {
    AdEvent OnAdLoadedEvent;
    LoadFailedEvent OnAdLoadFailedEvent;
    DisplayFailedEvent OnAdDisplayFailedEvent;
    AdEvent OnAdHiddenEvent;
  } Interstitial;

  struct RewardedEvents {
    AdEvent OnAdLoadedEvent;
    LoadFailedEvent OnAdLoadFailedEvent;
    DisplayFailedEvent OnAdDisplayFailedEvent;
    AdEvent OnAdDisplayedEvent;
    AdEvent OnAdClickedEvent;
    AdEvent OnAdHiddenEvent;
    RewardEvent OnAdReceivedRewardEvent;
  } Rewarded;
};

}  // namespace musictoy
