#pragma once
// Shared fixture of the advert tests: a fresh engine per test, fixed 0.1 s frames, an in-memory
// preferences store, seeded randomness and services of its own, so the class-wide state of the
// facade and the reward controllers is at program start.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ads/ads_manager.h"
#include "app/ads/i_ads.h"
#include "app/services/app_services.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

inline constexpr double kFrame = 0.1;

// Counts what the facade asks of its adapter and plays the network's part on demand.
class RecordingAds : public IAds {
 public:
  int initCalls = 0, showBannerCalls = 0, hideBannerCalls = 0, showInterstitialCalls = 0;
  int disableCalls = 0, availabilityAsks = 0;
  bool rewardedAvailable = true;
  std::vector<mt::CallbackList> rewardedRequests;

  const char* ClassName() const override { return "RecordingAds"; }
  void InitAds() override {
    ++initCalls;
    AdsManager::InitAds(this);
  }
  void ShowBanner() override { ++showBannerCalls; }
  void HideBanner() override { ++hideBannerCalls; }
  void ShowInterstitial() override { ++showInterstitialCalls; }
  void ShowRewarded(mt::CallbackList rewardCallback) override { rewardedRequests.push_back(std::move(rewardCallback)); }
  void DisableAds() override { ++disableCalls; }
  bool IsRewardedAvailable() override {
    ++availabilityAsks;
    return rewardedAvailable;
  }

  // The network grants the reward of the last requested video, then reports the video ended.
  void GrantReward() {
    rewardedRequests.back().Run();
    RewardedAdCompleteEvent();
  }
  void CloseVideo() { RewardedAdCompleteEvent(); }
  void PlayInterstitial() { OnInterstitialPlayedInvoke(); }
};

class AdsTest : public ::testing::Test {
 protected:
  void SetUp() override { mt::Random::InitState(1234); }

  // Ends this run's services and begins a new run's, as a restart of the program would: every
  // facade's state is fresh, the store an empty one in memory unless the new run opens a file.
  void FreshServices() {
    services.emplace();
    engine.MakeCurrent();
  }

  // A facade on its own scene object; `setup` sets its fields before it wakes.
  AdsManager* MakeFacade(const std::function<void(AdsManager&)>& setup = {}, const std::string& name = "Ads") {
    engine.BeginBuild();
    auto* facade = mt::GameObject::Create(name)->AddComponent<AdsManager>();
    if (setup) setup(*facade);
    engine.EndBuild();
    return facade;
  }

  template <class T>
  T* MakeComponent(const std::string& name, const std::function<void(T&)>& setup = {}) {
    engine.BeginBuild();
    T* c = mt::GameObject::Create(name)->AddComponent<T>();
    if (setup) setup(*c);
    engine.EndBuild();
    return c;
  }

  void Run(double seconds) {
    const long frames = std::lround(seconds / kFrame);
    for (long i = 0; i < frames; ++i) engine.Step(kFrame);
  }

  // Made before the engine and ended after it, as in the program.
  std::optional<AppServices> services{std::in_place};
  mt::Engine engine;
};

}  // namespace musictoy
