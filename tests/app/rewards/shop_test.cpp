// The shop, the channel reward, and the one balance that both controllers and every payer share.
#include "app/rewards/shop.h"
#include "app/rewards/telegram_button.h"
#include "engine/platform/device.h"
#include "rewards_fixture.h"

namespace musictoy {

namespace {

// These tests build a shop, its entries and a channel button as engine components, then check what
// presses and purchases leave in the preference store. The store is the shared state: the balance
// sits under "shopcurrency", and each entry and content item has a key made from its index. A test
// puts the values it needs in the store before it builds the components that read them. A purchase
// goes from an entry's dialog through the shop controller's confirmation back to the entry, while
// a channel reward reaches the balance through a separate payer after a wait.
class ShopTest : public RewardsTest {
 protected:
  // Both overrides are set through static functions and are not tied to a test's objects, so they
  // are cleared here. The channel test's opener also holds a reference to a local vector that is
  // gone by the time this runs.
  void TearDown() override {
    mt::Device::SetLanguageOverride("");
    mt::Device::SetUrlOpener(nullptr);
    RewardsTest::TearDown();
  }

  // The fields are wired between BeginBuild and EndBuild because components start up as the build
  // ends. A starting balance must be stored before this call.
  ShopController* MakeShop() {
    engine.BeginBuild();
    mt::GameObject* root = mt::GameObject::Create("Shop");
    auto* shop = root->AddComponent<ShopController>();
    shop->currencyLabel = mt::GameObject::Create("Balance", root)->AddComponent<mt::Label>();
    shop->buyPriceLabel = mt::GameObject::Create("Price", root)->AddComponent<mt::Label>();
    shop->dialogUI = mt::GameObject::Create("Dialog", root);
    shop->dialogUI->SetActive(false);
    shop->lockUI = mt::GameObject::Create("Lock", root);
    shop->successSound = mt::AudioClip::Create("ui_success", 10, 1, 48000);
    shop->denySound = mt::AudioClip::Create("ui_deny", 10, 1, 48000);
    engine.EndBuild();
    return shop;
  }
  // `content` is null when the entry was built with `withContent` false.
  struct Entry {
    ShopItem* item;
    ShopListItem* content;
  };
  // An entry with its buy button, sold-out overlay and labels, unlocking a content item.
  Entry MakeEntry(int index, int price, int maxQuantity, bool withContent = true) {
    engine.BeginBuild();
    mt::GameObject* o = mt::GameObject::Create("Entry" + std::to_string(index));
    ShopListItem* content = nullptr;
    if (withContent) {
      content = mt::GameObject::Create("Content" + std::to_string(index))->AddComponent<ShopListItem>();
      content->itemIndex = index;
      // Content without this flag is stored as unlocked when it is enabled, which would leave a
      // purchase nothing to unlock.
      content->lockOnStart = true;
    }
    o->AddComponent<mt::Button>();
    auto* item = o->AddComponent<ShopItem>();
    item->itemIndex = index;
    item->price = price;
    item->maxQuantity = maxQuantity;
    item->unlockableItem = content;
    item->priceLabel = mt::GameObject::Create("Price", o)->AddComponent<mt::Label>();
    item->quantityLabel = mt::GameObject::Create("Quantity", o)->AddComponent<mt::Label>();
    item->lockUI = mt::GameObject::Create("SoldOut", o);
    engine.EndBuild();
    engine.Step(kFrame);  // the entry finds the controller on its first frame
    return {item, content};
  }
  // ShowDialog comes first because it makes this entry the one DialogYes acts on. Nothing tells
  // the caller whether the purchase went through, so tests read the balance or the quantity
  // afterwards.
  void Confirm(ShopController* shop, ShopItem* item) {
    item->ShowDialog();
    shop->DialogYes();
  }
};

// The balance goes 250, 150, 50. The entry allows two, so the second purchase brings the quantity
// to its maximum and turns on the sold-out state.
TEST_F(ShopTest, TwoPurchasesSellOutAnEntryAndTheFirstUnlocksItsContent) {
  mt::PlayerPrefs::SetInt("shopcurrency", 250);
  ShopController* shop = MakeShop();
  Entry e = MakeEntry(3, 100, 2);
  EXPECT_TRUE(e.item->available);
  EXPECT_FALSE(e.item->lockUI->ActiveSelf());
  EXPECT_EQ(e.item->priceLabel->text, "100");
  Confirm(shop, e.item);
  EXPECT_TRUE(e.content->available);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shoplistitem_3"), 1);
  EXPECT_EQ(shop->buyPriceLabel->text, "100");
  Confirm(shop, e.item);
  EXPECT_EQ(shop->currency, 50);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 50);
  EXPECT_EQ(shop->currencyLabel->text, "50");
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopitem_3_quantity"), 2);
  EXPECT_EQ(e.item->quantityLabel->text, "2");
  EXPECT_FALSE(e.item->available);
  EXPECT_TRUE(e.item->lockUI->ActiveSelf());
  EXPECT_FALSE(e.item->buyButton->reactsToInput);
  EXPECT_FALSE(shop->dialogUI->ActiveSelf());
}

// Two refusals with different endings: 99 coins against a price of 100 leave the dialog open,
// while an entry that refuses by itself closes it. Neither may touch the balance, so 99 + 1000
// stays 1099.
TEST_F(ShopTest, ATooLowBalanceIsRefusedAndARefusingEntryStillClosesTheDialog) {
  mt::PlayerPrefs::SetInt("shopcurrency", 99);
  ShopController* shop = MakeShop();
  Entry e = MakeEntry(1, 100, 1);
  e.item->ShowDialog();
  shop->DialogYes();
  EXPECT_TRUE(shop->dialogUI->ActiveSelf());  // stays open
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 99);
  // The default of -1 tells a key that was never written from a stored 0.
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopitem_1_quantity", -1), -1);

  shop->AddCurrency(1000);
  e.item->Lock();  // refuses the purchase
  // No second ShowDialog is needed, since the dialog stayed open on the same entry.
  shop->DialogYes();
  EXPECT_FALSE(shop->dialogUI->ActiveSelf());
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 1099);
  EXPECT_EQ(e.item->currentQuantity, 0);
}

TEST_F(ShopTest, UseItemLowersTheStoredQuantityAndTheNextEnableReevaluates) {
  mt::PlayerPrefs::SetInt("shopitem_3_quantity", 9);  // sold out
  MakeShop();
  // Index 3 matters here: ExtraLives counts and spends the same stored quantity,
  // "shopitem_3_quantity". With 9 held of at most 9, the entry starts sold out.
  Entry e = MakeEntry(3, 200, 9, false);
  EXPECT_FALSE(e.item->available);
  EXPECT_EQ(e.item->quantityLabel->text, "9");  // a sold-out entry still says how many
  e.item->UseItem();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopitem_3_quantity"), 8);
  EXPECT_FALSE(e.item->available);  // until enabled again
  e.item->GetGameObject()->SetActive(false);
  e.item->GetGameObject()->SetActive(true);
  EXPECT_TRUE(e.item->available);
  EXPECT_FALSE(e.item->lockUI->ActiveSelf());

  // The rhythm game's side: read and spend without a shop entry.
  EXPECT_EQ(ExtraLives::Count(), 8);
  EXPECT_TRUE(ExtraLives::UseOne());
  EXPECT_EQ(ExtraLives::Count(), 7);
  mt::PlayerPrefs::SetInt("shopitem_3_quantity", 0);
  EXPECT_FALSE(ExtraLives::UseOne());
  // The entry keeps its own copy of the quantity, so it is set to zero along with the stored one.
  // Using an item at zero must leave 0 and not go down to -1.
  e.item->currentQuantity = 0;
  e.item->UseItem();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopitem_3_quantity"), 0);
}

// A stored -1 is below the maximum of 9, yet it must not count as room to buy. A price of -500
// would raise the balance from 10 to 510 if it were simply subtracted.
TEST_F(ShopTest, AStoredQuantityOutsideTheRangeShowsSoldOutAndANegativePriceSellsNothing) {
  mt::PlayerPrefs::SetInt("shopitem_5_quantity", -1);
  mt::PlayerPrefs::SetInt("shopcurrency", 10);
  ShopController* shop = MakeShop();
  Entry bad = MakeEntry(5, 100, 9, false);
  EXPECT_FALSE(bad.item->available);
  Entry gift = MakeEntry(6, -500, 9, false);
  Confirm(shop, gift.item);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 10);
  EXPECT_EQ(gift.item->currentQuantity, 0);
}

TEST_F(ShopTest, ContentWithoutLockOnStartIsStoredUnlockedWhenEnabledAndTheOverlayFollowsTheLatest) {
  ShopController* shop = MakeShop();
  engine.BeginBuild();
  auto* free = mt::GameObject::Create("Free")->AddComponent<ShopListItem>();
  free->itemIndex = 8;
  auto* locked = mt::GameObject::Create("Locked")->AddComponent<ShopListItem>();
  locked->itemIndex = 9;
  locked->lockOnStart = true;
  engine.EndBuild();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shoplistitem_8"), 1);
  // Both items start in the same build, and the locked one, created second, ends up as the current
  // item.
  EXPECT_EQ(shop->currentListItem.Get(), locked);
  EXPECT_TRUE(shop->lockUI->ActiveSelf());
  free->GetGameObject()->SetActive(false);  // any content item hides the overlay
  EXPECT_FALSE(shop->lockUI->ActiveSelf());
}

// Each controller holds a copy of the balance, and a change through one must reach the other
// before that one writes. The balance runs 1000, 1500, 1350, 1050, 1075.
TEST_F(ShopTest, BothControllersInterleavingChangesLoseNoCoin) {
  Built b = MakeController(
      {{TypeOfLock::Shop}},
      [](RewardedVideoController& r) {
        r.useCustomCurrency = true;
        r.currency = 1000;
      },
      [](LockItem& i) { i.price = 300; });
  ShopController* shop = MakeShop();
  Entry e = MakeEntry(2, 150, 9, false);
  // Nothing was stored by the test itself: the 1000 comes from the coin controller's own starting
  // amount.
  EXPECT_EQ(shop->currency, 1000);
  b.rvc->AddCurrency(500, -1);      // coin controller: +500
  EXPECT_EQ(shop->currency, 1500);  // the shop's copy follows
  EXPECT_EQ(shop->currencyLabel->text, "1500");
  Confirm(shop, e.item);             // shop: -150
  EXPECT_EQ(b.rvc->currency, 1350);  // and the other way round
  EXPECT_EQ(Text(b.rvc->currencyLabel), "1350");
  b.items[0][0]->ShowLockDialog();
  b.rvc->ShopLockDialogYes();  // coin controller: -300
  shop->AddCurrency(25);       // shop: +25
  // A stale copy would show up here: had the coin controller missed the shop's +25, this save
  // would put 1050 back over 1075.
  b.rvc->SaveCurrency();       // a save of a copy writes the same balance
  shop->SaveCurrency();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 1000 + 500 - 150 - 300 + 25);
  EXPECT_EQ(b.rvc->currency, shop->currency);
}

// One row per device language: the texts expected before and after the reward, and the link the
// click must open.
struct Language {
  const char* code;
  const char *subscribe, *goTo, *earned;
  const char* url;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Language. Failures then name the language code instead of dumping the struct's bytes.
void PrintTo(const Language& l, std::ostream* os) { *os << l.code; }

// WithParamInterface adds the parameter to an existing fixture, so the shop helpers and the
// TearDown that clears the overrides still apply.
class ChannelTest : public ShopTest, public ::testing::WithParamInterface<Language> {};

// The first click starts the wait. The second comes at 0.5 s and must neither open the link nor
// restart the wait, so the payment is there at 1.1 s.
TEST_P(ChannelTest, PaysOnceOneSecondAfterTheFirstClickInTheDevicesLanguage) {
  const Language& lang = GetParam();
  // The language is set before the build because the label already has its text when the build
  // ends.
  mt::Device::SetLanguageOverride(lang.code);
  std::vector<std::string> opened;
  mt::Device::SetUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  mt::LogCapture log;
  ShopController* shop = MakeShop();
  engine.BeginBuild();
  mt::GameObject* o = mt::GameObject::Create("Channel");
  auto* payer = o->AddComponent<CustomReward>();
  auto* button = o->AddComponent<TelegramButton>();
  button->debug = true;  // cleared when the button is created
  button->ruURL = "https://t.me/ru_channel";
  button->otherURL = "https://t.me/channel";
  button->mainTextToolkit = mt::GameObject::Create("Main", o)->AddComponent<mt::Label>();
  button->rewardTextNative = mt::GameObject::Create("Reward", o)->AddComponent<mt::UiText>();
  // The button does not add the coins itself: it raises this event with the amount, and the payer
  // credits the balance.
  button->giveRewardEvent += mt::CallbackOf<int32_t>::Bind(payer, &CustomReward::GiveCustomReward);
  engine.EndBuild();
  EXPECT_EQ(button->mainTextToolkit->text, lang.subscribe);
  EXPECT_EQ(button->rewardTextNative->text, "+500");

  button->OnClick();
  EXPECT_EQ(opened, std::vector<std::string>{lang.url});
  Run(0.5);
  button->OnClick();  // during the wait: nothing at all
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(shop->currency, 0);
  Run(0.6);
  EXPECT_EQ(shop->currency, 500);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 500);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("Reward_Tg_url"), 1);
  EXPECT_TRUE(log.Contains(mt::LogLevel::Info, "GiveCustomReward value: 500"));
  EXPECT_EQ(button->mainTextToolkit->text, lang.goTo);
  EXPECT_EQ(button->rewardTextNative->text, lang.earned);

  button->OnClick();  // after the reward: the link only
  Run(2);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(shop->currency, 500);
}

// The "de" row expects the English texts and the other link, which covers a language without texts
// of its own. The codes become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Languages, ChannelTest,
                         ::testing::Values(Language{"ru", "Подпишись, чтобы получить награду", "Перейти на канал",
                                                    "Награда получена!", "https://t.me/ru_channel"},
                                           Language{"en", "Subscribe to receive a reward", "Go to channel",
                                                    "Reward received!", "https://t.me/channel"},
                                           Language{"de", "Subscribe to receive a reward", "Go to channel",
                                                    "Reward received!", "https://t.me/channel"}),
                         [](const auto& info) { return std::string(info.param.code); });

// The earned mark is read when a button is created, so the second button, made after the mark is
// stored, starts with the text that follows the reward.
TEST_F(ShopTest, ACreatedButtonIsEarnedOnlyOnceTheRewardWasStored) {
  mt::Device::SetUrlOpener([](const std::string&) { return true; });
  auto make = [&] {
    engine.BeginBuild();
    auto* b = mt::GameObject::Create("Channel")->AddComponent<TelegramButton>();
    b->mainTextToolkit = mt::GameObject::Create("Main", b->GetGameObject())->AddComponent<mt::Label>();
    engine.EndBuild();
    return b;
  };
  TelegramButton* fresh = make();
  EXPECT_FALSE(fresh->rewardIsEarned());
  EXPECT_EQ(fresh->mainTextToolkit->text, "Subscribe to receive a reward");
  mt::PlayerPrefs::SetInt("Reward_Tg_url", 1);
  TelegramButton* paid = make();
  EXPECT_TRUE(paid->rewardIsEarned());
  EXPECT_EQ(paid->mainTextToolkit->text, "Go to channel");
}

// Another copy of the app on the same store was paid the channel reward while this one waited:
// the mark is read again as the reward is paid, and it is not paid twice.
TEST_F(ShopTest, AChannelRewardAnotherCopyWasPaidMeanwhileIsNotPaidAgain) {
  mt::Device::SetUrlOpener([](const std::string&) { return true; });
  mt::PlayerPrefs::SetInt("shopcurrency", 100);
  engine.BeginBuild();
  mt::GameObject* o = mt::GameObject::Create("Channel");
  auto* payer = o->AddComponent<CustomReward>();
  auto* button = o->AddComponent<TelegramButton>();
  button->mainTextToolkit = mt::GameObject::Create("Main", o)->AddComponent<mt::Label>();
  button->giveRewardEvent += mt::CallbackOf<int32_t>::Bind(payer, &CustomReward::GiveCustomReward);
  engine.EndBuild();
  button->OnClick();
  mt::PlayerPrefs::SetInt("shopcurrency", 600);  // the other copy: paid and marked
  mt::PlayerPrefs::SetInt("Reward_Tg_url", 1);
  // The steps have to outlast the one-second wait. Stopped sooner, the balance check would pass
  // only because no payment had been tried yet; a second payment would give 1100.
  for (int i = 0; i < 90; ++i) engine.Step(kFrame);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 600);
  EXPECT_TRUE(button->rewardIsEarned());
  EXPECT_EQ(button->mainTextToolkit->text, "Go to channel");
}

// With no ShopController there is no copy of the balance in memory, so the payer has to add to the
// stored one: 70 + 500 = 570.
TEST_F(ShopTest, WithoutAShopTheChannelRewardStillReachesTheStoredBalance) {
  mt::PlayerPrefs::SetInt("shopcurrency", 70);
  engine.BeginBuild();
  auto* payer = mt::GameObject::Create("Payer")->AddComponent<CustomReward>();
  engine.EndBuild();
  payer->GiveCustomReward(500);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("shopcurrency"), 570);
}

}  // namespace

}  // namespace musictoy
