/*
 * Runs the AppLovin adapter between the facade and a simulated advert service, covering loads,
 * shows, retries, rewards and disabling. Most tests adjust the service's settings first, then call
 * Start, whose two frames start the service and deliver the notification that registers the
 * adapter. Requests then go in through AdsManager's static functions, and results come back as
 * notifications delivered by later frames. That is why a test steps at least one frame after
 * closing an advert before it checks what the adapter did next.
 */
#include "app/ads/applovin_mediation_manager.h"

#include <gtest/gtest.h>

#include "app/ads/ads_settings.h"
#include "app/ads/simulated_mediation_sdk.h"
#include "tests/app/ads/ads_test_support.h"

namespace musictoy {

namespace {

// Made-up account values of the right shapes: an 86-character key and 16-hex-digit unit ids.
const std::string kKey = std::string(80, 'K') + "_abc12";
// The three unit ids differ, so load and show counts can be read for each format separately.
const std::string kBanner = "0123456789abcdef";
const std::string kInter = "1111222233334444";
const std::string kRewarded = "aaaabbbbccccdddd";

struct Payee {
  int paid = 0;
  void Pay() { ++paid; }
  mt::Callback cb() { return mt::Callback::Bind(this, &Payee::Pay); }
};

class AdapterTest : public AdsTest {
 protected:
  // The run's own advert service, the one the adapters find.
  void SetUp() override {
    AdsTest::SetUp();
    // The service has to exist before an adapter is made. Tests then tune it through
    // `sdk->settings`.
    sdk = &services->StartAds({});
  }

  // The facade and the adapter of one run; the adapter starts the service on the first frame and
  // registers once the started notification has arrived on the next.
  void Start(const std::function<void(AdsManager&)>& setup = {}) {
    facade = MakeFacade([&](AdsManager& f) {
      f.SetKeys(kBanner, kInter, kRewarded, kKey);
      f.useRewardBasedVideo = true;
      // Runs last, so a test can switch off what was turned on above.
      if (setup) setup(f);
    });
    adapter = MakeAdapter();
    Run(2 * kFrame);
  }

  // The adapter with the build's key, as the screens make it.
  AppLovinMediationManager* MakeAdapter() {
    return MakeComponent<AppLovinMediationManager>("AppLovin", [](AppLovinMediationManager& a) {
      AdsSettings account;
      // Only the key is given to the adapter; the unit ids reach it through the facade's SetKeys.
      account.sdkKey = kKey;
      a.UseAccount(account);
    });
  }

  // Watches one rewarded video from the request; `watchSeconds` of real time pass before it closes.
  void WatchRewarded(double watchSeconds) {
    AdsManager::ShowRewarded();
    Run(watchSeconds);
    sdk->CloseRewarded();
    // The closed notification needs one more frame to reach the adapter.
    Run(kFrame);
  }

  SimulatedMediationSdk* sdk = nullptr;
  AdsManager* facade = nullptr;
  AppLovinMediationManager* adapter = nullptr;
};

TEST_F(AdapterTest, StartsTheServiceWithTheBuildKeyAndRegisters) {
  // The facade holds a different key here, which shows that the service is started with the
  // adapter's own.
  facade = MakeFacade([](AdsManager& f) { f.SetKeys(kBanner, kInter, kRewarded, "facade-key"); });
  adapter = MakeAdapter();
  EXPECT_FALSE(sdk->IsInitialized());
  Run(kFrame);
  EXPECT_TRUE(sdk->IsInitialized());
  EXPECT_EQ(sdk->sdkKey(), kKey);
  EXPECT_FALSE(AdsManager::IsRewardedAvailable());  // not registered until the started notification
  EXPECT_EQ(sdk->LoadRequests(kInter), 0);
  Run(kFrame);
  EXPECT_EQ(AppLovinMediationManager::Instance.Get(), adapter);
  EXPECT_EQ(sdk->LoadRequests(kInter), 1);
  EXPECT_EQ(sdk->LoadRequests(kBanner), 1);
  EXPECT_EQ(sdk->LoadRequests(kRewarded), 0);  // rewarded videos are off by default
}

TEST_F(AdapterTest, BannerIsShownAtTheBottomCentreOnceLoaded) {
  Start();
  EXPECT_FALSE(sdk->Screen().bannerVisible);
  // A load takes 1 s by default, so the banner requested at registration appears only during this
  // run.
  Run(1);
  EXPECT_TRUE(sdk->Screen().bannerVisible);
  EXPECT_EQ(sdk->Screen().bannerPosition, BannerPosition::BottomCenter);
  EXPECT_EQ(sdk->Screen().bannerBackground, mt::Color(0, 0, 0, 0));
  EXPECT_TRUE(sdk->BannerRequestedVisible(kBanner));
}

TEST_F(AdapterTest, BannerLoadFailureKeepsItHidden) {
  // Set before Start, so that the very first load already fails.
  sdk->settings.fillRate = 0;
  Start();
  Run(2);
  EXPECT_FALSE(sdk->BannerRequestedVisible(kBanner));
  EXPECT_FALSE(sdk->Screen().bannerVisible);
}

TEST_F(AdapterTest, FormatsFollowTheFacadeSwitches) {
  Start([](AdsManager& f) {
    f.useNormalBanner = false;
    f.useInterstitialBanner = false;
    // Start turns rewarded videos on before this setup runs, so they have to be switched off again
    // here.
    f.useRewardBasedVideo = false;
  });
  Run(5);
  EXPECT_EQ(sdk->LoadRequests(kBanner) + sdk->LoadRequests(kInter) + sdk->LoadRequests(kRewarded), 0);
  EXPECT_FALSE(AdsManager::IsRewardedAvailable());
  AdsManager::ShowRewarded();
  EXPECT_EQ(sdk->Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
}

TEST_F(AdapterTest, InterstitialIsShownWhenReadyAndReloadedAfterTheClose) {
  Start();
  Run(1);
  ASSERT_TRUE(sdk->IsInterstitialReady(kInter));
  AdsManager::ShowInterstitial(false);
  EXPECT_EQ(sdk->Screen().fullscreen, SimulatedAdScreen::Fullscreen::Interstitial);
  EXPECT_TRUE(sdk->Screen().closeButtonVisible);
  sdk->CloseInterstitial();
  EXPECT_EQ(sdk->Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
  EXPECT_EQ(sdk->LoadRequests(kInter), 1);
  Run(kFrame);  // the closed notification arrives between frames
  EXPECT_EQ(sdk->LoadRequests(kInter), 2);
  Run(1);
  EXPECT_TRUE(sdk->IsInterstitialReady(kInter));
}

TEST_F(AdapterTest, TimedInterstitialWithNothingReadyStillStartsTheCooldown) {
  sdk->settings.fillRate = 0;
  Start();
  Run(2);
  ASSERT_FALSE(sdk->IsInterstitialReady(kInter));
  // The facade passes the request on and starts the cooldown without learning whether anything was
  // shown; the adapter drops it because nothing is ready.
  AdsManager::ShowInterstitial(false);
  EXPECT_EQ(sdk->ShowRequests(kInter), 0);
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
}

TEST_F(AdapterTest, FailedLoadsAreRetriedEveryThreeSecondsForEver) {
  sdk->settings.fillRate = 0;
  Start();  // the first load goes out now, each failure arrives 1 s after its load
  ASSERT_EQ(sdk->LoadRequests(kInter), 1);
  // Load at 0, failure at 1, retry at 4, ...: one more load every 4 s.
  for (int k = 1; k <= 7; ++k) {
    Run(4);
    EXPECT_EQ(sdk->LoadRequests(kInter), 1 + k) << "after " << 4 * k << " s";
    EXPECT_EQ(sdk->LoadRequests(kRewarded), 1 + k) << "after " << 4 * k << " s";
  }
  // The eighth load goes out at 28 s and fails at 29 s, which puts its retry at 32 s, so the count
  // still stands at 8.
  Run(2);  // 30 s of failures
  EXPECT_EQ(sdk->LoadRequests(kInter), 8);
  // A success ends the retries.
  sdk->settings.fillRate = 1;
  // The ninth load goes out at 32 s and succeeds at 33 s; the 10 s after that show that no retry
  // is left waiting.
  Run(4);
  EXPECT_EQ(sdk->LoadRequests(kInter), 9);
  EXPECT_TRUE(sdk->IsInterstitialReady(kInter));
  Run(10);
  EXPECT_EQ(sdk->LoadRequests(kInter), 9);
}

TEST_F(AdapterTest, RetryDelayFollowsGameTime) {
  sdk->settings.fillRate = 0;
  Start();
  // The failure came at 1 s and the retry is due at 4 s of game time, so 2.5 s remain. The 10
  // frozen seconds must not use them up, and the last 3 s bring the second load.
  Run(1.5);  // the failure has arrived; the retry is due 3 game seconds later
  mt::Time::SetTimeScale(0);
  Run(10);
  EXPECT_EQ(sdk->LoadRequests(kInter), 1);
  mt::Time::SetTimeScale(1);
  Run(3);
  EXPECT_EQ(sdk->LoadRequests(kInter), 2);
}

TEST_F(AdapterTest, GrantedThenClosedVideoPaysOnceAndRunsTheLockListTwice) {
  Start();
  Run(1);
  Payee payee, lock;
  AdsManager::OnRewardedVideoShown += payee.cb();
  AdsManager::OnRewardedVideoShown_Lock += lock.cb();
  ASSERT_TRUE(AdsManager::IsRewardedAvailable());
  AdsManager::ShowRewarded();
  EXPECT_EQ(sdk->Screen().fullscreen, SimulatedAdScreen::Fullscreen::Rewarded);
  // The reward is due about 5 s after the request: nothing is paid at 4.9 s, and by 5.1 s the
  // countdown and the delivery are both over.
  Run(4.9);
  EXPECT_EQ(payee.paid, 0);
  EXPECT_FALSE(sdk->Screen().closeButtonVisible);
  Run(0.2);  // the countdown ends and the reward notification is delivered
  EXPECT_TRUE(sdk->Screen().rewardGranted);
  EXPECT_TRUE(sdk->Screen().closeButtonVisible);
  EXPECT_EQ(payee.paid, 1);
  EXPECT_EQ(lock.paid, 1);
  EXPECT_TRUE(AdsManager::OnRewardedVideoShown.Empty());
  sdk->CloseRewarded();
  // The close ends the video a second time, so the lock list reaches 2; the payers were emptied at
  // the reward, so the payee stays at 1.
  Run(kFrame);
  EXPECT_EQ(payee.paid, 1);
  EXPECT_EQ(lock.paid, 2);
  EXPECT_EQ(sdk->LoadRequests(kRewarded), 2);  // the next video is loaded after the close
}

TEST_F(AdapterTest, VideoClosedBeforeTheRewardPaysNobody) {
  Start();
  Run(1);
  Payee payee, lock;
  AdsManager::OnRewardedVideoShown += payee.cb();
  AdsManager::OnRewardedVideoShown_Lock += lock.cb();
  // Three seconds are short of the countdown. CloseRewarded ends the video even though no close
  // button is visible yet.
  WatchRewarded(3);
  // The further 10 s go well past the moment the reward was due, so a late payment would be
  // caught.
  Run(10);
  EXPECT_EQ(payee.paid, 0);
  EXPECT_EQ(lock.paid, 1);
  EXPECT_TRUE(AdsManager::OnRewardedVideoShown.Empty());
}

TEST_F(AdapterTest, ClosedNotificationBeforeTheRewardNotificationPaysNobody) {
  // The closed notification now comes first and the waiting callback is dropped with it. The
  // reward that follows finds nobody to pay, although the 6 s watched below outlast the countdown.
  sdk->settings.rewardAfterHidden = true;
  Start();
  Run(1);
  Payee payee, lock;
  AdsManager::OnRewardedVideoShown += payee.cb();
  AdsManager::OnRewardedVideoShown_Lock += lock.cb();
  WatchRewarded(6);
  EXPECT_EQ(payee.paid, 0);
  EXPECT_EQ(lock.paid, 2);  // the closed and the reward notification each end the video
}

TEST_F(AdapterTest, RewardCountdownRunsInRealTime) {
  Start();
  Run(1);
  Payee payee;
  // With game time frozen, a countdown that followed it would never end and the payment below
  // would not come.
  mt::Time::SetTimeScale(0);
  AdsManager::ShowRewarded(mt::CallbackList{payee.cb()});
  Run(5.1);
  EXPECT_EQ(payee.paid, 1);
}

TEST_F(AdapterTest, RewardedVideoThatIsNotReadyDropsItsCallback) {
  // A load of 5 s makes sure that nothing is ready when the video is requested right after Start.
  sdk->settings.loadSeconds = 5;
  Start();
  Payee payee;
  AdsManager::ShowRewarded(mt::CallbackList{payee.cb()});
  Run(6);  // now one is ready, but the earlier request is gone
  EXPECT_EQ(sdk->Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
  EXPECT_EQ(payee.paid, 0);
}

TEST_F(AdapterTest, InterstitialDisplayFailureReloadsAtOnce) {
  Start();
  Run(1);
  sdk->settings.displayError = MediationErrorCode::AdDisplayFailed;
  AdsManager::ShowInterstitial(true);
  EXPECT_EQ(sdk->LoadRequests(kInter), 1);
  Run(kFrame);
  // The reload goes out in the frame that reports the failure, without the 3 s wait that follows a
  // failed load.
  EXPECT_EQ(sdk->LoadRequests(kInter), 2);
}

TEST_F(AdapterTest, RewardedDisplayFailureReloadsAndTellsNobody) {
  Start();
  Run(1);
  Payee payee, lock;
  AdsManager::OnRewardedVideoShown += payee.cb();
  AdsManager::OnRewardedVideoShown_Lock += lock.cb();
  sdk->settings.displayError = MediationErrorCode::AdDisplayFailed;
  AdsManager::ShowRewarded();
  Run(kFrame);
  EXPECT_EQ(sdk->LoadRequests(kRewarded), 2);
  EXPECT_EQ(lock.paid, 0);
  EXPECT_EQ(payee.paid, 0);
  // A video that could not be displayed does not count as finished, unlike one closed early, so
  // the subscribers stay for the next attempt.
  EXPECT_EQ(AdsManager::OnRewardedVideoShown.Count(), 1u);  // nothing emptied
}

TEST_F(AdapterTest, DisableHidesTheBannerAtTheEndOfThatFrame) {
  Start();
  Run(1);
  ASSERT_TRUE(sdk->Screen().bannerVisible);
  bool disableNow = true;
  bool visibleLateInThatFrame = false;
  // The hooks refer to local variables of this test, so no frame may run after it returns.
  engine.AddFrameHook(mt::FramePhase::Input, [&] {
    if (disableNow) AdsManager::DisableAds();
  });
  engine.AddFrameHook(mt::FramePhase::Render, [&] {
    if (disableNow) visibleLateInThatFrame = sdk->Screen().bannerVisible;
    // Cleared at Render, after both hooks have acted, so the pair works for a single frame.
    disableNow = false;
  });
  Run(kFrame);
  // The banner must still be up at Render and gone once the frame is over, so the hiding falls
  // between the two.
  EXPECT_TRUE(visibleLateInThatFrame);
  EXPECT_FALSE(sdk->Screen().bannerVisible);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("ApplovinNoAds"), 1);
}

TEST_F(AdapterTest, DisabledAdsStopInterstitialsButNotRewardedVideos) {
  Start();
  Run(1);
  AdsManager::DisableAds();
  // No frame has run since DisableAds, so the block on interstitials has to work at once, while
  // hiding the banner waits for the end of the frame.
  AdsManager::ShowInterstitial(true);
  EXPECT_EQ(sdk->Screen().fullscreen, SimulatedAdScreen::Fullscreen::None);
  Payee payee;
  AdsManager::ShowRewarded(mt::CallbackList{payee.cb()});
  EXPECT_EQ(sdk->Screen().fullscreen, SimulatedAdScreen::Fullscreen::Rewarded);
}

TEST_F(AdapterTest, NoAdsKeyFromAnEarlierRunKeepsBannerAndInterstitialOff) {
  mt::PlayerPrefs::SetInt("ApplovinNoAds", 0);  // only the key's presence counts
  Start();
  Run(1);
  EXPECT_TRUE(sdk->IsInterstitialReady(kInter));  // still loaded, never shown
  EXPECT_FALSE(sdk->BannerRequestedVisible(kBanner));
  EXPECT_FALSE(sdk->Screen().bannerVisible);
  AdsManager::ShowInterstitial(false);
  AdsManager::ShowInterstitial(true);
  EXPECT_EQ(sdk->ShowRequests(kInter), 0);
  // Even a direct request must not bring the banner back while the key is stored.
  AdsManager::ShowBanner();
  EXPECT_FALSE(sdk->Screen().bannerVisible);

  Payee payee;
  AdsManager::OnRewardedVideoShown += payee.cb();
  ASSERT_TRUE(AdsManager::IsRewardedAvailable());
  WatchRewarded(5.1);
  EXPECT_EQ(payee.paid, 1);
}

TEST_F(AdapterTest, DisableRequestedBeforeTheServiceStartedWaitsForRegistration) {
  facade = MakeFacade([](AdsManager& f) { f.SetKeys(kBanner, kInter, kRewarded, kKey); });
  AdsManager::DisableAds();
  adapter = MakeAdapter();
  // The service has started but its notification has not arrived, so the request is still waiting
  // and nothing is stored. The second frame registers the adapter, which then receives the request
  // and saves the key.
  Run(kFrame);
  EXPECT_FALSE(mt::PlayerPrefs::HasKey("ApplovinNoAds"));
  Run(kFrame);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("ApplovinNoAds"), 1);
  Run(2);
  EXPECT_FALSE(sdk->Screen().bannerVisible);  // the banner loaded after the request stays hidden
}

TEST_F(AdapterTest, AdapterWithoutAFacadeDoesNotRegister) {
  adapter = MakeAdapter();
  // Five seconds go well past the start and the first load, so the zero count below is not just a
  // matter of waiting longer.
  Run(5);
  EXPECT_EQ(sdk->LoadRequests(kInter), 0);
  EXPECT_FALSE(AdsManager::IsRewardedAvailable());
}

TEST_F(AdapterTest, DestroyedAdapterHearsNoMoreNotifications) {
  Start();
  mt::GameObject::Destroy(adapter->GetGameObject());
  Run(5);  // the loads it asked for come back to nobody
  EXPECT_EQ(sdk->LoadRequests(kInter), 1);
  // A destroyed adapter must leave the service's events, or the service would go on calling an
  // object that is gone.
  EXPECT_EQ(sdk->Interstitial.OnAdLoadedEvent.Count(), 0u);
}

// --- log lines ---

class AdapterLogging : public AdapterTest {
 protected:
  // Drives every handler once: loads, a banner failure, a click, a reward, both closes and both
  // display failures, a load failure of each format, and the disabling.
  void RunEveryHandler(bool logging) {
    Start([logging](AdsManager& f) { f.useLogging = logging; });
    Run(1);
    AdsManager::ShowInterstitial(true);
    sdk->CloseInterstitial();
    AdsManager::ShowRewarded();
    // This frame delivers the interstitial's close and the rewarded video's display, both of which
    // write lines.
    Run(kFrame);
    sdk->ClickRewarded();
    Run(5);
    sdk->CloseRewarded();
    // Both formats reload after their closes, which takes 1 s, so each has an advert ready for the
    // display failures that follow.
    Run(1.5);
    sdk->settings.displayError = MediationErrorCode::AdDisplayFailed;
    AdsManager::ShowInterstitial(true);
    AdsManager::ShowRewarded();
    // Set before the next frame, so the reloads caused by the two display failures fail as well
    // and write the load failure lines.
    sdk->settings.fillRate = 0;
    sdk->settings.errorCode = MediationErrorCode::NetworkError;
    // Creating the banner again starts another load, which now fails and gives the banner's
    // failure line.
    sdk->CreateBanner(kBanner, BannerPosition::BottomCenter);
    Run(1.5);
    // Comes last because disabled adverts would have stopped the interstitial requests above.
    AdsManager::DisableAds();
  }
};

TEST_F(AdapterLogging, WritesEveryHandlerLineWhenTheFacadeLogs) {
  mt::LogCapture cap;
  RunEveryHandler(true);
  const std::vector<std::string> lines = {
      "MAX SDK Initialized",
      "Banner ad loaded! " + kBanner,
      "Interstitial loaded",
      "Rewarded ad loaded",
      "Interstitial dismissed",
      "Rewarded ad displayed",
      "Rewarded ad clicked",
      "Rewarded ad received reward",
      "Rewarded ad dismissed",
      "Interstitial failed to display with error code: AdDisplayFailed",
      "Rewarded ad failed to display with error code: AdDisplayFailed",
      "Interstitial failed to load with error code: NetworkError",
      "Rewarded ad failed to load with error code: NetworkError",
      "Banner ad failed to load! " + kBanner + "|NetworkError",
      "AppLovin RemoveAds!",
  };
  // Each line only has to appear somewhere in the log; unlike the facade's logging test, this one
  // does not check the order.
  for (const std::string& line : lines) {
    EXPECT_TRUE(cap.Contains(mt::LogLevel::Info, line)) << line;
  }
  // The account key must not turn up in any captured line, whatever its level.
  for (const mt::LogLine& l : cap.Lines()) EXPECT_EQ(l.text.find(kKey), std::string::npos) << l.text;
}

TEST_F(AdapterLogging, WritesNothingWhenTheFacadeDoesNotLog) {
  mt::LogCapture cap;
  RunEveryHandler(false);
  EXPECT_TRUE(cap.Lines().empty());
}

}  // namespace

}  // namespace musictoy
