#pragma once
// The client side of an advert mediation service, as the advert adapter sees it: a key, a start,
// three formats (banner, interstitial, rewarded video) addressed by ad unit identifier, and
// notifications. Notifications are raised on the main thread only, between frames, one at a time,
// so handlers may touch any scene state.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"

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

// A notification with arguments. Handlers are called in subscription order; a handler added or
// removed while the notification runs takes effect from the next one.
template <class... Args>
class MediationEvent {
 public:
  using Handler = std::function<void(const Args&...)>;

  int Subscribe(Handler handler) {
    handlers_.emplace_back(nextId_, std::move(handler));
    return nextId_++;
  }
  void Unsubscribe(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
  }
  size_t Count() const { return handlers_.size(); }
  void Raise(const Args&... args) const {
    auto snapshot = handlers_;
    for (auto& h : snapshot) h.second(args...);
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 1;
};

class MediationSdk {
 public:
  using AdEvent = MediationEvent<std::string, MediationAdInfo>;
  using LoadFailedEvent = MediationEvent<std::string, MediationErrorInfo>;
  using DisplayFailedEvent = MediationEvent<std::string, MediationErrorInfo, MediationAdInfo>;
  using RewardEvent = MediationEvent<std::string, MediationReward, MediationAdInfo>;

  virtual ~MediationSdk();

  // Expires when the service is destroyed, so a subscriber that outlives it can tell.
  std::weak_ptr<const void> LifeToken() const { return alive_; }

  // The service the adapters of this run talk to; none until the program picks one.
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

  MediationEvent<MediationSdkConfiguration> OnSdkInitializedEvent;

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

 private:
  std::shared_ptr<const void> alive_ = std::make_shared<char>(0);
};
