/*
 * Drives the static AdsManager facade against a recording adapter and checks what is forwarded,
 * when callbacks are paid and how long the interstitial cooldown lasts. A typical test makes a
 * facade, registers the adapter through InitAds, calls the static functions and steps the engine
 * in 0.1 s frames. The facade's state is class-wide, so order matters: a facade made after
 * registration drops the adapter, unless a keep-alive one already holds the place. The logging
 * tests replay one fixed sequence of operations and compare the lines it writes.
 */
#include "app/ads/ads_manager.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/app/ads/ads_test_support.h"

namespace musictoy {

namespace {

// Counts how often its callback runs. The callback is bound to this object's address, so a Payee
// must stay in scope while anything may still run it.
struct Payee {
  int paid = 0;
  void Pay() { ++paid; }
  mt::Callback cb() { return mt::Callback::Bind(this, &Payee::Pay); }
};

class FacadeTest : public AdsTest {
 protected:
  // A facade with a registered recording adapter.
  void Register(const std::function<void(AdsManager&)>& setup = {}) {
    // The facade comes first: making one forgets an adapter registered earlier, so InitAds has to
    // follow it.
    facade = MakeFacade(setup);
    ads = MakeComponent<RecordingAds>("Adapter");
    ads->InitAds();
  }
  AdsManager* facade = nullptr;
  RecordingAds* ads = nullptr;
};

TEST_F(FacadeTest, TimedInterstitialsReachTheAdapterOncePerCooldown) {
  Register();
  AdsManager::ShowInterstitial(false);
  // The request refused at 10 s must not restart the cooldown; if it did, the end would move to 70
  // s and the check at 60 s would fail.
  Run(10);
  AdsManager::ShowInterstitial(false);
  EXPECT_EQ(ads->showInterstitialCalls, 1);

  Run(49.9);  // 59.9 s after the first request
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
  AdsManager::ShowInterstitial(false);
  EXPECT_EQ(ads->showInterstitialCalls, 1);

  Run(0.1);  // 60 s after the first request
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
  AdsManager::ShowInterstitial(false);
  EXPECT_EQ(ads->showInterstitialCalls, 2);
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
}

// Five seconds are 50 frames: after 49 the cooldown still holds, and the 50th ends it.
TEST_F(FacadeTest, CooldownLengthFollowsTheSetting) {
  Register([](AdsManager& f) { f.timeBetweenIntBanner = 5; });
  AdsManager::ShowInterstitial(false);
  Run(4.9);
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
  Run(0.1);
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
}

TEST_F(FacadeTest, InstantInterstitialBypassesAndKeepsTheCooldown) {
  Register();
  AdsManager::ShowInterstitial(false);
  Run(10);
  // The instant request gets through at 10 s. Had it cleared the cooldown, the next check would
  // fail; had it restarted it, the end would move to 70 s and the last check would fail.
  AdsManager::ShowInterstitial(true);
  EXPECT_EQ(ads->showInterstitialCalls, 2);
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
  Run(50);  // the cooldown still ends 60 s after the timed request, not after the instant one
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
}

TEST_F(FacadeTest, InstantInterstitialOutsideTheCooldownStartsNone) {
  Register();
  AdsManager::ShowInterstitial(true);
  EXPECT_EQ(ads->showInterstitialCalls, 1);
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
}

struct RewardedCooldownCase {
  const char* name;
  bool withCallback;
  bool availableAt60;  // 60 s after the timed interstitial, the request having come at 30 s
  // Lets the test framework print a case by its name in failure messages instead of as raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const RewardedCooldownCase& c) { return os << c.name; }
};

class RewardedCooldown : public FacadeTest, public ::testing::WithParamInterface<RewardedCooldownCase> {};

// The timed interstitial at 0 s sets the end at 60 s. The plain form at 30 s leaves that alone, so
// showing is allowed at 60 s; the callback form restarts the cooldown and moves the end to 90 s,
// where the last check finds it open in both cases.
TEST_P(RewardedCooldown, OnlyTheCallbackFormRestartsTheCooldown) {
  Register();
  Payee payee;
  AdsManager::ShowInterstitial(false);
  Run(30);
  if (GetParam().withCallback)
    AdsManager::ShowRewarded(mt::CallbackList{payee.cb()});
  else
    AdsManager::ShowRewarded();
  // Both forms must reach the adapter, so that the cases differ in the cooldown alone.
  ASSERT_EQ(ads->rewardedRequests.size(), 1u);
  Run(30);
  EXPECT_EQ(AdsManager::CanShowInterstitial(), GetParam().availableAt60);
  Run(30);
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, RewardedCooldown,
                         ::testing::Values(RewardedCooldownCase{"Plain", false, true},
                                           RewardedCooldownCase{"WithCallback", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FacadeTest, RestartInterstitialTimerCancelsThePendingEnd) {
  Register();
  AdsManager::ShowInterstitial(false);
  Run(50);
  AdsManager::RestartInterstitialTimer();
  Run(10);  // the first cooldown's end has been cancelled
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
  // This stands at 109.9 s: the restart at 50 s moved the end to 110 s, one frame away.
  Run(49.9);
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
  Run(0.1);
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
}

TEST_F(FacadeTest, CooldownSurvivesANewFacade) {
  Register();
  AdsManager::ShowInterstitial(false);
  // The second facade drops the adapter but must keep the cooldown; otherwise a new scene with its
  // own facade would allow an interstitial too early.
  MakeFacade({}, "Ads2");
  EXPECT_FALSE(AdsManager::CanShowInterstitial());
}

TEST_F(FacadeTest, NothingReachesTheAdapterBeforeRegistration) {
  facade = MakeFacade([](AdsManager& f) { f.autoUseRewardEvents = true; });
  // InitAds is not called, so the adapter exists in the scene while the facade knows nothing of
  // it.
  ads = MakeComponent<RecordingAds>("Adapter");
  Payee payee;
  AdsManager::ShowBanner();
  AdsManager::HideBanner();
  AdsManager::ShowInterstitial(true);
  AdsManager::ShowInterstitial(false);
  AdsManager::ShowRewarded();
  AdsManager::ShowRewarded(mt::CallbackList{payee.cb()});
  EXPECT_FALSE(AdsManager::IsRewardedAvailable());
  EXPECT_EQ(ads->showBannerCalls + ads->hideBannerCalls + ads->showInterstitialCalls, 0);
  EXPECT_TRUE(ads->rewardedRequests.empty());
  EXPECT_EQ(ads->availabilityAsks, 0);
  // Neither the timed request nor the callback form of the rewarded request may start a cooldown
  // while there is no adapter to show anything.
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
  // The immediate callback of the auto-reward setting runs even without an adapter.
  EXPECT_EQ(payee.paid, 1);
}

TEST_F(FacadeTest, BannerCallsAreForwardedOnceRegistered) {
  Register([](AdsManager& f) { f.useNormalBanner = false; });
  AdsManager::ShowBanner();
  AdsManager::HideBanner();
  EXPECT_EQ(ads->showBannerCalls, 1);  // the facade does not look at useNormalBanner
  EXPECT_EQ(ads->hideBannerCalls, 1);
}

TEST_F(FacadeTest, RegistrationRunsTheInitEvent) {
  facade = MakeFacade();
  Payee payee;
  // The subscription has to be in place before InitAds, since registration is what raises the
  // event.
  AdsManager::OnAdsInitEvent += payee.cb();
  ads = MakeComponent<RecordingAds>("Adapter");
  ads->InitAds();
  EXPECT_EQ(payee.paid, 1);
}

TEST_F(FacadeTest, RewardedVideoPaysASnapshotOfTheSubscribers) {
  Register();
  Payee early, late;
  AdsManager::OnRewardedVideoShown += early.cb();
  // The request carries the subscribers as they stand now, so `late`, added on the next line, is
  // not in the list the adapter stores.
  AdsManager::ShowRewarded();
  AdsManager::OnRewardedVideoShown += late.cb();
  ads->GrantReward();
  EXPECT_EQ(early.paid, 1);
  EXPECT_EQ(late.paid, 0);
  // The list is emptied once the video has finished: the late subscription is gone too.
  EXPECT_TRUE(AdsManager::OnRewardedVideoShown.Empty());
}

TEST_F(FacadeTest, EveryFinishedVideoRunsTheLockListAndEmptiesThePayers) {
  Register();
  Payee lock, payee;
  AdsManager::OnRewardedVideoShown_Lock += lock.cb();
  AdsManager::OnRewardedVideoShown += payee.cb();
  AdsManager::ShowRewarded();
  ads->GrantReward();
  AdsManager::OnRewardedVideoShown += payee.cb();  // subscribes again, then the close arrives
  // The close is a second report that the video ended: it runs the lock list again, making 2, and
  // drops the new subscription without paying it, so the payee stays at 1.
  ads->CloseVideo();
  EXPECT_EQ(lock.paid, 2);
  EXPECT_EQ(payee.paid, 1);
  EXPECT_TRUE(AdsManager::OnRewardedVideoShown.Empty());
  EXPECT_EQ(AdsManager::OnRewardedVideoShown_Lock.Count(), 1u);  // never emptied by the facade
}

TEST_F(FacadeTest, AutoRewardRunsTheCallbackAtOnceAndAgainOnTheReward) {
  Register([](AdsManager& f) { f.autoUseRewardEvents = true; });
  Payee payee;
  // With the setting on, the callback runs inside this call and is also handed to the adapter, so
  // the later grant pays a second time.
  AdsManager::ShowRewarded(mt::CallbackList{payee.cb()});
  EXPECT_EQ(payee.paid, 1);
  ads->GrantReward();
  EXPECT_EQ(payee.paid, 2);
}

TEST_F(FacadeTest, CallbackFormWithoutAutoRewardPaysOnlyOnTheReward) {
  Register();
  Payee payee;
  AdsManager::ShowRewarded(mt::CallbackList{payee.cb()});
  EXPECT_EQ(payee.paid, 0);
  ads->GrantReward();
  EXPECT_EQ(payee.paid, 1);
}

// Having no subscribers must not block the request: the adapter still receives one, carrying an
// empty list.
TEST_F(FacadeTest, PlainRewardedWithNoSubscribersPassesNoCallback) {
  Register();
  AdsManager::ShowRewarded();
  ASSERT_EQ(ads->rewardedRequests.size(), 1u);
  EXPECT_TRUE(ads->rewardedRequests[0].Empty());
}

TEST_F(FacadeTest, AvailabilityIsTheAdapterAnswerAskedAfresh) {
  Register();
  ads->rewardedAvailable = false;
  EXPECT_FALSE(AdsManager::IsRewardedAvailable());
  // Changing the answer between two calls shows that the facade stores nothing; a remembered first
  // answer would fail the next check.
  ads->rewardedAvailable = true;
  EXPECT_TRUE(AdsManager::IsRewardedAvailable());
}

TEST_F(FacadeTest, InterstitialCallbacksRunWhenTheAdapterReportsAPlay) {
  Register();
  Payee a, b;
  AdsManager::ShowInterstitial(true, a.cb());
  AdsManager::ShowInterstitial(true, b.cb());
  EXPECT_EQ(ads->OnInterstitialPlayed.Count(), 3u);  // the do-nothing entry and one per callback
  ads->PlayInterstitial();
  EXPECT_EQ(a.paid, 1);
  EXPECT_EQ(b.paid, 1);
  // Both subscriptions ran in that one play, each removing itself; the queue ran once.
  EXPECT_EQ(ads->OnInterstitialPlayed.Count(), 1u);
  // Only the starting entry is left for the second play, so the sum stays at 1 + 1 = 2.
  ads->PlayInterstitial();
  EXPECT_EQ(a.paid + b.paid, 2);
}

TEST_F(FacadeTest, InterstitialPlayedStartsWithOneEntry) {
  // No facade is made here, so the one entry comes with the adapter itself.
  ads = MakeComponent<RecordingAds>("Adapter");
  EXPECT_EQ(ads->OnInterstitialPlayed.Count(), 1u);
  ads->PlayInterstitial();  // raising the bare event is harmless
}

TEST_F(FacadeTest, DisableBeforeRegistrationReachesTheAdapterOnceAtRegistration) {
  facade = MakeFacade();
  AdsManager::DisableAds();
  ads = MakeComponent<RecordingAds>("Adapter");
  EXPECT_EQ(ads->disableCalls, 0);
  ads->InitAds();
  EXPECT_EQ(ads->disableCalls, 1);
  // The first registration used up the waiting request, so neither a repeated registration nor
  // another adapter receives it again.
  ads->InitAds();
  EXPECT_EQ(ads->disableCalls, 1);
  auto* second = MakeComponent<RecordingAds>("Adapter2");
  second->InitAds();
  EXPECT_EQ(second->disableCalls, 0);
}

TEST_F(FacadeTest, DisableAfterRegistrationReachesTheAdapterAtOnce) {
  Register();
  AdsManager::DisableAds();
  EXPECT_EQ(ads->disableCalls, 1);
  // A request delivered at once must leave nothing waiting on the init event, or a later
  // registration could deliver it again.
  EXPECT_TRUE(AdsManager::OnAdsInitEvent.Empty());
}

TEST_F(FacadeTest, NewFacadeClearsTheRegistration) {
  Register();
  // Neither facade is keep-alive, so the new one starts with no adapter, and the banner call below
  // is dropped until someone registers again.
  MakeFacade({}, "Ads2");
  AdsManager::ShowBanner();
  EXPECT_EQ(ads->showBannerCalls, 0);
}

TEST_F(FacadeTest, SecondKeepAliveFacadeRemovesItselfAndTheFirstStays) {
  Register([](AdsManager& f) { f.dntDestroyOnLoad = true; });
  AdsManager* second = MakeFacade([](AdsManager& f) { f.dntDestroyOnLoad = true; }, "Ads2");
  mt::GameObject* secondObject = second->GetGameObject();
  EXPECT_EQ(AdsManager::Instance.Get(), facade);
  EXPECT_TRUE(secondObject->IsDestroyed());
  // The duplicate is marked destroyed as soon as it wakes; a frame is run before its name is
  // looked up and must be gone.
  Run(kFrame);
  EXPECT_EQ(engine.Find("Ads2"), nullptr);
  ASSERT_NE(engine.Find("Ads"), nullptr);
  EXPECT_TRUE(engine.Find("Ads")->SurvivesSceneChange());
  // Still registered: the duplicate did not clear the state.
  AdsManager::ShowBanner();
  EXPECT_EQ(ads->showBannerCalls, 1);
}

TEST_F(FacadeTest, KeepAliveFacadeSurvivesASceneChange) {
  engine.RegisterScene("menu",
                       [] { mt::GameObject::Create("Ads")->AddComponent<AdsManager>()->dntDestroyOnLoad = true; });
  engine.RegisterScene("dj",
                       [] { mt::GameObject::Create("Ads")->AddComponent<AdsManager>()->dntDestroyOnLoad = true; });
  engine.LoadScene("menu");
  AdsManager* first = AdsManager::Instance.Get();
  ASSERT_NE(first, nullptr);
  ads = MakeComponent<RecordingAds>("Adapter");
  // The adapter has to outlive the menu scene as well, or the banner call at the end would have no
  // live adapter to reach.
  mt::GameObject::DontDestroyOnLoad(ads->GetGameObject());
  ads->InitAds();
  mt::SceneManager::LoadSceneAsync("dj");
  // The load is asynchronous, so a few frames pass before the checks. The new scene brings its own
  // keep-alive facade, which must give way to the first.
  Run(3 * kFrame);
  EXPECT_EQ(AdsManager::Instance.Get(), first);
  AdsManager::ShowBanner();
  EXPECT_EQ(ads->showBannerCalls, 1);
}

TEST_F(FacadeTest, SetKeysStoresTheFourValues) {
  facade = MakeFacade();
  // Four different values, so that any two fields swapped inside SetKeys would show.
  facade->SetKeys("b", "i", "r", "k");
  EXPECT_EQ(facade->bannerID, "b");
  EXPECT_EQ(facade->interstitialID, "i");
  EXPECT_EQ(facade->rewardedID, "r");
  EXPECT_EQ(facade->sdkKey, "k");
}

// --- log lines ---

class FacadeLogging : public FacadeTest {
 protected:
  // Every operation that writes a line, in an order that makes each one reach its log step.
  void RunEveryOperation(bool logging) {
    facade = MakeFacade([logging](AdsManager& f) {
      f.useLogging = logging;
      // A cooldown of one second lets the Run(1) below reach its end, which writes a line of its
      // own.
      f.timeBetweenIntBanner = 1;
    });
    // Disabling before an adapter exists gives two lines: one for the request and one when
    // registration delivers it.
    AdsManager::DisableAds();
    ads = MakeComponent<RecordingAds>("Adapter");
    ads->InitAds();
    AdsManager::ShowBanner();
    AdsManager::HideBanner();
    AdsManager::ShowInterstitial(false);
    AdsManager::ShowInterstitial(true);
    Run(1);
    AdsManager::ShowRewarded();
    AdsManager::IsRewardedAvailable();
    ads->rewardedAvailable = false;
    AdsManager::IsRewardedAvailable();
    // Comes last, with no frames after it, so the restarted cooldown does not end and add another
    // line.
    AdsManager::RestartInterstitialTimer();
  }
};

TEST_F(FacadeLogging, WritesItsExactLinesInOrderWhenLoggingIsOn) {
  mt::LogCapture cap;
  RunEveryOperation(true);
  // The order is part of the check: the delayed disabling is logged before "initialized", so it is
  // carried out before registration writes its own line.
  EXPECT_EQ(
      cap.Texts(mt::LogLevel::Info),
      (std::vector<std::string>{"AdsManager DisableAds!", "AdsManager Delayed DisableAds!", "AdsManager initialized!",
                                "AdsManager ShowBanner!", "AdsManager HideBanner!", "AdsManager ShowInterstitial!",
                                "AdsManager ShowInterstitial! Instant!", "AdsManager Can Show Interstitial!",
                                "AdsManager ShowRewarded!", "AdsManager IsRewardedAvailable: True",
                                "AdsManager IsRewardedAvailable: False", "AdsManager Restart Interstitial Timer!"}));
}

TEST_F(FacadeLogging, WritesNothingWhenLoggingIsOff) {
  mt::LogCapture cap;
  RunEveryOperation(false);
  EXPECT_TRUE(cap.Lines().empty());
}

TEST_F(FacadeLogging, AvailabilityWithLoggingStillReturnsTheFreshAnswer) {
  Register([](AdsManager& f) { f.useLogging = true; });
  EXPECT_TRUE(AdsManager::IsRewardedAvailable());
  EXPECT_EQ(ads->availabilityAsks, 2);  // once for the line, once for the answer
}

}  // namespace

}  // namespace musictoy
