#include "app/scenes/rewards_ui.h"

#include <cmath>

#include "app/ads/ads_manager.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scene_kit.h"
#include "engine/core/time.h"
#include "engine/platform/translation.h"

namespace musictoy {

namespace rewards_ui {
namespace {

using mt::Color;

constexpr int kOverlayDepth = 60;
constexpr int kTopBarDepth = 100;
constexpr int kShopDepth = 4000;
constexpr int kDialogDepth = 5000;
const Color kDim{0.03f, 0.03f, 0.06f, 0.78f};
const Color kCover{0.05f, 0.05f, 0.09f, 0.93f};  // over locked content: its texts stay out of the way
const Color kBuy{0.30f, 0.72f, 0.40f, 1};

// Glows while a gift is ready: its alpha breathes with the real clock, at decoration's pace.
class Pulse : public mt::Behaviour {
 public:
  mt::Ref<mt::Sprite> sprite;
  const char* ClassName() const override { return "Pulse"; }
  void Update() override {
    if (mt::Sprite* s = sprite.Get())
      s->alpha = 0.55f + 0.45f * static_cast<float>(std::sin(mt::Time::DecorativeTime() * 4.0));
  }
};

// Names the kind of reward the open dialog pays: a gift taken at once, or one paid by a video.
class RewardDialogLook : public mt::Behaviour {
 public:
  mt::Ref<RewardedVideoController> rvc;
  mt::Ref<mt::Label> title, yes;
  const char* ClassName() const override { return "RewardDialogLook"; }
  void OnEnable() override {
    shown_ = -1;
    Update();
  }
  void Update() override {
    RewardedVideoController* r = rvc.Get();
    if (!r) return;
    const int video = r->currentRewardType == TypeOfReward::Video;
    if (video == shown_) return;  // the texts change only with the kind
    shown_ = video;
    if (mt::Label* t = title.Get()) t->text = video ? mt::Tr("Video gift") : mt::Tr("Free gift");
    if (mt::Label* y = yes.Get()) y->text = video ? mt::Tr("Watch video") : mt::Tr("Claim");
  }

 private:
  int shown_ = -1;  // the kind the labels show; none yet
};

// Says so while a dialog that asks for a video has none to show yet (the network is still loading
// one, or has none to give).
class VideoHint : public mt::Behaviour {
 public:
  mt::Ref<mt::Label> label;
  std::function<bool()> wantsVideo;
  const char* ClassName() const override { return "VideoHint"; }
  void OnEnable() override {
    shown_ = -1;
    Update();
  }
  void Update() override {
    mt::Label* l = label.Get();
    if (!l) return;
    const int missing = (!wantsVideo || wantsVideo()) && !AdsManager::IsRewardedAvailable();
    if (missing == shown_) return;
    shown_ = missing;
    l->text = missing ? mt::Tr("No video is ready yet: try again in a moment.") : "";
  }

 private:
  int shown_ = -1;  // whether the label says so; not yet written
};

mt::Label* AddVideoHint(mt::GameObject* panel, float y, int depth, std::function<bool()> wantsVideo = {}) {
  mt::Label* l =
      kit::AddLabel(kit::Object("VideoHint", panel, {0, y}), "", 20, mt::ThemeColors::accent, depth, 540, 30);
  auto* hint = panel->AddComponent<VideoHint>();
  hint->label = l;
  hint->wantsVideo = std::move(wantsVideo);
  return l;
}

// A canvas-wide blocker (nothing under it takes touches) and a panel with a title; the panel is
// returned, its parent (the dialog object) is hidden until the dialog opens.
mt::GameObject* MakeDialog(mt::GameObject* parent, const std::string& name, const std::string& title, int w, int h,
                           int depth, std::function<void()> onClose) {
  mt::GameObject* dialog = kit::Object(name, parent, {kit::kCanvasWidth / 2.0f, kit::kCanvasHeight / 2.0f});
  mt::GameObject* blocker = kit::Object("Blocker", dialog);
  auto* dim = kit::AddSprite(blocker, "white", kit::kCanvasWidth, kit::kCanvasHeight, kDim, depth);
  dim->type = mt::SpriteType::Simple;
  dim->acceptsEvents = true;
  mt::GameObject* panel = kit::Object("Panel", dialog);
  kit::AddSprite(panel, "panel", w, h, mt::ThemeColors::panel, depth + 1)->acceptsEvents = true;
  mt::GameObject* t = kit::Object("Title", panel, {0, h / 2.0f - 50});
  kit::AddLabel(t, title, 34, mt::ThemeColors::text, depth + 2, w - 120, 56)->bold = true;
  kit::MakeIconButton("Close", panel, {w / 2.0f - 44, h / 2.0f - 44}, 56, "icon_close", mt::ThemeColors::background,
                      depth + 3, std::move(onClose));
  dialog->SetActive(false);
  return panel;
}

// A coin and a number side by side, centred on `at`; returns the number's label.
mt::Label* CoinAmount(mt::GameObject* parent, const std::string& name, mt::Vec2 at, const std::string& text,
                      int fontSize, int depth, Color color = mt::ThemeColors::gold) {
  mt::GameObject* row = kit::Object(name, parent, at);
  mt::GameObject* coin = kit::Object("Coin", row, {-fontSize * 1.6f, 0});
  kit::AddSprite(coin, "icon_coin", fontSize + 8, fontSize + 8, mt::ThemeColors::gold, depth);
  // The number starts just right of the coin.
  const int width = fontSize * 5;
  mt::GameObject* amount = kit::Object("Amount", row, {-fontSize * 0.7f + width / 2.0f, 0});
  mt::Label* l = kit::AddLabel(amount, text, fontSize, color, depth, width, fontSize + 16);
  l->bold = true;
  l->alignment = mt::TextAlignment::Left;
  return l;
}

mt::GameObject* MakeOverlay(mt::GameObject* parent, const std::string& name, mt::Vec2 at, mt::Vec2 size,
                            const std::string& caption) {
  mt::GameObject* o = kit::Object(name, parent, at);
  kit::AddSprite(o, "panel", static_cast<int>(size.x), static_cast<int>(size.y), kCover, kOverlayDepth)->acceptsEvents =
      true;
  mt::GameObject* lock = kit::Object("Lock", o, {0, size.y / 2 - 90});
  kit::AddSprite(lock, "icon_lock", 84, 84, mt::ThemeColors::gold, kOverlayDepth + 1);
  mt::GameObject* text = kit::Object("Caption", o, {0, 0});
  kit::AddLabel(text, caption, 26, mt::ThemeColors::text, kOverlayDepth + 1, static_cast<int>(size.x) - 40, 70);
  o->SetActive(false);
  return o;
}

}  // namespace

void ContentGate::Apply() {
  for (Rule& r : rules) {
    mt::GameObject* o = r.content.Get();
    if (!o || !r.open) continue;
    const bool open = r.open();
    if (o->ActiveSelf() != open) o->SetActive(open);
  }
}

namespace {

// The shared overlays over the current item.
void AddLockOverlays(mt::GameObject* root, RewardedVideoController* rvc, mt::Vec2 overlayAt, mt::Vec2 overlaySize) {
  mt::Ref<RewardedVideoController> ref(rvc);
  auto openCurrent = [ref] {
    if (RewardedVideoController* r = ref.Get())
      if (LockItem* item = r->currentLockItem.Get()) item->ShowLockDialog();
  };
  mt::GameObject* simple = MakeOverlay(root, "SimpleLock", overlayAt, overlaySize, mt::Tr("Watch a video to unlock"));
  kit::MakeButton("Unlock", simple, {0, -overlaySize.y / 2 + 70}, 260, 72, mt::Tr("Unlock"), mt::ThemeColors::accent,
                  kOverlayDepth + 2, openCurrent);
  rvc->simpleLockUI = simple;
  mt::GameObject* shop = MakeOverlay(root, "ShopLock", overlayAt, overlaySize, mt::Tr("Unlock with coins"));
  rvc->currentLockItemPriceLabel = CoinAmount(shop, "Price", {0, -40}, "", 30, kOverlayDepth + 2);
  kit::MakeButton("Unlock", shop, {0, -overlaySize.y / 2 + 70}, 260, 72, mt::Tr("Unlock"), kBuy, kOverlayDepth + 2,
                  openCurrent);
  rvc->shopLockUI = shop;
}

// The simple lock dialog: a video unlocks the item for good.
void AddSimpleLockDialog(mt::GameObject* root, RewardedVideoController* rvc) {
  mt::Ref<RewardedVideoController> ref(rvc);
  mt::GameObject* sd =
      MakeDialog(root, "SimpleLockDialog", mt::Tr("Unlock with a video"), 620, 340, kDialogDepth, [ref] {
        if (ref) ref->CloseSimpleLockDialog();
      });
  kit::AddLabel(kit::Object("Text", sd, {0, 20}), mt::Tr("Watch a short video to the end\nand this stays unlocked."),
                26, mt::ThemeColors::muted, kDialogDepth + 2, 540, 90);
  kit::MakeButton("Yes", sd, {0, -110}, 280, 76, mt::Tr("Watch video"), mt::ThemeColors::accent, kDialogDepth + 2,
                  [ref] {
                    if (ref) ref->SimpleLockDialogYes();
                  });
  rvc->simpleLockDialogUI = sd->Parent();
  AddVideoHint(sd, -50, kDialogDepth + 2);
}

// The shop lock dialog: the price, and what it takes off the balance.
void AddShopLockDialog(mt::GameObject* root, RewardedVideoController* rvc) {
  mt::Ref<RewardedVideoController> ref(rvc);
  mt::GameObject* pd = MakeDialog(root, "ShopLockDialog", mt::Tr("Unlock with coins"), 620, 340, kDialogDepth, [ref] {
    if (ref) ref->CloseShopLockDialog();
  });
  kit::AddLabel(kit::Object("Text", pd, {0, 40}), mt::Tr("This takes from your balance:"), 26, mt::ThemeColors::muted,
                kDialogDepth + 2, 540, 50);
  rvc->buyPriceLabel = CoinAmount(pd, "Price", {0, -20}, "", 34, kDialogDepth + 2, mt::ThemeColors::accent);
  kit::MakeButton("Yes", pd, {0, -110}, 280, 76, mt::Tr("Buy"), kBuy, kDialogDepth + 2, [ref] {
    if (ref) ref->ShopLockDialogYes();
  });
  rvc->shopLockDialogUI = pd->Parent();
}

// The reward dialog of the timed gifts.
void AddRewardDialog(mt::GameObject* root, RewardedVideoController* rvc) {
  mt::Ref<RewardedVideoController> ref(rvc);
  mt::GameObject* rd = MakeDialog(root, "RewardDialog", mt::Tr("Your gift"), 560, 340, kDialogDepth, [ref] {
    if (ref) ref->CloseRewardDialog();
  });
  rvc->rewardAmountLabel = CoinAmount(rd, "Amount", {0, 20}, "", 48, kDialogDepth + 2);
  mt::GameObject* claim =
      kit::MakeButton("Yes", rd, {0, -110}, 280, 76, mt::Tr("Claim"), kBuy, kDialogDepth + 2, [ref] {
        if (ref) ref->RewardDialogYes();
      });
  rvc->rewardDialogUI = rd->Parent();
  auto* look = rd->AddComponent<RewardDialogLook>();
  look->rvc = rvc;
  look->title = rd->Find("Title")->GetComponent<mt::Label>();
  look->yes = claim->Find("Text")->GetComponent<mt::Label>();
  AddVideoHint(rd, -50, kDialogDepth + 2, [ref] { return ref && ref->currentRewardType == TypeOfReward::Video; });
}

}  // namespace

RewardedVideoController* BuildRewardsController(mt::GameObject* parent, mt::Vec2 overlayAt, mt::Vec2 overlaySize) {
  mt::GameObject* root = kit::Object("Rewards", parent);
  auto* rvc = root->AddComponent<RewardedVideoController>();
  AddLockOverlays(root, rvc, overlayAt, overlaySize);
  AddSimpleLockDialog(root, rvc);
  AddShopLockDialog(root, rvc);
  AddRewardDialog(root, rvc);
  const SceneClips clips;
  rvc->successSound = clips.Get("ui_success");
  rvc->denySound = clips.Get("ui_deny");
  return rvc;
}

mt::Label* BuildBalancePill(mt::GameObject* parent, const std::string& name, mt::Vec2 at, int depth) {
  mt::GameObject* pill = kit::Object(name, parent, at);
  kit::AddSprite(pill, "rounded_rect", 230, 64, mt::ThemeColors::panel, depth);
  return CoinAmount(pill, "Value", {-20, 0}, "0", 30, depth + 1);
}

TimeBasedItem* BuildTimedGift(mt::GameObject* parent, const std::string& name, mt::Vec2 at, TypeOfReward type,
                              int itemIndex, float interval, const std::string& caption) {
  const int d = kTopBarDepth;
  mt::GameObject* button = kit::MakeIconButton(
      name, parent, at, 78, type == TypeOfReward::Free ? "icon_star" : "icon_play", mt::ThemeColors::panel, d + 2);
  auto* item = button->AddComponent<TimeBasedItem>();
  item->itemIndex = itemIndex;
  item->timeBetweenOperations = interval;
  item->rewardType = type;
  item->available = true;  // ready on the very first run

  mt::GameObject* glow = kit::Object("Ready", button);
  auto* g = kit::AddSprite(glow, "glow", 150, 150, mt::ThemeColors::gold, d);
  g->type = mt::SpriteType::Simple;
  glow->AddComponent<Pulse>()->sprite = g;
  item->availableEffect = glow;

  mt::GameObject* fill = kit::Object("Fill", button);
  auto* ring = kit::AddSprite(fill, "ring", 92, 92, mt::ThemeColors::gold, d + 1);
  ring->type = mt::SpriteType::Simple;
  ring->fillMethod = mt::FillMethod::Radial360;
  ring->fillAmount = 1;
  item->timeIndicator = ring;

  kit::AddLabel(kit::Object("Caption", button, {0, -58}), caption, 18, mt::ThemeColors::muted, d + 1, 96, 24);
  mt::Label* timer =
      kit::AddLabel(kit::Object("Timer", button, {0, -80}), "", 20, mt::ThemeColors::text, d + 1, 120, 26);
  timer->bold = true;
  item->timerLabel = timer;
  mt::Ref<TimeBasedItem> ref(item);
  button->GetComponent<mt::Button>()->onClick += mt::Callback::Named(item, "ShowUserDialog", [ref] {
    if (ref) ref->ShowUserDialog();
  });
  return item;
}

mt::Color CoverColor() { return kCover; }

ShopController* BuildShop(mt::GameObject* parent, mt::GameObject* lockUI) {
  mt::GameObject* root = kit::Object("Shop", parent);
  auto* shop = root->AddComponent<ShopController>();
  mt::Ref<ShopController> ref(shop);
  shop->lockUI = lockUI;

  mt::GameObject* window = MakeDialog(root, "Window", mt::Tr("Shop"), 1000, 580, kShopDepth, [ref] {
    if (ref) ref->CloseShop();
  });
  shop->shopUI = window->Parent();
  window->transform.localPosition.y = 40;  // clear of the banner strip at the bottom
  mt::GameObject* pill = kit::Object("BalanceBox", window, {-360, 240});
  shop->currencyLabel = BuildBalancePill(pill, "Balance", {0, 0}, kShopDepth + 2);
  kit::Object("Entries", window);

  mt::GameObject* dialog = MakeDialog(root, "Dialog", mt::Tr("Buy this?"), 560, 320, kDialogDepth, [ref] {
    if (ref) ref->CloseDialog();
  });
  shop->buyPriceLabel = CoinAmount(dialog, "Price", {0, 10}, "", 40, kDialogDepth + 2);
  kit::MakeButton("Yes", dialog, {-120, -100}, 200, 72, mt::Tr("Buy"), kBuy, kDialogDepth + 2, [ref] {
    if (ref) ref->DialogYes();
  });
  kit::MakeButton("No", dialog, {120, -100}, 200, 72, mt::Tr("Not now"), mt::ThemeColors::background, kDialogDepth + 2,
                  [ref] {
                    if (ref) ref->CloseDialog();
                  });
  shop->dialogUI = dialog->Parent();

  const SceneClips clips;
  shop->successSound = clips.Get("ui_success");
  shop->denySound = clips.Get("ui_deny");
  return shop;
}

ShopItem* AddShopEntry(ShopController* shop, const ShopEntryPlan& plan, mt::Vec2 at) {
  mt::GameObject* entries = shop->shopUI->Find("Panel/Entries");
  const int d = kShopDepth + 2;
  mt::GameObject* o = kit::Object(plan.name, entries, at);
  kit::AddSprite(o, "rounded_rect", 450, 200, mt::ThemeColors::background, d);
  auto* item = o->AddComponent<ShopItem>();
  item->itemIndex = plan.itemIndex;
  item->price = plan.price;
  item->maxQuantity = plan.maxQuantity;
  item->unlockableItem = plan.unlocks;
  if (plan.onBought) item->onBought += mt::Callback::Named(item, "onBought", plan.onBought);

  mt::Label* title =
      kit::AddLabel(kit::Object("Title", o, {-40, 60}), plan.title, 28, mt::ThemeColors::text, d + 1, 340, 40);
  title->bold = true;
  title->alignment = mt::TextAlignment::Left;
  mt::Label* blurb =
      kit::AddLabel(kit::Object("Blurb", o, {-40, 8}), plan.blurb, 19, mt::ThemeColors::muted, d + 1, 340, 56);
  blurb->alignment = mt::TextAlignment::Left;
  item->priceLabel = CoinAmount(o, "Price", {-150, -60}, "", 26, d + 1);
  kit::AddLabel(kit::Object("Owned", o, {-10, -60}), mt::Tr("Owned"), 18, mt::ThemeColors::muted, d + 1, 80, 26);
  mt::Label* q = kit::AddLabel(kit::Object("Quantity", o, {40, -60}), "0", 22, mt::ThemeColors::text, d + 1, 60, 30);
  q->bold = true;
  item->quantityLabel = q;
  kit::AddLabel(kit::Object("Of", o, {78, -60}), "/ " + std::to_string(plan.maxQuantity), 18, mt::ThemeColors::muted,
                d + 1, 60, 26);
  mt::Ref<ShopItem> ref(item);
  mt::GameObject* buy = kit::MakeButton("Buy", o, {160, -60}, 100, 56, mt::Tr("Buy"), kBuy, d + 1, [ref] {
    if (ref) ref->ShowDialog();
  });
  item->buyButton = buy->GetComponent<mt::Button>();

  mt::GameObject* sold = kit::Object("SoldOut", o);
  kit::AddSprite(sold, "rounded_rect", 450, 200, kDim, d + 3)->acceptsEvents = true;
  mt::Label* soldText =
      kit::AddLabel(kit::Object("Text", sold), mt::Tr("Sold out"), 34, mt::ThemeColors::gold, d + 4, 300, 50);
  soldText->bold = true;
  sold->SetActive(false);
  item->lockUI = sold;
  return item;
}

TelegramButton* BuildChannelButton(mt::GameObject* parent, mt::Vec2 at, const ChannelLinks& links) {
  if (!links.Usable()) return nullptr;
  const int d = kTopBarDepth;
  mt::GameObject* o = kit::MakeButton("Channel", parent, at, 300, 96, "", Color{0.16f, 0.55f, 0.85f, 1}, d);
  auto* reward = o->AddComponent<CustomReward>();
  auto* button = o->AddComponent<TelegramButton>();
  button->uiType = UIType::Toolkit;
  button->ruURL = links.ruURL;
  button->otherURL = links.otherURL;
  button->mainTextToolkit =
      kit::AddLabel(kit::Object("Main", o, {0, 18}), "", 20, mt::ThemeColors::text, d + 1, 280, 40);
  mt::Label* r = kit::AddLabel(kit::Object("Reward", o, {0, -22}), "", 26, mt::ThemeColors::gold, d + 1, 280, 36);
  r->bold = true;
  button->rewardTextToolkit = r;
  button->giveRewardEvent += mt::CallbackOf<int32_t>::Bind(reward, &CustomReward::GiveCustomReward);
  return button;
}

mt::GameObject* BuildLockPlaceholder(mt::GameObject* parent, const std::string& name, mt::Vec2 at, mt::Vec2 size,
                                     const std::string& caption, int depth, std::function<void()> onClick) {
  mt::GameObject* o = onClick ? kit::MakeButton(name, parent, at, static_cast<int>(size.x), static_cast<int>(size.y),
                                                "", kDim, depth, std::move(onClick), "pad")
                              : kit::Object(name, parent, at);
  if (!onClick)
    kit::AddSprite(o, "pad", static_cast<int>(size.x), static_cast<int>(size.y), kDim, depth)->acceptsEvents = true;
  kit::AddSprite(kit::Object("Lock", o, {0, size.y / 6}), "icon_lock", static_cast<int>(size.y * 0.4f),
                 static_cast<int>(size.y * 0.4f), mt::ThemeColors::gold, depth + 1);
  kit::AddLabel(kit::Object("Caption", o, {0, -size.y / 4}), caption, 15, mt::ThemeColors::text, depth + 1,
                static_cast<int>(size.x) - 8, 36);
  return o;
}

}  // namespace rewards_ui

}  // namespace musictoy
