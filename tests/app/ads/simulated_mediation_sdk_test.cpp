/*
 * Pins down the timing and order of what the simulated ad service reports, using short run times
 * and a log of its notifications. A request or a close only queues its notification, which reaches
 * the handlers when a later frame runs, while the screen state and the presenter change within the
 * call itself. Tests that compare the log call Record before making requests, since handlers hear
 * only what is delivered after they subscribe. Settings are changed on the service before the call
 * they are meant to affect.
 */
#include "app/ads/simulated_mediation_sdk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/ads/ads_test_support.h"

namespace musictoy {

namespace {

class SimulatedSdkTest : public AdsTest {
 protected:
  // Every notification as one line, in delivery order.
  void Record() {
    sdk.OnSdkInitializedEvent += mt::CallbackOf<const MediationSdkConfiguration&>::Named(
        this, "started", [this](const MediationSdkConfiguration& c) {
          events.push_back(std::string("started ") + (c.isSuccessfullyInitialized ? "ok" : "failed"));
        });
    // The label is copied into the handler because this helper's parameter is gone by the time the
    // event fires. Each line reads label, ad unit, format, as in "inter loaded i INTER".
    auto ad = [this](std::string what) {
      return MediationSdk::AdEvent::Entry::Named(this, what,
                                                 [this, what](const std::string& id, const MediationAdInfo& info) {
                                                   events.push_back(what + " " + id + " " + info.adFormat);
                                                 });
    };
    auto failed = [this](std::string what) {
      return MediationSdk::LoadFailedEvent::Entry::Named(
          this, what, [this, what](const std::string& id, const MediationErrorInfo& e) {
            events.push_back(what + " " + id + " " + MediationErrorCodeName(e.code));
          });
    };
    auto displayFailed = [this](std::string what) {
      return MediationSdk::DisplayFailedEvent::Entry::Named(
          this, what, [this, what](const std::string& id, const MediationErrorInfo& e, const MediationAdInfo&) {
            events.push_back(what + " " + id + " " + MediationErrorCodeName(e.code));
          });
    };
    sdk.Banner.OnAdLoadedEvent += ad("banner loaded");
    sdk.Banner.OnAdLoadFailedEvent += failed("banner failed");
    // Interstitials have no handler for being displayed, so showing one adds no line to the log;
    // only its loading, failures and hiding appear.
    sdk.Interstitial.OnAdLoadedEvent += ad("inter loaded");
    sdk.Interstitial.OnAdLoadFailedEvent += failed("inter failed");
    sdk.Interstitial.OnAdDisplayFailedEvent += displayFailed("inter display failed");
    sdk.Interstitial.OnAdHiddenEvent += ad("inter hidden");
    sdk.Rewarded.OnAdLoadedEvent += ad("rewarded loaded");
    sdk.Rewarded.OnAdLoadFailedEvent += failed("rewarded failed");
    sdk.Rewarded.OnAdDisplayFailedEvent += displayFailed("rewarded display failed");
    sdk.Rewarded.OnAdDisplayedEvent += ad("rewarded displayed");
    sdk.Rewarded.OnAdClickedEvent += ad("rewarded clicked");
    sdk.Rewarded.OnAdHiddenEvent += ad("rewarded hidden");
    sdk.Rewarded.OnAdReceivedRewardEvent += MediationSdk::RewardEvent::Entry::Named(
        this, "reward", [this](const std::string& id, const MediationReward& r, const MediationAdInfo&) {
          events.push_back("reward " + id + " " + std::to_string(r.amount));
        });
  }

  SimulatedMediationSdk sdk;
  std::vector<std::string> events;
};

// Stores a copy of each state, so a test can inspect what was presented even after the service has
// moved on.
struct Presented : AdScreenPresenter {
  std::vector<SimulatedAdScreen> states;
  void Present(const SimulatedAdScreen& s) override { states.push_back(s); }
};

TEST_F(SimulatedSdkTest, NotificationsArriveOnlyBetweenFrames) {
  Record();
  // Even a load that takes no time waits for the next frame. Both notifications then come in that
  // one frame, in the order of the calls.
  sdk.settings.loadSeconds = 0;
  sdk.InitializeSdk();
  sdk.LoadInterstitial("i");
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(sdk.IsInterstitialReady("i"));
  engine.Step(kFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"started ok", "inter loaded i INTER"}));
  EXPECT_TRUE(sdk.IsInterstitialReady("i"));
}

TEST_F(SimulatedSdkTest, LoadsTakeTheirTimeInRealSeconds) {
  Record();
  sdk.settings.loadSeconds = 2;
  // A time scale of 0 freezes scaled time, so the load can finish only if it counts real seconds:
  // nothing at 1.9, done at 2.0.
  mt::Time::SetTimeScale(0);
  sdk.LoadRewardedAd("r");
  Run(1.9);
  EXPECT_TRUE(events.empty());
  Run(0.1);
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded loaded r REWARDED"}));
}

TEST_F(SimulatedSdkTest, FailedLoadCarriesTheConfiguredErrorCode) {
  Record();
  sdk.settings.fillRate = 0;
  sdk.settings.errorCode = MediationErrorCode::Timeout;
  // Creating a banner starts its load too, which is why it fails here without a separate load
  // call.
  sdk.CreateBanner("b", BannerPosition::BottomCenter);
  sdk.LoadInterstitial("i");
  Run(1);
  EXPECT_EQ(events, (std::vector<std::string>{"banner failed b Timeout", "inter failed i Timeout"}));
  EXPECT_FALSE(sdk.IsInterstitialReady("i"));
}

TEST_F(SimulatedSdkTest, OneLoadAtATimePerAdUnit) {
  Record();
  sdk.LoadInterstitial("i");
  sdk.LoadInterstitial("i");
  Run(2);
  EXPECT_EQ(events, (std::vector<std::string>{"inter loaded i INTER"}));
  // The second request is still counted, though it joins the load already under way and brings no
  // notification of its own.
  EXPECT_EQ(sdk.LoadRequests("i"), 2);
}

// Requests forty different units, since one unit runs only one load at a time, and returns which
// are ready after eleven frames. A load still pending reads as false, just like a failed one, so
// loads longer than those frames would make every entry false.
std::vector<bool> FillOutcomes(SimulatedMediationSdk& sdk, mt::Engine& engine) {
  std::vector<std::string> ids;
  for (int i = 0; i < 40; ++i) ids.push_back("u" + std::to_string(i));
  for (auto& id : ids) sdk.LoadInterstitial(id);
  for (int i = 0; i < 11; ++i) engine.Step(kFrame);
  std::vector<bool> filled;
  for (auto& id : ids) filled.push_back(sdk.IsInterstitialReady(id));
  return filled;
}

TEST_F(SimulatedSdkTest, SeededFillRateRepeatsAndMixesOutcomes) {
  sdk.settings.fillRate = 0.5f;
  mt::Random::InitState(99);
  std::vector<bool> first = FillOutcomes(sdk, engine);
  SimulatedNetworkSettings half;
  half.fillRate = 0.5f;
  // A fresh service has no adverts left from the first batch, so with the same seed only the
  // random draws decide the second result.
  SimulatedMediationSdk again(half);
  mt::Random::InitState(99);
  std::vector<bool> second = FillOutcomes(again, engine);
  EXPECT_EQ(first, second);
  const auto filled = std::count(first.begin(), first.end(), true);
  // Forty draws at 0.5 average 20. The wide limits accept 6 to 34 and mainly rule out a rate that
  // is ignored.
  EXPECT_GT(filled, 5);
  EXPECT_LT(filled, 35);
}

TEST_F(SimulatedSdkTest, CertainOutcomesDrawNothing) {
  mt::Random::InitState(5);
  // The first value after the seed serves as a probe. The seed is then set again, and if either
  // load drew a number, the final Value() would return a later one from the sequence.
  const float expected = mt::Random::Value();
  mt::Random::InitState(5);
  sdk.settings.fillRate = 1;
  sdk.LoadInterstitial("a");
  Run(1.5);
  sdk.settings.fillRate = 0;
  sdk.LoadInterstitial("b");
  Run(1.5);
  EXPECT_EQ(mt::Random::Value(), expected);
}

TEST_F(SimulatedSdkTest, RewardedVideoCountsDownThenGrantsThenOffersClose) {
  Record();
  Presented presenter;
  sdk.SetPresenter(&presenter);
  sdk.LoadRewardedAd("r");
  Run(1);
  sdk.ShowRewardedAd("r");
  EXPECT_FALSE(sdk.IsRewardedAdReady("r"));  // a shown advert is spent
  EXPECT_EQ(sdk.Screen().fullscreen, SimulatedAdScreen::Fullscreen::Rewarded);
  EXPECT_FLOAT_EQ(sdk.Screen().rewardSecondsLeft, 5);
  Run(2);
  EXPECT_NEAR(sdk.Screen().rewardSecondsLeft, 3, 1e-4);
  EXPECT_FALSE(sdk.Screen().closeButtonVisible);
  // The click comes with 3 seconds left and does not disturb the countdown: the reward is still
  // granted after exactly those 3.
  sdk.ClickRewarded();
  Run(3);
  EXPECT_TRUE(sdk.Screen().rewardGranted);
  EXPECT_TRUE(sdk.Screen().closeButtonVisible);
  EXPECT_EQ(presenter.states.back(), sdk.Screen());
  sdk.CloseRewarded();
  // The presenter has the empty screen before any frame runs; the hidden notification needs the
  // frame that follows.
  EXPECT_EQ(presenter.states.back().fullscreen, SimulatedAdScreen::Fullscreen::None);
  Run(kFrame);
  EXPECT_EQ(events,
            (std::vector<std::string>{"rewarded loaded r REWARDED", "rewarded displayed r REWARDED",
                                      "rewarded clicked r REWARDED", "reward r 1", "rewarded hidden r REWARDED"}));
}

TEST_F(SimulatedSdkTest, ClosingEarlyForfeitsTheReward) {
  Record();
  sdk.LoadRewardedAd("r");
  Run(1);
  sdk.ShowRewardedAd("r");
  // Stops 0.1 seconds short of the reward. The 3 seconds after the close would expose a countdown
  // that kept running.
  Run(4.9);
  sdk.CloseRewarded();
  Run(3);
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded loaded r REWARDED", "rewarded displayed r REWARDED",
                                              "rewarded hidden r REWARDED"}));
}

TEST_F(SimulatedSdkTest, LateRewardNetworksReportTheCloseFirst) {
  Record();
  // Swaps the last two notifications, so a listener cannot treat the hidden event as proof that no
  // reward will come.
  sdk.settings.rewardAfterHidden = true;
  sdk.LoadRewardedAd("r");
  Run(1);
  sdk.ShowRewardedAd("r");
  Run(5);
  sdk.CloseRewarded();
  Run(kFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded loaded r REWARDED", "rewarded displayed r REWARDED",
                                              "rewarded hidden r REWARDED", "reward r 1"}));
}

TEST_F(SimulatedSdkTest, ShowFailuresNameTheirReason) {
  Record();
  sdk.LoadInterstitial("i");
  sdk.LoadRewardedAd("r");
  Run(1);
  // Drops the two load lines, leaving only what the show and close calls report.
  events.clear();
  sdk.ShowRewardedAd("missing");
  sdk.ShowInterstitial("i");
  sdk.ShowRewardedAd("r");  // the interstitial is on screen
  EXPECT_TRUE(sdk.IsRewardedAdReady("r"));
  sdk.CloseInterstitial();
  // A refusal because another advert is up keeps the loaded video, but a failure while displaying
  // uses it up, so it must be loaded again.
  sdk.settings.displayError = MediationErrorCode::AdDisplayFailed;
  sdk.ShowRewardedAd("r");
  EXPECT_FALSE(sdk.IsRewardedAdReady("r"));
  Run(kFrame);
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded display failed missing FullscreenAdNotReady",
                                              "rewarded display failed r FullscreenAdAlreadyShowing",
                                              "inter hidden i INTER", "rewarded display failed r AdDisplayFailed"}));
}

TEST_F(SimulatedSdkTest, BannerShowsOnlyWhenLoadedAndAskedFor) {
  Presented presenter;
  sdk.SetPresenter(&presenter);
  sdk.CreateBanner("b", BannerPosition::BottomCenter);
  sdk.SetBannerBackgroundColor("b", mt::Color(0, 0, 0, 0));
  // Asking before the load is done is remembered: the banner appears by itself once loaded, with
  // no second call.
  sdk.ShowBanner("b");
  EXPECT_FALSE(sdk.Screen().bannerVisible);
  Run(1);
  EXPECT_TRUE(sdk.Screen().bannerVisible);
  EXPECT_TRUE(presenter.states.back().bannerVisible);
  sdk.HideBanner("b");
  EXPECT_FALSE(presenter.states.back().bannerVisible);
}

TEST_F(SimulatedSdkTest, CurrentServiceIsForgottenWhenDestroyed) {
  {
    // The inner scope ends the service's life while it is current, so its destructor has to clear
    // the pointer or Current() would dangle.
    SimulatedMediationSdk shortLived;
    MediationSdk::SetCurrent(&shortLived);
    EXPECT_EQ(MediationSdk::Current(), &shortLived);
  }
  EXPECT_EQ(MediationSdk::Current(), nullptr);
}

}  // namespace

}  // namespace musictoy
