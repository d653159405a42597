// The reward dialog, the video reward amount, countdown texts and timed gifts across the clock.
#include "app/rewards/time_based_item.h"

#include <stdlib.h>

#include <filesystem>

#include "rewards_fixture.h"

namespace musictoy {

namespace {

using T = TypeOfLock;

// The table fixes the rounding of a step. A quarter of 90 is 22 but each item adds 20, giving 110
// and 130; quarters of 100 and 250, 25 and 62, add nothing; 400 adds its full 100.
TEST_F(RewardsTest, TheVideoRewardGrowsByWholeStepsOfAQuarterPerUnlockedShopItem) {
  struct Case {
    int base, unlocked, expected;
  };
  const Case cases[] = {{2000, 0, 2000}, {2000, 1, 2500}, {2000, 2, 3000}, {90, 1, 110},
                        {90, 2, 130},    {250, 2, 250},   {100, 1, 100},   {400, 1, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base) + " with " + std::to_string(c.unlocked));
    FreshServices();  // a new run: a fresh, empty store
    // The items are marked as unlocked before the controller is built, because its amount is
    // checked straight after the build with no frame in between.
    for (int i = 0; i < c.unlocked; ++i) mt::PlayerPrefs::SetInt("lockitem_" + std::to_string(100 + i), 1);
    Built b = MakeController({{T::Shop, T::Shop, T::Shop}},
                             [&](RewardedVideoController& r) { r.videoRewardAmount = c.base; });
    EXPECT_EQ(b.rvc->videoRewardAmount, c.expected);
    // The free amount is the plain integer quarter of the base: 90 gives 22, neither rounded like
    // the step nor raised by unlocked items.
    EXPECT_EQ(b.rvc->freeRewardAmount, c.base / 4);
    EXPECT_EQ(Text(b.rvc->rewardAmountLabel), "+" + std::to_string(c.expected));
    // Each row clears its own screen and runs a frame, so the next row's controller is not built
    // beside the old one.
    mt::GameObject::Destroy(b.rvc->GetGameObject());
    for (LockItem* item : b.items[0]) mt::GameObject::Destroy(item->GetGameObject());
    engine.Step(kFrame);
  }
}

// With a base of 2000 and two unlocked items the video pays 2000 + 2 × 500. The free reward stays
// at 500, a quarter of the base and not of the grown 3000.
TEST_F(RewardsTest, TheRewardDialogShowsTheAmountOfItsKind) {
  mt::PlayerPrefs::SetInt("lockitem_100", 1);
  mt::PlayerPrefs::SetInt("lockitem_101", 1);
  Built b = MakeController({{T::Shop, T::Shop}});
  b.rvc->ShowRewardDialog(TypeOfReward::Video);
  EXPECT_EQ(Text(b.rvc->rewardAmountLabel), "+3000");
  EXPECT_TRUE(Active(b.rvc->rewardDialogUI));
  b.rvc->ShowRewardDialog(TypeOfReward::Free);
  EXPECT_EQ(Text(b.rvc->rewardAmountLabel), "+500");
  b.rvc->CloseRewardDialog();
  EXPECT_FALSE(Active(b.rvc->rewardDialogUI));
}

TEST_F(RewardsTest, SecondsToTimeAtItsEdges) {
  struct Case {
    float seconds;
    const char* text;
  };
  // Fractions are cut, not rounded, so 59.9 still reads 59 seconds. Exactly 3600 keeps the minute
  // form; anything above it changes to hours and drops the seconds. Hours run on past a day, as
  // 100h shows.
  const Case cases[] = {{125.7f, "2m:05s"},    {59.9f, "0m:59s"},   {0.0f, "0m:00s"},       {3600.0f, "60m:00s"},
                        {3600.5f, "1h:00m"},   {3659.0f, "1h:00m"}, {3725.0f, "1h:02m"},    {86399.0f, "23h:59m"},
                        {3599.99f, "59m:59s"}, {-5.0f, "0m:-05s"},  {360000.0f, "100h:00m"}};
  for (const Case& c : cases) EXPECT_EQ(RewardedVideoController::SecondsToTime(c.seconds), c.text) << c.seconds;
}

TEST_F(RewardsTest, AFreeClaimKeepsTheCurrentLockItemButALaterVideoNoLongerUnlocksIt) {
  RecordingAds* ads = MakeAds();
  Built b = MakeController({{T::Simple}});
  LockItem* item = b.items[0][0];
  ASSERT_EQ(b.rvc->currentLockItem.Get(), item);
  b.rvc->ShowRewardDialog(TypeOfReward::Free);
  b.rvc->RewardDialogYes();  // no timed reward: closes and sounds, pays nothing
  EXPECT_EQ(b.rvc->currentLockItem.Get(), item);
  EXPECT_FALSE(Active(b.rvc->rewardDialogUI));
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 0);
  // currentLockItem still points at the item here, yet the paid video leaves it locked: the
  // pointer alone does not decide what a reward unlocks.
  b.rvc->ShowVideoBanner();
  ads->GrantReward();
  EXPECT_FALSE(item->available);
}

// Runs timed gifts against a clock the tests set by hand and a store that outlives the engine, so
// that one test can claim, restart and look again hours later.
class TimedRewardTest : public RewardsTest {
 protected:
  // The store is a file, as the program's is, so that a restart finds what the last run stored.
  void SetUp() override {
    RewardsTest::SetUp();
    char tmpl[] = "/tmp/musictoy-timed-XXXXXX";
    dir_ = mkdtemp(tmpl);
    services->OpenPreferences((dir_ / "prefs.sqlite").string());
  }
  void TearDown() override {
    // The run ends (its store closed) before the store's file goes.
    engine.~Engine();
    services.reset();
    // The fixture's own destructor will still destroy the engine member, so a live one has to be
    // put back in place after the explicit destructor call; otherwise it would be destroyed twice.
    new (&engine) mt::Engine();
    std::filesystem::remove_all(dir_);
  }
  // The tests share one day and move only the time, so a difference between two calls is simply
  // the difference of their hours, minutes and seconds.
  void At(int h, int m, int s) { mt::DateTime::SetNowOverride(mt::DateTime(2026, 3, 14, h, m, s)); }

  // A controller and one timed gift on its own object, as a screen builds them.
  struct Gift {
    // Both pointers lead into the current engine. After Restart they are stale, so a test must
    // take a new Gift before using them.
    RewardedVideoController* rvc;
    TimeBasedItem* item;
  };
  Gift MakeGift(TypeOfReward type, bool availableAtFirst = true) {
    // No lock items means nothing can raise the video reward, which stays at 2000 for these gifts.
    Built b = MakeController({}, [](RewardedVideoController& r) { r.noLockItems = true; });
    engine.BeginBuild();
    mt::GameObject* o = mt::GameObject::Create("Gift");
    auto* item = o->AddComponent<TimeBasedItem>();
    // The index names the stored claim: 7 is read and written as timebaseditem_7, the key the
    // tests look up.
    item->itemIndex = 7;
    item->rewardType = type;
    // This value counts only while no claim is stored. The restart test passes the opposite of
    // what it expects both times, and the stored claim wins.
    item->available = availableAtFirst;
    item->timeIndicator = mt::GameObject::Create("Fill", o)->AddComponent<mt::Sprite>();
    item->availableEffect = mt::GameObject::Create("Glow", o);
    item->timerLabel = mt::GameObject::Create("Timer", o)->AddComponent<mt::Label>();
    engine.EndBuild();
    engine.Step(kFrame);  // the first frame: finds the controller, checks the stored claim
    return {b.rvc, item};
  }
  void Restart() {
    // The engine ends before the services it uses and is made again only once they are back.
    // FreshServices alone would leave an empty store; opening the same file again brings the claim
    // back.
    engine.~Engine();
    FreshServices();
    services->OpenPreferences((dir_ / "prefs.sqlite").string());
    new (&engine) mt::Engine();
  }
  std::filesystem::path dir_;
  static float Fill(TimeBasedItem* i) { return i->timeIndicator->fillAmount; }
  static std::string Timer(TimeBasedItem* i) { return i->timerLabel->text; }
};

TEST_F(TimedRewardTest, AFreeClaimAtTenCountsDownAnHourAndIsReadyAgainAtEleven) {
  At(10, 0, 0);
  Gift g = MakeGift(TypeOfReward::Free);
  EXPECT_TRUE(g.item->available);
  EXPECT_EQ(Timer(g.item), "FREE!");
  EXPECT_TRUE(g.item->availableEffect->ActiveSelf());
  g.item->ShowUserDialog();
  EXPECT_TRUE(Active(g.rvc->rewardDialogUI));
  EXPECT_EQ(Text(g.rvc->rewardAmountLabel), "+500");
  g.rvc->RewardDialogYes();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 500);
  EXPECT_FALSE(g.item->available);
  EXPECT_FALSE(g.item->availableEffect->ActiveSelf());
  // Stored as the 64-bit local form: bit 63 set, so the text is negative.
  const std::string stored = mt::PlayerPrefs::GetString("timebaseditem_7");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(stored[0], '-');
  // The stored text must give back the very moment of the claim, since the countdown after a
  // restart is worked out from it.
  EXPECT_EQ(mt::DateTime::FromBinary(std::stoll(stored)), mt::DateTime(2026, 3, 14, 10, 0, 0));

  // Half a second in, 3599.5 seconds remain, which is cut to 59m:59s. At takes whole seconds only,
  // so the half is added here.
  mt::DateTime::SetNowOverride(mt::DateTime(2026, 3, 14, 10, 0, 0) + mt::TimeSpan::FromSeconds(0.5));
  engine.Step(kFrame);
  EXPECT_EQ(Timer(g.item), "59m:59s");
  At(10, 59, 30);
  engine.Step(kFrame);
  EXPECT_EQ(Timer(g.item), "0m:30s");
  // The fill is the share of the hour already waited, so it grows towards 1 while the label counts
  // down.
  EXPECT_NEAR(Fill(g.item), 3570.0f / 3600.0f, 1e-4f);
  g.item->ShowUserDialog();  // not ready: refused
  EXPECT_FALSE(Active(g.rvc->rewardDialogUI));
  // Exactly one hour after the claim is already enough; the gift does not wait for a moment beyond
  // it.
  At(11, 0, 0);
  engine.Step(kFrame);
  EXPECT_TRUE(g.item->available);
  EXPECT_EQ(Timer(g.item), "FREE!");
}

// Another copy of the app on the same store claimed the gift after this one found it ready: the
// claim time is read again as the gift pays, and it pays once.
TEST_F(TimedRewardTest, AGiftAnotherCopyClaimedMeanwhileIsNotPaidAgain) {
  At(10, 0, 0);
  Gift g = MakeGift(TypeOfReward::Free);
  ASSERT_TRUE(g.item->available);
  At(10, 5, 0);
  mt::PlayerPrefs::SetString("timebaseditem_7", std::to_string(mt::DateTime(2026, 3, 14, 10, 1, 0).ToBinary()));
  mt::PlayerPrefs::SetInt("shopcurrency", 500);
  g.item->ShowUserDialog();
  g.rvc->RewardDialogYes();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 500);
  EXPECT_FALSE(g.item->available);
  engine.Step(kFrame);
  EXPECT_EQ(Timer(g.item), "56m:00s");  // counting from the other copy's claim
}

TEST_F(TimedRewardTest, ARestartTwoHoursAfterAClaimFindsItReadyAndAClockSetBackKeepsItWaiting) {
  At(10, 0, 0);
  Gift g = MakeGift(TypeOfReward::Video);
  RecordingAds* ads = MakeAds();
  g.item->ShowUserDialog();
  g.rvc->RewardDialogYes();  // a video
  ASSERT_EQ(ads->rewardedRequests.size(), 1u);
  ads->GrantReward();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 2000);
  EXPECT_FALSE(g.item->available);
  EXPECT_TRUE(g.item->timerLabel->GetGameObject()->ActiveSelf());  // a video gift shows its countdown

  Restart();
  At(12, 0, 0);
  // Two hours have passed since the stored claim, more than the one-hour interval, so the gift is
  // ready although the scene value says false.
  g = MakeGift(TypeOfReward::Video, false);
  EXPECT_TRUE(g.item->available);
  EXPECT_EQ(Fill(g.item), 1.0f);
  EXPECT_FALSE(g.item->timerLabel->GetGameObject()->ActiveSelf());  // hidden while ready

  Restart();
  At(9, 0, 0);  // before the claim
  g = MakeGift(TypeOfReward::Video, true);
  EXPECT_FALSE(g.item->available);
  // The clock stands an hour before the claim. The wait is therefore 1 h − (−1 h) = 2 h, while the
  // fill stops at 0 instead of going to −1.
  EXPECT_EQ(Fill(g.item), 0.0f);
  EXPECT_EQ(Timer(g.item), "2h:00m");  // more than the interval
}

TEST_F(TimedRewardTest, BeforeAnyClaimTheSceneValueDecidesAndTheIntervalCountsFromNow) {
  At(10, 0, 0);
  Gift g = MakeGift(TypeOfReward::Free, false);
  EXPECT_FALSE(g.item->available);
  EXPECT_FALSE(mt::PlayerPrefs::HasKey("timebaseditem_7"));
  At(10, 30, 0);
  engine.Step(kFrame);
  // The hour runs from the first frame at 10:00, so half of it is left, even though no claim has
  // been written to the store.
  EXPECT_EQ(Timer(g.item), "30m:00s");
}

TEST_F(TimedRewardTest, AVideoClaimPaysTheVideoRewardOfTheMomentItPays) {
  At(10, 0, 0);
  RecordingAds* ads = MakeAds();
  // Price and currency are both 0, so the purchase below succeeds without funds and the final
  // balance is the reward alone.
  Built b = MakeController(
      {{T::Shop}}, [](RewardedVideoController& r) { r.currency = 0; }, [](LockItem& i) { i.price = 0; });
  engine.BeginBuild();
  // This gift gets no indicator, glow or timer label, so claiming has to work with those fields
  // left unset.
  auto* item = mt::GameObject::Create("Gift")->AddComponent<TimeBasedItem>();
  item->available = true;
  engine.EndBuild();
  engine.Step(kFrame);
  item->ShowUserDialog();
  b.rvc->RewardDialogYes();
  // The shop item is bought while the video runs: the reward has grown by the time it pays.
  b.items[0][0]->ShowLockDialog();
  b.rvc->ShopLockDialogYes();
  ASSERT_EQ(b.rvc->videoRewardAmount, 2500);
  ads->GrantReward();
  // The dialog was confirmed when the reward was 2000. A payout of 2500 shows that the amount is
  // read when the video pays, not when it is requested.
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 2500);
}

// The network holds a copy of the payers while the video runs; the screen may close meanwhile.
TEST_F(TimedRewardTest, AGiftGoneWhileItsVideoRunsIsNotPaidAndNothingBreaks) {
  At(10, 0, 0);
  RecordingAds* ads = MakeAds();
  Gift g = MakeGift(TypeOfReward::Video);
  g.item->ShowUserDialog();
  g.rvc->RewardDialogYes();
  ASSERT_EQ(ads->rewardedRequests.size(), 1u);
  mt::GameObject::Destroy(g.item->GetGameObject());
  mt::GameObject::Destroy(g.rvc->GetGameObject());
  // The frame lets the destruction finish before the reward arrives, so the payer is called with
  // both gift and controller gone. It must neither pay nor store a claim.
  engine.Step(kFrame);
  ads->GrantReward();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 0);
  EXPECT_FALSE(mt::PlayerPrefs::HasKey("timebaseditem_7"));
}

TEST_F(TimedRewardTest, WithoutAControllerTheFirstFrameSaysSoAndAPressDoesNothing) {
  // The capture has to exist before the first frame, because that is when the missing controller
  // is reported.
  mt::LogCapture log;
  At(10, 0, 0);
  engine.BeginBuild();
  auto* item = mt::GameObject::Create("Gift")->AddComponent<TimeBasedItem>();
  item->available = true;
  engine.EndBuild();
  engine.Step(kFrame);
  EXPECT_TRUE(log.Contains(mt::LogLevel::Error, "RewardedVideoController not found!"));
  item->ShowUserDialog();
  EXPECT_TRUE(item->available);
}

}  // namespace

}  // namespace musictoy
