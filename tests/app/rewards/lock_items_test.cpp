// Lock items and the coin controller: numbering, generated prices, the balance and its grants,
// purchases, the lock dialogs and what a paying rewarded video runs.
#include <optional>

#include "rewards_fixture.h"

namespace musictoy {

namespace {

using T = TypeOfLock;

// Numbers follow 100 × (list + 1) + row, both counted from zero, so list 1, row 0 gives 200.
// Simple rows use up a number too: the second Shop row of this table is 102, not 101. The number
// is also part of the stored key, so changing the scheme would detach items from their saved
// state.
TEST_F(RewardsTest, ListedItemsAreNumberedByListAndRow) {
  Built b = MakeController({{T::Simple, T::Shop, T::Simple}, {T::Shop, T::Shop}});
  std::vector<std::vector<int>> numbers;
  for (auto& list : b.items) {
    numbers.emplace_back();
    for (LockItem* item : list) numbers.back().push_back(item->itemIndex);
  }
  EXPECT_EQ(numbers, (std::vector<std::vector<int>>{{100, 101, 102}, {200, 201}}));
  // Only the Shop rows are collected, in list order.
  ASSERT_EQ(b.rvc->shopItems.size(), 3u);
  EXPECT_EQ(b.rvc->shopItems[0].Get(), b.items[0][1]);
  EXPECT_EQ(b.rvc->shopItems[2].Get(), b.items[1][1]);
}

// The expected values fit 1000 × n × m + 500 × (n − 1), with n the count of Shop rows before this
// one and m the multiplier of the row's position. For row 3, n = 3 and m = 2 give 6000 + 1000 =
// 7000. With multipliers off, m is 1 and row 3 costs 3000 + 1000 = 4000. Row 0 would come to −500,
// yet its price is 500.
TEST_F(RewardsTest, GeneratedPricesFollowPositionAndMultiplierAndNeverGoNegative) {
  struct Case {
    bool dontUseMultipliers;
    std::vector<int> prices;  // rows 0..6 of one list of Shop rows
  };
  const Case cases[] = {
      {false, {500, 1250, 3000, 7000, 13500, 22000, 32500}},
      {true, {500, 1000, 2500, 4000, 5500, 7000, 8500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dontUseMultipliers);
    FreshServices();
    Built b = MakeController({std::vector<T>(7, T::Shop)}, [&](RewardedVideoController& r) {
      r.autogenerateShopPrices = true;
      r.dontUseMultipliers = c.dontUseMultipliers;
    });
    // The price is held twice, on the item and on its row in the controller's list, and generation
    // has to write the same number to both.
    std::vector<int> itemPrices, rowPrices;
    for (LockItem* item : b.items[0]) itemPrices.push_back(item->price);
    for (const ListItem& row : b.rvc->lockItems[0].listItems) rowPrices.push_back(row.price);
    EXPECT_EQ(itemPrices, c.prices);
    EXPECT_EQ(rowPrices, c.prices);
    // The controller and its items sit on separate root objects, so both are destroyed by hand.
    // The frame after that lets the engine finish with them before the next case builds a new set.
    mt::GameObject::Destroy(b.rvc->GetGameObject());
    for (LockItem* item : b.items[0]) mt::GameObject::Destroy(item->GetGameObject());
    engine.Step(kFrame);
  }
}

// Two counters are at work: the position in the list selects the multiplier, while n counts Shop
// rows alone. Position 2 is the second Shop row here, so it costs 1000 × 1 × 1.25 + 0 = 1250. The
// list has eight rows, one more than there are multipliers.
TEST_F(RewardsTest, SimpleRowsDoNotCountTowardsShopPricesAndALongListKeepsTheSceneMultiplier) {
  mt::LogCapture log;
  std::vector<T> rows(8, T::Shop);
  rows[0] = T::Simple;  // position 0 is a Simple row: the first Shop row is at position 1 with n = 0
  Built b = MakeController({rows}, [](RewardedVideoController& r) { r.autogenerateShopPrices = true; });
  EXPECT_EQ(b.items[0][1]->price, 500);   // n = 0
  EXPECT_EQ(b.items[0][2]->price, 1250);  // m = 1.25 (position 2), n = 1
  EXPECT_TRUE(log.Contains(mt::LogLevel::Error,
                           "LockItems array length more than ItemsRewardMultiplier array length!! LockItems array #0"));
  EXPECT_EQ(b.rvc->lockItems[0].listItems[7].multiplier, 0.0f);  // the scene's value stays
}

// An index of -1 means a grant with no multiplier. The return value is the amount granted after
// multiplying, which equals the balance here because each case starts from an empty store: 100 at
// index 1 gives 100 × 1.25 = 125.
TEST_F(RewardsTest, AddCurrencyAppliesTheMultiplierOfAnIndexUnlessSwitchedOff) {
  struct Case {
    bool dontUseMultipliers;
    int value, index, returned, balance;
  };
  const Case cases[] = {
      {false, 100, -1, 100, 100}, {false, 100, 3, 200, 200},  {false, 100, 1, 125, 125},
      {true, 100, 3, 100, 100},   {false, 100, 99, 100, 100},  // not an index of the multipliers: 1.0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.index));
    FreshServices();  // a new run: a fresh, empty store
    Built b = MakeController({}, [&](RewardedVideoController& r) {
      r.dontUseMultipliers = c.dontUseMultipliers;
      r.noLockItems = true;
    });
    EXPECT_EQ(b.rvc->AddCurrency(c.value, c.index), c.returned);
    EXPECT_EQ(b.rvc->currency, c.balance);
    // The field, the stored value and the label have to agree after a grant, since other code may
    // read any one of them.
    EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), c.balance);
    EXPECT_EQ(Text(b.rvc->currencyLabel), std::to_string(c.balance));
    mt::GameObject::Destroy(b.rvc->GetGameObject());
    engine.Step(kFrame);
  }
}

// Two grants of 2,000,000,000 add up to 4,000,000,000, above the int maximum of 2,147,483,647, so
// the sum has to be formed in a wider type or checked before it is stored.
TEST_F(RewardsTest, TheBalanceSaturatesInsteadOfWrappingRound) {
  Built b = MakeController({}, [](RewardedVideoController& r) { r.noLockItems = true; });
  b.rvc->AddCurrency(2'000'000'000, -1);
  b.rvc->AddCurrency(2'000'000'000, -1);
  EXPECT_EQ(b.rvc->currency, 2147483647);
  // The multiplied grant is 10,000,000,000. It must be clamped before it becomes an int, because
  // converting a float outside the int range is undefined in C++.
  b.rvc->AddCurrency(2'000'000'000, 6);  // × 5 in floats, far beyond the range
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 2147483647);
  // The lower end is clamped as well: −2147483648 − 5 stays at −2147483648. The minimum is spelt
  // as a subtraction because the literal 2147483648 does not fit an int.
  EXPECT_EQ(Wallet::Saturate(-2147483647 - 1, -5), -2147483647 - 1);
}

// A stored balance beats the scene's custom one, and what counts is that the key exists, not its
// value: a stored 0 stays 0. Debug instead looks at the amount and raises a balance of 0 to
// 100000, even when a custom 250 was set, but leaves a stored 5 alone.
TEST_F(RewardsTest, DebugAndCustomCurrencyOnFirstAndLaterRuns) {
  struct Case {
    const char* name;
    bool debug, custom;
    std::optional<int> stored;
    int sceneCurrency, balance;
  };
  const Case cases[] = {
      {"custom, first run", false, true, std::nullopt, 250, 250},
      {"custom, later run", false, true, 40, 250, 40},
      {"custom, later run at 0", false, true, 0, 250, 0},
      {"neither, first run", false, false, std::nullopt, 250, 0},
      {"debug, first run", true, false, std::nullopt, 0, 100000},
      {"debug, stored 0", true, false, 0, 0, 100000},
      {"debug, stored 5", true, false, 5, 0, 5},
      {"debug and custom, first run", true, true, std::nullopt, 250, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshServices();  // a new run: a fresh, empty store
    // The optional keeps "no key yet" apart from "0 is stored". This has to be written before the
    // controller is built, because the balance is loaded during the build.
    if (c.stored) mt::PlayerPrefs::SetInt("shopcurrency", *c.stored);
    Built b = MakeController({}, [&](RewardedVideoController& r) {
      r.debug = c.debug;
      r.useCustomCurrency = c.custom;
      r.currency = c.sceneCurrency;
      r.noLockItems = true;
    });
    EXPECT_EQ(b.rvc->currency, c.balance);
    // The scene's own number survives in startCurrency even when the store replaced the balance,
    // as with 250 against a stored 40.
    EXPECT_EQ(b.rvc->startCurrency, c.sceneCurrency);
    // The default of -1 exposes a missing key. With neither flag and nothing stored, the balance
    // is 0 but no key is written, so a later run still counts as the first. The test on c.stored
    // asks whether it holds a value, so a stored 0 passes.
    EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency", -1), c.stored || c.custom || c.debug ? c.balance : -1);
    EXPECT_EQ(Text(b.rvc->currencyLabel), std::to_string(c.balance));
    mt::GameObject::Destroy(b.rvc->GetGameObject());
    engine.Step(kFrame);
  }
}

// Leaving the store untouched means that a later run without debug finds the items' real state.
TEST_F(RewardsTest, DebugUnlocksEveryItemWithoutStoringIt) {
  Built b = MakeController({{T::Simple, T::Shop}}, [](RewardedVideoController& r) { r.debug = true; });
  for (LockItem* item : b.items[0]) {
    EXPECT_TRUE(item->available);
    EXPECT_FALSE(mt::PlayerPrefs::HasKey(LockItem::KeyFor(item->itemIndex)));
  }
}

// The comparison includes equality: 300 against 300 buys and leaves 0. The price label carries a
// minus sign, as it shows what will be taken off.
TEST_F(RewardsTest, ABalanceEqualToThePriceBuysTheItemAndLeavesNothing) {
  mt::PlayerPrefs::SetInt("shopcurrency", 300);
  Built b = MakeController(
      {{T::Shop}}, [](RewardedVideoController& r) { r.noLockItems = false; }, [](LockItem& i) { i.price = 300; });
  LockItem* item = b.items[0][0];
  EXPECT_TRUE(Active(b.rvc->shopLockUI));  // the current item is locked
  item->ShowLockDialog();
  EXPECT_TRUE(Active(b.rvc->shopLockDialogUI));
  EXPECT_EQ(Text(b.rvc->buyPriceLabel), "-300");
  b.rvc->ShopLockDialogYes();
  EXPECT_TRUE(item->available);
  EXPECT_EQ(b.rvc->currency, 0);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 0);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("lockitem_100"), 1);
  EXPECT_FALSE(Active(b.rvc->shopLockDialogUI));
  EXPECT_FALSE(Active(b.rvc->shopLockUI));
  // With 2500 after one unlocked shop item, the amount without any is 2000, since 2000 × 1.25 =
  // 2500.
  EXPECT_EQ(b.rvc->videoRewardAmount, 2500);  // one unlocked shop item adds a quarter
}

// One coin short, 299 against 300. The purchase is tried through the dialog and then directly on
// the item, so the balance check must hold on both routes.
TEST_F(RewardsTest, APurchaseTheBalanceDoesNotCoverChangesNothing) {
  mt::PlayerPrefs::SetInt("shopcurrency", 299);
  Built b = MakeController({{T::Shop}}, {}, [](LockItem& i) { i.price = 300; });
  LockItem* item = b.items[0][0];
  item->ShowLockDialog();
  b.rvc->ShopLockDialogYes();
  item->Buy();
  EXPECT_FALSE(item->available);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 299);
  // The default of -1 tells a stored 0 from a missing key, which a plain read would merge.
  EXPECT_EQ(mt::PlayerPrefs::GetInt("lockitem_100", -1), 0);  // stored as locked when it was shown
  EXPECT_TRUE(Active(b.rvc->shopLockDialogUI));               // the dialog stays open
}

// The controller's copy of the balance is from before another copy of the app on the same store
// spent or unlocked: the purchase reads the store again and charges only what is there to pay.
TEST_F(RewardsTest, APurchaseCountsWhatAnotherCopyStoredMeanwhile) {
  mt::PlayerPrefs::SetInt("shopcurrency", 1000);
  Built b = MakeController({{T::Shop, T::Shop}}, {}, [](LockItem& i) { i.price = 300; });
  LockItem* spent = b.items[0][0];
  LockItem* unlocked = b.items[0][1];
  ASSERT_EQ(b.rvc->currency, 1000);
  mt::PlayerPrefs::SetInt("shopcurrency", 200);  // the other copy bought something meanwhile
  spent->ShowLockDialog();
  b.rvc->ShopLockDialogYes();
  EXPECT_FALSE(spent->available);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 200);
  EXPECT_EQ(Text(b.rvc->currencyLabel), "200");  // the refusal shows the balance that refused it
  EXPECT_TRUE(Active(b.rvc->shopLockDialogUI));

  mt::PlayerPrefs::SetInt("shopcurrency", 1000);
  mt::PlayerPrefs::SetInt("lockitem_101", 1);  // the other copy bought this one
  unlocked->Buy();
  EXPECT_TRUE(unlocked->available);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 1000);
}

TEST_F(RewardsTest, ItemsWithoutLockOnStartUnlockAtEveryLaterInitialisation) {
  int raised = 0;
  // The subscription comes before the build because the unlock happens during it; afterwards the
  // event would already have been raised.
  LockItem::OnLockItemUnlock += mt::Callback::Named(this, "count", [&] { ++raised; });
  // This setup runs after the fixture has set lockOnStart to true, so the false here is what the
  // build sees.
  Built b = MakeController({{T::Simple}}, {}, [](LockItem& i) { i.lockOnStart = false; });
  EXPECT_TRUE(b.items[0][0]->available);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("lockitem_100"), 1);
  EXPECT_EQ(raised, 1);  // the controller's first initialisation only reads; the enable applies
}

// The overlay is shared, so any global item going away takes it down, even one that is not
// current. Here the second item is disabled while the first is focused.
TEST_F(RewardsTest, DisablingAnyItemHidesTheSharedOverlayAndClearsTheCurrentItem) {
  Built b = MakeController({{T::Shop, T::Shop}});
  // The second global item to show itself found the first current and cleared it.
  EXPECT_EQ(b.rvc->currentLockItem.Get(), nullptr);
  // The build left no current item, so one is focused by hand to bring the overlay up.
  b.rvc->FocusLockItem(b.items[0][0]);
  EXPECT_TRUE(Active(b.rvc->shopLockUI));
  b.items[0][1]->GetGameObject()->SetActive(false);
  EXPECT_FALSE(Active(b.rvc->shopLockUI));
  EXPECT_EQ(b.rvc->currentLockItem.Get(), nullptr);
}

// The label looks one place below the item's number: item 4 shows 2, the multiplier AddCurrency
// applies at index 3, and item 3 shows 1.25. Numbers from 100 up are far outside the multipliers,
// so the text set in the scene stays. Whole values are written without decimals.
TEST_F(RewardsTest, ThreeDigitNumbersLeaveTheMultiplierLabelAndSmallOnesShowIt) {
  Built b = MakeController({{T::Shop}}, [&](RewardedVideoController& r) {
    r.multiplierLabel = mt::GameObject::Create("Mult", mt::GameObject::Create("MultBox"))->AddComponent<mt::Label>();
    r.multiplierLabel->text = "-";
  });
  EXPECT_EQ(Text(b.rvc->multiplierLabel), "-");
  LockItem* local = MakeComponent<LockItem>("Local", [](LockItem& i) {
    i.itemIndex = 3;
    i.useGlobalLock = false;
  });
  b.rvc->FocusLockItem(local);
  EXPECT_EQ(Text(b.rvc->multiplierLabel), "1.25");
  local->itemIndex = 4;
  b.rvc->FocusLockItem(local);
  EXPECT_EQ(Text(b.rvc->multiplierLabel), "2");
}

// A paying video runs, in this order: the controller's four handlers, the enabled global items'
// re-initialisation, then the unlock of the item whose dialog is open. Probes subscribed between
// them see how far the run has come.
TEST_F(RewardsTest, APayingVideoRunsItsSubscribersInOrderAndTheFacadeEmptiesTheList) {
  RecordingAds* ads = MakeAds();
  std::vector<std::string> seen;
  Built b = MakeController({{T::Simple}});
  LockItem* item = b.items[0][0];
  // Subscribed after the build but before the dialog opens, this probe lands between the item's
  // InitLockItem and its Unlock.
  AdsManager::OnRewardedVideoShown += mt::Callback::Named(this, "probe1", [&] {
    seen.push_back(std::string("dialog ") + (Active(b.rvc->simpleLockDialogUI) ? "open" : "closed") + ", item " +
                   (item->available ? "unlocked" : "locked"));
  });
  // Opening the dialog is what subscribes the item's Unlock, so this call has to stand between the
  // two probes.
  item->ShowLockDialog();
  AdsManager::OnRewardedVideoShown += mt::Callback::Named(
      this, "probe2", [&] { seen.push_back(std::string("item ") + (item->available ? "unlocked" : "locked")); });
  ASSERT_TRUE(Active(b.rvc->simpleLockDialogUI));
  ASSERT_TRUE(Active(b.rvc->simpleLockUI));
  b.rvc->SimpleLockDialogYes();
  // The adapter receives the callback list with the request, so the subscriptions have to be in
  // place before Yes is pressed.
  ASSERT_EQ(ads->rewardedRequests.size(), 1u);
  // 4 controller handlers, the item's InitLockItem, probe1, the item's Unlock, probe2.
  EXPECT_EQ(ads->rewardedRequests[0].Count(), 8u);
  int lockRuns = 0;
  AdsManager::OnRewardedVideoShown_Lock += mt::Callback::Named(this, "lock", [&] {
    ++lockRuns;
    EXPECT_GT(AdsManager::OnRewardedVideoShown.Count(), 0u);  // emptied only after these run
  });
  ads->GrantReward();
  // When the first probe runs, the controller's handlers have closed the dialog but Unlock is
  // still to come; the second probe runs right after it.
  EXPECT_EQ(seen, (std::vector<std::string>{"dialog closed, item locked", "item unlocked"}));
  EXPECT_TRUE(item->available);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("lockitem_100"), 1);
  EXPECT_FALSE(Active(b.rvc->simpleLockUI));
  EXPECT_EQ(lockRuns, 1);
  // The list is emptied once the video is done, so one video's unlock cannot run again on the
  // next.
  EXPECT_EQ(AdsManager::OnRewardedVideoShown.Count(), 0u);
}

// Because a skipped video empties the list, the unlock is gone with it. Opening the dialog again
// must subscribe it afresh, also for an item that was already current, or the second video would
// pay nothing.
TEST_F(RewardsTest, TheVideoOfAnOpenDialogUnlocksItsItemEvenWhenItWasCurrentAndAfterASkippedVideo) {
  RecordingAds* ads = MakeAds();
  Built b = MakeController({{T::Simple}});
  LockItem* item = b.items[0][0];
  ASSERT_EQ(b.rvc->currentLockItem.Get(), item);  // current since it was shown
  item->ShowLockDialog();
  EXPECT_EQ(b.rvc->currentLockItem.Get(), item);
  b.rvc->SimpleLockDialogYes();
  ads->CloseVideo();  // skipped: no reward, the list is emptied, the dialog closes
  EXPECT_FALSE(item->available);
  EXPECT_FALSE(Active(b.rvc->simpleLockDialogUI));
  item->ShowLockDialog();
  b.rvc->SimpleLockDialogYes();
  ads->GrantReward();
  EXPECT_TRUE(item->available);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("lockitem_100"), 1);
}

// Opening a dialog moves the focus to its item, and the reward follows that item: the first one,
// focused earlier, stays locked.
TEST_F(RewardsTest, TheDialogOfOneItemActsOnItEvenWhileAnotherIsCurrent) {
  RecordingAds* ads = MakeAds();
  Built b = MakeController({{T::Simple, T::Simple}});
  b.rvc->FocusLockItem(b.items[0][0]);
  b.items[0][1]->ShowLockDialog();
  EXPECT_EQ(b.rvc->currentLockItem.Get(), b.items[0][1]);
  b.rvc->SimpleLockDialogYes();
  ads->GrantReward();
  EXPECT_FALSE(b.items[0][0]->available);
  EXPECT_TRUE(b.items[0][1]->available);
}

// MakeAds is not called, so there is no facade to ask for a video. Pressing Yes must cope with
// that and must not hand out the unlock.
TEST_F(RewardsTest, WithoutAFacadeTheSimpleDialogOnlyLogs) {
  mt::LogCapture log;
  Built b = MakeController({{T::Simple}});
  b.items[0][0]->ShowLockDialog();
  b.rvc->SimpleLockDialogYes();
  EXPECT_TRUE(log.Contains(mt::LogLevel::Info, "Video Show"));
  EXPECT_FALSE(b.items[0][0]->available);
}

// An empty list counts as a setup error unless noLockItems is set, which is why the tests without
// items set it. The local item uses its own overlay, and none is assigned, so Lock can merely
// warn.
TEST_F(RewardsTest, AnEmptyListOfListsIsReportedAndALocalItemWithoutOverlayWarns) {
  mt::LogCapture log;
  Built b = MakeController({});
  EXPECT_TRUE(log.Contains(mt::LogLevel::Error, "Lock items array is empty!"));
  LockItem* local = MakeComponent<LockItem>("Local", [](LockItem& i) {
    i.useGlobalLock = false;
    i.lockOnStart = true;
  });
  local->Lock();
  EXPECT_TRUE(log.Contains(mt::LogLevel::Warning, "Item's local LockUI not found!"));
}

// Four handlers go on the general event and four on the lock event. The counts are taken after
// MakeAds, so subscriptions made by the facade or the adapter do not distort the differences.
TEST_F(RewardsTest, TheControllerRemovesItsEightSubscriptionsWhenDisabled) {
  MakeAds();
  const size_t before = AdsManager::OnRewardedVideoShown.Count(),
               lockBefore = AdsManager::OnRewardedVideoShown_Lock.Count();
  Built b = MakeController({}, [](RewardedVideoController& r) { r.noLockItems = true; });
  EXPECT_EQ(AdsManager::OnRewardedVideoShown.Count(), before + 4);
  EXPECT_EQ(AdsManager::OnRewardedVideoShown_Lock.Count(), lockBefore + 4);
  b.rvc->GetGameObject()->SetActive(false);
  EXPECT_EQ(AdsManager::OnRewardedVideoShown.Count(), before);
  EXPECT_EQ(AdsManager::OnRewardedVideoShown_Lock.Count(), lockBefore);
  // Switching the object back on does not bring the handlers back: subscribing belongs to
  // creation, not to enabling.
  b.rvc->GetGameObject()->SetActive(true);  // no second subscription
  EXPECT_EQ(AdsManager::OnRewardedVideoShown.Count(), before);
}

}  // namespace

}  // namespace musictoy
