/*
 * Builds the menu's coin balance, gifts and shop, then locks two of the launchpad set cards behind
 * them. BuildMenuRewards comes first and returns the MenuRewards that GuardMenuSets needs, since
 * the locks and the shop entries attach to its controller and shop. The lock items made on the
 * cards tie the parts together: the gate reads their available flag to show or hide buttons, and
 * the Mix set's item is also handed to its shop entry.
 */
#include "app/scenes/menu_rewards.h"

#include <utility>

#include "app/ads/ads_manager.h"
#include "app/ads/applovin_mediation_manager.h"
#include "app/scenes/rewards_ui.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"

namespace musictoy {

namespace {

constexpr int kStartingCoins = 1000;  // granted once, on the first run
constexpr int kTopBarDepth = layers::kTopBar;
const mt::Vec2 kCardAt{640, 360};
// Also the size of the cover over the Mix set's card, so a change here resizes both.
const mt::Vec2 kCardSize{560, 380};

}  // namespace

MenuRewards BuildMenuRewards(mt::GameObject* menuRoot) {
  MenuRewards r;
  r.root = menuRoot;
  r.rvc = rewards_ui::BuildRewardsController(menuRoot, kCardAt, kCardSize);
  r.rvc->useCustomCurrency = true;
  r.rvc->currency = kStartingCoins;
  r.rvc->autogenerateShopPrices = true;

  mt::GameObject* bar = kit::Object("TopBar", menuRoot);
  r.topBar = bar;
  r.rvc->currencyLabel = rewards_ui::BuildBalancePill(bar, "Balance", {230, 672}, kTopBarDepth);
  rewards_ui::BuildTimedGift(bar, "FreeGift", {960, 672}, TypeOfReward::Free, 1, 3600.0f, mt::Tr("Free gift"));
  rewards_ui::BuildTimedGift(bar, "VideoGift", {1060, 672}, TypeOfReward::Video, 2, 1800.0f, mt::Tr("Video gift"));

  // The shop has none of this menu's entries yet; AddShopEntries adds them once the content they
  // unlock exists.
  r.shop = rewards_ui::BuildShop(menuRoot, nullptr);
  // The click handler holds a Ref and tests it, so a press after the shop is gone does nothing.
  mt::Ref<ShopController> shop(r.shop);
  kit::MakeButton("ShopButton", bar, {1190, 672}, 130, 64, mt::Tr("Shop"), mt::ThemeColors::accent, kTopBarDepth,
                  [shop] {
                    if (shop) shop->ShowShop();
                  });

  rewards_ui::BuildChannelButton(menuRoot, {170, 150}, ChannelLinks::FromEnvironment());
  return r;
}

namespace {

// Set 1: a Shop lock item of the menu's list, priced by the generated table.
LockItem* LockMelodicSet(MenuRewards& r, mt::GameObject* card) {
  LockItem* melodic = card->AddComponent<LockItem>();
  melodic->typeLock = TypeOfLock::Shop;
  melodic->lockOnStart = true;
  card->AddComponent<rewards_ui::ItemTitle>()->text = mt::Tr("{0} set", {mt::Tr(kLaunchpadSetNames[1])});
  // Makes the index below valid. As resize also shortens, a list stored beyond kMenuLockList
  // before this point would be dropped.
  r.rvc->lockItems.resize(rewards_ui::kMenuLockList + 1);
  r.rvc->lockItems[rewards_ui::kMenuLockList].listItems.push_back(ListItem{melodic});
  return melodic;
}

// Set 2: content that the shop's "Mix set" entry unlocks, with an overlay that leads there.
// Returns the content item and the overlay.
std::pair<ShopListItem*, mt::GameObject*> LockMixSet(MenuRewards& r, mt::GameObject* card) {
  ShopListItem* mix = card->AddComponent<ShopListItem>();
  mix->itemIndex = rewards_ui::kMixSetContent;
  mix->lockOnStart = true;
  mt::Ref<ShopController> shop(r.shop);
  mt::GameObject* mixLock = kit::Object("ShopOnly", card);
  // The cover takes the presses meant for the card beneath it. It lies at depth 60, above content
  // at 10, with the lock and caption at 61 and the shop button at 62 so that they show and the
  // button can be pressed.
  kit::AddSprite(mixLock, "panel", static_cast<int>(kCardSize.x), static_cast<int>(kCardSize.y),
                 rewards_ui::CoverColor(), layers::kOverlay)
      ->acceptsEvents = true;
  kit::AddSprite(kit::Object("Lock", mixLock, {0, 100}), "icon_lock", 84, 84, mt::ThemeColors::gold,
                 layers::kOverlay + 1);
  kit::AddLabel(kit::Object("Caption", mixLock), mt::Tr("Get the Mix set in the shop"), 26, mt::ThemeColors::text,
                layers::kOverlay + 1, 520, 70);
  kit::MakeButton("OpenShop", mixLock, {0, -120}, 260, 72, mt::Tr("Open shop"), mt::ThemeColors::accent,
                  layers::kOverlay + 2, [shop] {
                    if (shop) shop->ShowShop();
                  });
  return {mix, mixLock};
}

// Play stays hidden while a set is locked: neither a click nor the keyboard can open it.
void GatePlayButtons(MenuRewards& r, const std::vector<mt::GameObject*>& setCards, LockItem* melodic, ShopListItem* mix,
                     mt::GameObject* mixLock) {
  // The gate has an object of its own under the root, apart from the buttons and the overlay it
  // switches.
  auto* gate = kit::Object("SetGate", r.root)->AddComponent<rewards_ui::ContentGate>();
  mt::Ref<LockItem> melodicRef(melodic);
  mt::Ref<ShopListItem> mixRef(mix);
  // The rules fail towards locked: if an item no longer exists, its Play button counts as not
  // available. "Play" must match the name of the button on the card.
  gate->rules.push_back({setCards[1]->Find("Play"), [melodicRef] { return melodicRef && melodicRef->available; }});
  gate->rules.push_back({setCards[2]->Find("Play"), [mixRef] { return mixRef && mixRef->available; }});
  // The exact opposite of the rule above, so the card shows either Play or the overlay: before the
  // purchase the overlay, after it Play.
  gate->rules.push_back({mixLock, [mixRef] { return !(mixRef && mixRef->available); }});
}

// The shop's entries, two by two. The break loop's content item lives on its entry: it is the
// drum kit's.
void AddShopEntries(MenuRewards& r, ShopListItem* mix) {
  // Centres of a two by two layout, 470 apart across and 230 apart down.
  const float left = -235, right = 235, top = 95, bottom = -135;
  // The plans are filled by position, so their values must keep the order of ShopEntryPlan's
  // fields. The last one is a callback, left empty except for the adverts entry.
  const std::pair<rewards_ui::ShopEntryPlan, mt::Vec2> entries[] = {
      {{"MixSet",
        mt::Tr("Mix set"),
        mt::Tr("Launchpad: a bit of everything,\nready for a drop."),
        rewards_ui::kMixSetEntry,
        1500,
        1,
        mix,
        {}},
       {left, top}},
      {{"BreakLoop",
        mt::Tr("Break loop"),
        mt::Tr("Drum kit: a breakbeat loop pad."),
        rewards_ui::kBreakLoopEntry,
        800,
        1,
        nullptr,
        {}},
       {right, top}},
      {{"ExtraLife",
        mt::Tr("Extra life"),
        mt::Tr("Rhythm game: one more life\nwhen yours runs out."),
        ExtraLives::kShopEntry,
        200,
        ExtraLives::kMaximum,
        nullptr,
        {}},
       {left, bottom}},
      {{"NoAds", mt::Tr("No adverts"), mt::Tr("No more banners or adverts\nbetween screens. Videos stay."),
        rewards_ui::kNoAdsEntry, 3000, 1, nullptr,
        [] {
          // Stored with the payment, so a purchase that landed always switches adverts off.
          mt::PlayerPrefs::SetInt(AppLovinMediationManager::kNoAdsKey, 1);
          AdsManager::DisableAds();
        }},
       {right, bottom}},
  };
  for (const auto& [plan, at] : entries) {
    ShopItem* entry = rewards_ui::AddShopEntry(r.shop, plan, at);
    if (plan.itemIndex != rewards_ui::kBreakLoopEntry) continue;
    // The content item needs the entry's object to live on, and that exists only once AddShopEntry
    // has returned. The plan therefore carries nullptr, and the item is attached to the entry
    // here.
    auto* breakContent = entry->GetGameObject()->AddComponent<ShopListItem>();
    breakContent->itemIndex = rewards_ui::kBreakLoopContent;
    breakContent->lockOnStart = true;
    entry->unlockableItem = breakContent;
  }
}

}  // namespace

// Expects at least three cards; the one at index 0 is left as it is, without a lock. Both locks
// are made first, because the gate's rules and the Mix set's shop entry refer to the items they
// return.
void GuardMenuSets(MenuRewards& r, const std::vector<mt::GameObject*>& setCards) {
  LockItem* melodic = LockMelodicSet(r, setCards[1]);
  const auto [mix, mixLock] = LockMixSet(r, setCards[2]);
  GatePlayButtons(r, setCards, melodic, mix, mixLock);
  AddShopEntries(r, mix);
}

}  // namespace musictoy
