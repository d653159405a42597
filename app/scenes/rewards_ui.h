#pragma once
// The reward and shop widgets the screens share, each in a builder of its own: the coin
// controller with its overlays and dialogs, the balance pill, the timed gift buttons, the shop
// window with its purchase dialog, and the channel button. Lock item numbers are global keys
// ("lockitem_" + number), so each screen gives its items lists of its own: the DJ console's
// playlist uses list 0 (items 100...), the menu list kMenuLockList (400...), the drum kit
// kDrumKitLockList (500...).
#include <functional>
#include <string>
#include <vector>

#include "app/rewards/lock_item.h"
#include "app/rewards/rewarded_video_controller.h"
#include "app/rewards/shop.h"
#include "app/rewards/telegram_button.h"
#include "app/rewards/time_based_item.h"
#include "engine/core/game_object.h"

namespace musictoy {

namespace rewards_ui {

inline constexpr int kMenuLockList = 3;
inline constexpr int kDrumKitLockList = 4;

// Shop entry numbers ("shopitem_" + number + "_quantity") and content numbers ("shoplistitem_").
inline constexpr int kMixSetEntry = 1;     // the launchpad's "Mix" set
inline constexpr int kBreakLoopEntry = 2;  // the drum kit's "Break" loop
inline constexpr int kNoAdsEntry = 4;
inline constexpr int kMixSetContent = 1;
inline constexpr int kBreakLoopContent = 2;

// Shows each object exactly while its condition holds (checked when enabled and every frame; the
// conditions read fields, never the store).
class ContentGate : public mt::Behaviour {
 public:
  struct Rule {
    mt::Ref<mt::GameObject> content;
    std::function<bool()> open;
  };
  std::vector<Rule> rules;
  const char* ClassName() const override { return "ContentGate"; }
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply();
};

// The name a purchase dialog gives the item on this object ("Buy {0}?").
class ItemTitle : public mt::Component {
 public:
  std::string text;
  const char* ClassName() const override { return "ItemTitle"; }
};

// The coin controller of a screen, on an object named "Rewards" under `parent`, with the shared
// lock overlays placed at `overlayAt` (size `overlaySize`), the two lock dialogs, the reward
// dialog and the success and deny sounds. Make it before any lock item of the screen.
RewardedVideoController* BuildRewardsController(mt::GameObject* parent, mt::Vec2 overlayAt, mt::Vec2 overlaySize);

// The simple lock dialog (a video unlocks the current item) of `rvc`, on "SimpleLockDialog" under
// `root`; BuildRewardsController makes one, a screen with a controller of its own calls it.
void BuildSimpleLockDialog(mt::GameObject* root, RewardedVideoController* rvc);

// The balance pill: a coin and the balance, at `at`. Returns the label.
mt::Label* BuildBalancePill(mt::GameObject* parent, const std::string& name, mt::Vec2 at, int depth);

// A timed gift button at `at`: fill ring, icon, caption, countdown and a glow while ready.
TimeBasedItem* BuildTimedGift(mt::GameObject* parent, const std::string& name, mt::Vec2 at, TypeOfReward type,
                              int itemIndex, float interval, const std::string& caption);

// The shop window (hidden) with its purchase dialog, on "Shop" under `parent`; `lockUI` is the
// overlay over the current content item. The entries are added with AddShopEntry.
ShopController* BuildShop(mt::GameObject* parent, mt::GameObject* lockUI);
struct ShopEntryPlan {
  std::string name, title, blurb;
  int itemIndex, price, maxQuantity;
  ShopListItem* unlocks = nullptr;
  std::function<void()> onBought;
};
ShopItem* AddShopEntry(ShopController* shop, const ShopEntryPlan& plan, mt::Vec2 at);

// The channel button at `at`, paying through CustomReward; nullptr (and nothing built) when the
// links of this run are not set.
TelegramButton* BuildChannelButton(mt::GameObject* parent, mt::Vec2 at, const ChannelLinks& links);

// The colour of the covers over locked content.
mt::Color CoverColor();

// A placeholder over locked content: dimmed, a lock, a caption and, when given, a click action.
mt::GameObject* BuildLockPlaceholder(mt::GameObject* parent, const std::string& name, mt::Vec2 at, mt::Vec2 size,
                                     const std::string& caption, int depth, std::function<void()> onClick = {});

}  // namespace rewards_ui

}  // namespace musictoy
