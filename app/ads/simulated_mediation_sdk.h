#pragma once
// A mediation service simulated in process, standing in for the real client SDK on a desktop and
// in tests. Loads succeed or fail after a delay of real time (fill rate drawn with mt::Random, so
// a seeded run repeats); the user closes an interstitial, and watches a rewarded video through a
// countdown of real time after which the reward is granted and the close button appears.
// Notifications are queued and delivered between frames, from an Input-phase frame hook of the
// engine that was current when the service was made (or by calling Pump()).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/ads/ads_settings.h"
#include "app/ads/mediation_sdk.h"

namespace mt {
class Engine;
}

namespace musictoy {

struct SimulatedNetworkSettings {
  float fillRate = 1;                                         // share of loads that succeed, 0..1
  float loadSeconds = 1;                                      // real seconds between a load request and its outcome
  MediationErrorCode errorCode = MediationErrorCode::NoFill;  // what a failed load reports
  float rewardSeconds = 5;                                    // real seconds a rewarded video runs before its reward
  // Some networks report the reward only after the video has been closed.
  bool rewardAfterHidden = false;
  // When set, every show request fails to display with this code.
  std::optional<MediationErrorCode> displayError;

  // An unknown error code name is reported as a warning and read as Unspecified.
  static SimulatedNetworkSettings From(const AdsSettings& settings);
};

// What the simulated service has on screen, for a presenter to draw.
struct SimulatedAdScreen {
  enum class Fullscreen { None, Interstitial, Rewarded };

  bool bannerVisible = false;  // a loaded banner that was asked to show
  BannerPosition bannerPosition = BannerPosition::BottomCenter;
  mt::Color bannerBackground = mt::Color::Clear();
  Fullscreen fullscreen = Fullscreen::None;
  float rewardSecondsLeft = 0;  // countdown of the rewarded video on screen
  bool rewardGranted = false;
  bool closeButtonVisible = false;

  bool operator==(const SimulatedAdScreen&) const = default;
};

// Draws the simulated adverts. Told of every change, on the main thread.
class AdScreenPresenter {
 public:
  virtual ~AdScreenPresenter() = default;
  virtual void Present(const SimulatedAdScreen& screen) = 0;
};

class SimulatedMediationSdk : public MediationSdk {
 public:
  explicit SimulatedMediationSdk(SimulatedNetworkSettings settings = {});
  ~SimulatedMediationSdk() override;
  SimulatedMediationSdk(const SimulatedMediationSdk&) = delete;
  SimulatedMediationSdk& operator=(const SimulatedMediationSdk&) = delete;

  // Read at each load's outcome and at each show, so tests and tools may change it at any time.
  SimulatedNetworkSettings settings;

  void SetSdkKey(const std::string& sdkKey) override;
  void InitializeSdk() override;
  bool IsInitialized() const override { return initialized_; }

  void CreateBanner(const std::string& adUnitId, BannerPosition position) override;
  void SetBannerBackgroundColor(const std::string& adUnitId, mt::Color color) override;
  void ShowBanner(const std::string& adUnitId) override;
  void HideBanner(const std::string& adUnitId) override;

  void LoadInterstitial(const std::string& adUnitId) override;
  bool IsInterstitialReady(const std::string& adUnitId) const override;
  void ShowInterstitial(const std::string& adUnitId, const std::string& placement = {},
                        const std::string& customData = {}) override;

  void LoadRewardedAd(const std::string& adUnitId) override;
  bool IsRewardedAdReady(const std::string& adUnitId) const override;
  void ShowRewardedAd(const std::string& adUnitId, const std::string& placement = {},
                      const std::string& customData = {}) override;

  // The user's side.
  void CloseInterstitial();
  // Closing before the countdown has run out forfeits the reward.
  void CloseRewarded();
  void ClickRewarded();

  const SimulatedAdScreen& Screen() const { return screen_; }
  void SetPresenter(AdScreenPresenter* presenter);
  AdScreenPresenter* presenter() const { return presenter_; }

  // Settles due loads and the countdown, then delivers the notifications queued so far.
  void Pump();

  // For tests and diagnostics (never logged).
  const std::string& sdkKey() const { return sdkKey_; }
  int LoadRequests(const std::string& adUnitId) const;
  int ShowRequests(const std::string& adUnitId) const;
  bool BannerRequestedVisible(const std::string& adUnitId) const;

 private:
  enum class Format { Banner, Interstitial, Rewarded };
  struct PendingLoad {
    Format format;
    std::string adUnitId;
    double due;
  };
  struct BannerState {
    BannerPosition position = BannerPosition::BottomCenter;
    mt::Color background = mt::Color::Clear();
    bool loaded = false;
    bool visible = false;
  };

  void RequestLoad(Format format, const std::string& adUnitId);
  void SettleLoad(const PendingLoad& load);
  bool IsReady(Format format, const std::string& adUnitId) const;
  // Checks readiness and the screen; queues the display failure and returns false when it fails.
  bool BeginShow(Format format, const std::string& adUnitId);
  void GrantReward();
  void RefreshBanner();
  void Changed();
  MediationAdInfo Info(Format format, const std::string& adUnitId) const;
  static double Now();

  mt::Engine* engine_ = nullptr;
  int hookId_ = 0;
  AdScreenPresenter* presenter_ = nullptr;
  std::string sdkKey_;
  bool initialized_ = false;
  std::map<std::string, BannerState> banners_;
  std::map<std::string, bool> readyInterstitials_, readyRewarded_;
  std::map<std::string, int> loadRequests_, showRequests_;
  std::vector<PendingLoad> pending_;
  std::vector<std::function<void()>> queue_;
  SimulatedAdScreen screen_;
  std::string fullscreenAdUnitId_;
  double rewardEndsAt_ = 0;
};

}  // namespace musictoy
