/*
 * Builds reward and shop widgets out of kit objects and wires them to the controllers that run
 * them. A builder adds the controller or item component, then creates labels, overlays and dialogs
 * and stores them in its fields; button callbacks return to it through mt::Ref handles that are
 * tested before use. Small behaviours on the dialog panels poll the current item, reward kind,
 * balance or video state and rewrite their texts only when these change. BuildShop has to run
 * before AddShopEntry, which finds its container by path inside the shop window.
 */
#include "app/scenes/rewards_ui.h"

#include <cmath>
#include <optional>

#include "app/ads/ads_manager.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scene_kit.h"
#include "engine/core/time.h"
#include "engine/platform/translation.h"

namespace musictoy {

namespace rewards_ui {
namespace {

using mt::Color;

constexpr int kOverlayDepth = layers::kOverlay;
constexpr int kTopBarDepth = layers::kTopBar;
constexpr int kShopDepth = layers::kModal;
constexpr int kDialogDepth = layers::kDialog;
// More transparent than kCover, so what lies beneath still shows through; it is used for sold-out
// entries and lock placeholders.
const Color kDim{0.03f, 0.03f, 0.06f, 0.78f};
const Color kCover{0.05f, 0.05f, 0.09f, 0.93f};  // over locked content: its texts stay out of the way
const Color kBuy{0.30f, 0.72f, 0.40f, 1};

// Glows while a gift is ready: its alpha breathes with the real clock, at decoration's pace, and
// holds full while decoration rests.
class Pulse : public mt::Behaviour {
 public:
  mt::Ref<mt::Sprite> sprite;
  const char* ClassName() const override { return "Pulse"; }
  // The sine term moves alpha between 0.10 and 1.0 (0.55 - 0.45 and 0.55 + 0.45). At a factor of 4
  // one breath takes 2π / 4, about 1.57 seconds of decorative time. Only alpha is touched, so
  // showing or hiding the glow is left to whoever holds its object.
  void Update() override {
    if (mt::Sprite* s = sprite.Get())
      s->alpha = mt::Time::DecorativeResting()
                     ? 1.0f
                     : 0.55f + 0.45f * static_cast<float>(std::sin(mt::Time::DecorativeTime() * 4.0));
  }
};

// Names the kind of reward the open dialog pays: a gift taken at once, or one paid by a video.
class RewardDialogLook : public mt::Behaviour {
 public:
  mt::Ref<RewardedVideoController> rvc;
  mt::Ref<mt::Label> title, yes;
  const char* ClassName() const override { return "RewardDialogLook"; }
  void OnEnable() override {
    // Forgets the last kind so that the Update call below writes both labels at once, even when
    // the dialog reopens with the same kind as before.
    shown_ = -1;
    Update();
  }
  void Update() override {
    RewardedVideoController* r = rvc.Get();
    if (!r) return;
    // Kept as an int, 0 or 1, so that it can be compared with shown_, whose third value -1 means
    // nothing has been written.
    const int video = r->currentRewardType == TypeOfReward::Video;
    if (video == shown_) return;  // the texts change only with the kind
    shown_ = video;
    if (mt::Label* t = title.Get()) t->text = video ? mt::Tr("Video gift") : mt::Tr("Free gift");
    if (mt::Label* y = yes.Get()) y->text = video ? mt::Tr("Watch video") : mt::Tr("Claim");
  }

 private:
  int shown_ = -1;  // the kind the labels show; none yet
};

// Puts a refusal in a label for a moment (real seconds), then gives the label back its text.
class RefusalNote : public mt::Behaviour {
 public:
  mt::Ref<mt::Label> label;
  // `normal` is written back when the note ends, so it has to match the label's usual text; a text
  // set on the label by others in the meantime is overwritten.
  std::string normal, refused;
  double seconds = 2;
  const char* ClassName() const override { return "RefusalNote"; }
  // Can be called again while a refusal is up: the text stays and the end time moves. With seconds
  // at 2, presses at 10.0 and 11.5 keep the refusal until 13.5.
  void Show() {
    if (mt::Label* l = label.Get()) {
      // The colour is saved only when no refusal is showing. Saving it on a repeated press would
      // store the accent colour as the normal one, and the label would then never get its own
      // colour back.
      if (until_ < 0) normalColor_ = l->color;
      l->text = refused;
      l->color = mt::ThemeColors::accent;
    }
    until_ = mt::Time::RealtimeSinceStartup() + seconds;
  }
  void Update() override {
    if (until_ < 0 || mt::Time::RealtimeSinceStartup() < until_) return;
    // Reset before the label is touched, so the restore runs once per refusal and the next Show
    // saves the colour afresh, even if the label is gone by now.
    until_ = -1;
    if (mt::Label* l = label.Get()) {
      l->text = normal;
      l->color = normalColor_;
    }
  }

 private:
  double until_ = -1;  // when the refusal goes; none shown
  mt::Color normalColor_;
};

// Says so while a dialog that asks for a video has none to show yet (the network is still loading
// one, or has none to give).
class VideoHint : public mt::Behaviour {
 public:
  mt::Ref<mt::Label> label;
  // Left empty, it counts as a dialog that asks for a video whenever it is open; the simple lock
  // dialog uses it that way.
  std::function<bool()> wantsVideo;
  const char* ClassName() const override { return "VideoHint"; }
  void OnEnable() override {
    shown_ = -1;
    Update();
  }
  void Update() override {
    mt::Label* l = label.Get();
    // Returns before shown_ is changed, so an Update that runs while the label is not yet assigned
    // loses nothing: the first one with a label still writes it.
    if (!l) return;
    // 1 only when the dialog wants a video and none is available. A free gift therefore gives 0
    // whatever the ad state, and the label is emptied.
    const int missing = (!wantsVideo || wantsVideo()) && !AdsManager::IsRewardedAvailable();
    if (missing == shown_) return;
    shown_ = missing;
    l->text = missing ? mt::Tr("No video is ready yet: try again in a moment.") : "";
  }

 private:
  int shown_ = -1;  // whether the label says so; not yet written
};

// The behaviour sits on the modal's panel and writes to a message label of its own at height `y`.
// An empty `wantsVideo` makes the hint depend on video availability alone.
mt::Label* AddVideoHint(kit::Modal* modal, float y, std::function<bool()> wantsVideo = {}) {
  mt::Label* l = kit::AddModalMessage(modal, y, 540, mt::ThemeColors::accent, "VideoHint");
  auto* hint = modal->panel->AddComponent<VideoHint>();
  hint->label = l;
  hint->wantsVideo = std::move(wantsVideo);
  return l;
}

// What a purchase dialog offers: the name of the item (none when it carries no ItemTitle), its
// price and the balance it is paid from.
struct Offer {
  // Points into the item's ItemTitle and is not owned here. Equality compares the address, not the
  // characters, so a title edited in place does not count as a new offer until the dialog is
  // enabled again.
  const std::string* name = nullptr;
  int32_t price = 0;
  int32_t balance = 0;
  // PurchaseLook relies on this to notice changes: a different item title, price or balance makes
  // the offers unequal and the texts are rewritten.
  bool operator==(const Offer&) const = default;
};

// Names the item in a purchase dialog's question and, while the balance is short of the price,
// says how many coins are missing and dims the buy button, which then takes no clicks.
class PurchaseLook : public mt::Behaviour {
 public:
  std::function<std::optional<Offer>()> offer;  // nothing while the dialog has no item
  std::string plainTitle;                       // the question for an item without a name
  mt::Ref<mt::Label> title, message;
  mt::Ref<mt::Button> buy;
  const char* ClassName() const override { return "PurchaseLook"; }
  void OnEnable() override {
    // A separate flag is needed because an empty shown_ is a real state, a dialog without an item,
    // and could not also mean that nothing has been written yet.
    written_ = false;
    Update();
  }
  void Update() override {
    const std::optional<Offer> now = offer ? offer() : std::nullopt;
    if (written_ && now == shown_) return;  // the texts change only with the offer
    written_ = true;
    shown_ = now;
    // A balance equal to the price is enough. Without an offer this is false, so no shortage is
    // reported, yet the button below is still switched off.
    const bool isShort = now && now->balance < now->price;
    if (mt::Label* t = title.Get())
      t->text = now && now->name && !now->name->empty() ? mt::Tr("Buy {0}?", {*now->name}) : plainTitle;
    // With price 500 and balance 420 the message says 80 more are needed. Both values are widened
    // to 64 bits before subtracting, so extreme int32 values cannot overflow. An empty string
    // clears the message once the balance suffices.
    if (mt::Label* m = message.Get())
      m->text = isShort ? mt::Tr("Not enough coins: {0} more needed",
                                 {std::to_string(int64_t{now->price} - int64_t{now->balance})})
                        : std::string();
    if (mt::Button* b = buy.Get()) {
      // Needs both an offer and enough coins. Coins that arrive while the dialog is open change
      // the offer, so the next Update switches the button back on without reopening.
      b->reactsToInput = now && !isShort;
      // The face's alpha reaches its caption too, so the whole button reads as out of reach.
      if (auto* face = b->GetComponent<mt::Sprite>()) face->alpha = b->reactsToInput ? 1.0f : 0.4f;
    }
  }

 private:
  std::optional<Offer> shown_;
  bool written_ = false;
};

// Gives null both for a null item and for an object without ItemTitle; PurchaseLook then falls
// back to the plain question. The pointer stays valid only as long as that component does.
const std::string* TitleOf(const mt::Component* item) {
  const ItemTitle* t = item ? item->GetGameObject()->GetComponent<ItemTitle>() : nullptr;
  return t ? &t->text : nullptr;
}

// Copies the modal's title and message handles as they are at this moment, so both callers add the
// modal message first. `buy` has to be the button object itself, since its mt::Button is looked up
// on it and not on a child.
void AddPurchaseLook(kit::Modal* modal, mt::GameObject* buy, const std::string& plainTitle,
                     std::function<std::optional<Offer>()> offer) {
  auto* look = modal->panel->AddComponent<PurchaseLook>();
  look->offer = std::move(offer);
  look->plainTitle = plainTitle;
  look->title = modal->title;
  look->message = modal->message;
  look->buy = buy->GetComponent<mt::Button>();
}

// A coin and a number side by side, centred on `at`; returns the number's label.
mt::Label* CoinAmount(mt::GameObject* parent, const std::string& name, mt::Vec2 at, const std::string& text,
                      int fontSize, int depth, Color color = mt::ThemeColors::gold) {
  mt::GameObject* row = kit::Object(name, parent, at);
  mt::GameObject* coin = kit::Object("Coin", row, {-fontSize * 1.6f, 0});
  kit::AddSprite(coin, "icon_coin", fontSize + 8, fontSize + 8, mt::ThemeColors::gold, depth);
  // The number starts just right of the coin.
  const int width = fontSize * 5;
  // At font size 30 the coin is 38 wide and centred at -48, so it ends at -29. The number's box is
  // 150 wide and centred at -21 + 75 = 54, so it starts at -21, 8 units after the coin. Left
  // alignment keeps that gap for short numbers.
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
  // Placed from the top edge, as the callers place their button from the bottom edge: in an
  // overlay 400 high the lock is at y 110 and the button at -130, with the caption at 0 between
  // them.
  mt::GameObject* lock = kit::Object("Lock", o, {0, size.y / 2 - 90});
  kit::AddSprite(lock, "icon_lock", 84, 84, mt::ThemeColors::gold, kOverlayDepth + 1);
  mt::GameObject* text = kit::Object("Caption", o, {0, 0});
  kit::AddLabel(text, caption, 26, mt::ThemeColors::text, kOverlayDepth + 1, static_cast<int>(size.x) - 40, 70);
  // Starts inactive, so a newly built screen shows no lock cover until something activates the one
  // it needs.
  o->SetActive(false);
  return o;
}

}  // namespace

// Runs over the rules in order and skips one whose object is gone or whose condition is empty,
// leaving that object as it was. Two rules for the same object would compete, with the later one
// winning each time.
void ContentGate::Apply() {
  for (Rule& r : rules) {
    mt::GameObject* o = r.content.Get();
    if (!o || !r.open) continue;
    const bool open = r.open();
    // Compared first because this runs each frame: SetActive is called only when the state really
    // changes.
    if (o->ActiveSelf() != open) o->SetActive(open);
  }
}

namespace {

// The shared overlays over the current item.
void AddLockOverlays(mt::GameObject* root, RewardedVideoController* rvc, mt::Vec2 overlayAt, mt::Vec2 overlaySize) {
  mt::Ref<RewardedVideoController> ref(rvc);
  // The current item is looked up at the moment of the click, not when the overlay is built, which
  // lets one pair of overlays serve many lock items. With no controller or no current item the
  // click does nothing.
  auto openCurrent = [ref] {
    if (RewardedVideoController* r = ref.Get())
      if (LockItem* item = r->currentLockItem.Get()) item->ShowLockDialog();
  };
  mt::GameObject* simple = MakeOverlay(root, "SimpleLock", overlayAt, overlaySize, mt::Tr("Watch a video to unlock"));
  kit::MakeButton("Unlock", simple, {0, -overlaySize.y / 2 + 70}, 260, 72, mt::Tr("Unlock"), mt::ThemeColors::accent,
                  kOverlayDepth + 2, openCurrent);
  rvc->simpleLockUI = simple;
  mt::GameObject* shop = MakeOverlay(root, "ShopLock", overlayAt, overlaySize, mt::Tr("Unlock with coins"));
  // Created empty and handed to the controller, as the price depends on which item is current.
  rvc->currentLockItemPriceLabel = CoinAmount(shop, "Price", {0, -40}, "", 30, kOverlayDepth + 2);
  kit::MakeButton("Unlock", shop, {0, -overlaySize.y / 2 + 70}, 260, 72, mt::Tr("Unlock"), kBuy, kOverlayDepth + 2,
                  openCurrent);
  rvc->shopLockUI = shop;
}

// A dialog of the coin controller: its close button and Escape run `close` on the controller.
kit::Modal* ControllerModal(mt::GameObject* root, RewardedVideoController* rvc, const std::string& name,
                            const std::string& title, int w, int h, void (RewardedVideoController::*close)()) {
  mt::Ref<RewardedVideoController> ref(rvc);
  // Closing is passed to the controller's own method instead of just hiding the modal, so its
  // closing logic runs however the player leaves the dialog.
  return kit::MakeModal(root, name, title, w, h, kDialogDepth, [ref, close] {
    if (RewardedVideoController* r = ref.Get()) (r->*close)();
  });
}

// Its default button "Yes", which runs `yes` on the controller.
mt::GameObject* ControllerYes(kit::Modal* m, RewardedVideoController* rvc, mt::Vec2 at, const std::string& text,
                              Color color, void (RewardedVideoController::*yes)()) {
  mt::Ref<RewardedVideoController> ref(rvc);
  return kit::AddModalButton(
      m, "Yes", at, 280, 76, text, color,
      [ref, yes] {
        if (RewardedVideoController* r = ref.Get()) (r->*yes)();
      },
      true);
}

// The shop lock dialog: the item and its price, and what it takes off the balance; refused while
// the balance is short.
void AddShopLockDialog(mt::GameObject* root, RewardedVideoController* rvc) {
  mt::Ref<RewardedVideoController> ref(rvc);
  const std::string plain = mt::Tr("Unlock with coins");
  kit::Modal* m =
      ControllerModal(root, rvc, "ShopLockDialog", plain, 620, 380, &RewardedVideoController::CloseShopLockDialog);
  mt::GameObject* pd = m->panel.Get();
  kit::AddLabel(kit::Object("Text", pd, {0, 65}), mt::Tr("This takes from your balance:"), 26, mt::ThemeColors::muted,
                m->ContentDepth(), 540, 50);
  rvc->buyPriceLabel = CoinAmount(pd, "Price", {0, 10}, "", 34, m->ContentDepth(), mt::ThemeColors::accent);
  // Makes the message line, empty for now, that PurchaseLook fills when coins are missing. It has
  // to exist before AddPurchaseLook copies its handle.
  kit::AddModalMessage(m, -42, 560);
  mt::GameObject* yes =
      ControllerYes(m, rvc, {0, -120}, mt::Tr("Buy"), kBuy, &RewardedVideoController::ShopLockDialogYes);
  rvc->shopLockDialogUI = m->GetGameObject();
  // Asked again on each Update, so the dialog follows a change of current item, price or balance
  // by itself. No item gives an empty offer, which brings back the plain title and disables Buy.
  AddPurchaseLook(m, yes, plain, [ref]() -> std::optional<Offer> {
    LockItem* item = ref ? ref->currentLockItem.Get() : nullptr;
    if (!item) return std::nullopt;
    return Offer{TitleOf(item), item->price, ref->currency};
  });
}

// The reward dialog of the timed gifts.
void AddRewardDialog(mt::GameObject* root, RewardedVideoController* rvc) {
  mt::Ref<RewardedVideoController> ref(rvc);
  kit::Modal* m = ControllerModal(root, rvc, "RewardDialog", mt::Tr("Your gift"), 560, 340,
                                  &RewardedVideoController::CloseRewardDialog);
  mt::GameObject* rd = m->panel.Get();
  rvc->rewardAmountLabel = CoinAmount(rd, "Amount", {0, 20}, "", 48, m->ContentDepth());
  mt::GameObject* claim =
      ControllerYes(m, rvc, {0, -110}, mt::Tr("Claim"), kBuy, &RewardedVideoController::RewardDialogYes);
  rvc->rewardDialogUI = m->GetGameObject();
  auto* look = rd->AddComponent<RewardDialogLook>();
  look->rvc = rvc;
  look->title = m->title;
  // Depends on the button keeping its caption in a child named "Text" that carries a Label.
  // Renaming that child would break this lookup, and with it the switch between the two captions.
  look->yes = claim->Find("Text")->GetComponent<mt::Label>();
  // The condition reads the reward kind live, since this one dialog serves both free and video
  // gifts.
  AddVideoHint(m, -42, [ref] { return ref && ref->currentRewardType == TypeOfReward::Video; });
}

}  // namespace

// Needs only a controller to store the dialog in and a root to hang it on. The video hint gets no
// condition here because this dialog is always about a video.
void BuildSimpleLockDialog(mt::GameObject* root, RewardedVideoController* rvc) {
  kit::Modal* m = ControllerModal(root, rvc, "SimpleLockDialog", mt::Tr("Unlock with a video"), 620, 340,
                                  &RewardedVideoController::CloseSimpleLockDialog);
  kit::AddLabel(kit::Object("Text", m->panel.Get(), {0, 20}),
                mt::Tr("Watch a short video to the end\nand this stays unlocked."), 26, mt::ThemeColors::muted,
                m->ContentDepth(), 540, 90);
  ControllerYes(m, rvc, {0, -110}, mt::Tr("Watch video"), mt::ThemeColors::accent,
                &RewardedVideoController::SimpleLockDialogYes);
  rvc->simpleLockDialogUI = m->GetGameObject();
  AddVideoHint(m, -42);
}

RewardedVideoController* BuildRewardsController(mt::GameObject* parent, mt::Vec2 overlayAt, mt::Vec2 overlaySize) {
  mt::GameObject* root = kit::Object("Rewards", parent);
  // The controller is added before the parts are built, because each of the helpers below stores
  // its overlays, labels or dialogs in the controller's fields.
  auto* rvc = root->AddComponent<RewardedVideoController>();
  AddLockOverlays(root, rvc, overlayAt, overlaySize);
  BuildSimpleLockDialog(root, rvc);
  AddShopLockDialog(root, rvc);
  AddRewardDialog(root, rvc);
  const SceneClips clips;
  rvc->successSound = clips.Get(screen_clips::kSuccess);
  rvc->denySound = clips.Get(screen_clips::kDeny);
  return rvc;
}

mt::Label* BuildBalancePill(mt::GameObject* parent, const std::string& name, mt::Vec2 at, int depth) {
  mt::GameObject* pill = kit::Object(name, parent, at);
  kit::AddSprite(pill, "rounded_rect", 230, 64, mt::ThemeColors::panel, depth);
  // Shifting the row by -20 fits coin and number into the 230 wide pill, whose edges are at -115
  // and 115: at font size 30 the coin begins at -87 and the number's box ends at 109.
  return CoinAmount(pill, "Value", {-20, 0}, "0", 30, depth + 1);
}

TimeBasedItem* BuildTimedGift(mt::GameObject* parent, const std::string& name, mt::Vec2 at, TypeOfReward type,
                              int itemIndex, float interval, const std::string& caption) {
  const int d = kTopBarDepth;
  // The icon button is at d + 2, above the ring at d + 1 and the glow at d, so both appear as rims
  // around it: 78 for the button, 92 for the ring, 150 for the glow.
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
  // Radial filling lets fillAmount draw the ring as a growing arc. It starts full, in line with
  // the gift being available from the start.
  ring->fillMethod = mt::FillMethod::Radial360;
  ring->fillAmount = 1;
  item->timeIndicator = ring;

  mt::Label* captionLabel =
      kit::AddLabel(kit::Object("Caption", button, {0, -58}), caption, 18, mt::ThemeColors::muted, d + 1, 96, 24);
  mt::Label* timer =
      kit::AddLabel(kit::Object("Timer", button, {0, -80}), "", 20, mt::ThemeColors::text, d + 1, 120, 26);
  timer->bold = true;
  item->timerLabel = timer;
  mt::Ref<TimeBasedItem> ref(item);
  button->GetComponent<mt::Button>()->onClick += mt::Callback::Named(item, "ShowUserDialog", [ref] {
    if (ref) ref->ShowUserDialog();
  });
  // A press before the gift is ready opens nothing; the caption says why for a moment.
  auto* note = button->AddComponent<RefusalNote>();
  note->label = captionLabel;
  // The same text the caption label was built with, because RefusalNote writes this copy back when
  // its time is up.
  note->normal = caption;
  note->refused = mt::Tr("Not yet");
  mt::Ref<RefusalNote> noteRef(note);
  // A second listener on the same click, beside ShowUserDialog. It tests `available` itself, so a
  // press on a ready gift leaves the caption alone.
  button->GetComponent<mt::Button>()->onClick += mt::Callback::Named(note, "NotReady", [ref, noteRef] {
    if (ref && noteRef && !ref->available) noteRef->Show();
  });
  return item;
}

mt::Color CoverColor() { return kCover; }

// Builds the window and the purchase dialog as siblings under one root, the dialog at its own
// depth, and stores both in the controller. Their callbacks hold a Ref, so a click after the
// controller is gone does nothing.
ShopController* BuildShop(mt::GameObject* parent, mt::GameObject* lockUI) {
  mt::GameObject* root = kit::Object("Shop", parent);
  auto* shop = root->AddComponent<ShopController>();
  mt::Ref<ShopController> ref(shop);
  shop->lockUI = lockUI;

  kit::Modal* window = kit::MakeModal(root, "Window", mt::Tr("Shop"), 1000, 580, kShopDepth, [ref] {
    if (ref) ref->CloseShop();
  });
  shop->shopUI = window->GetGameObject();
  mt::GameObject* panel = window->panel.Get();
  panel->transform.localPosition.y = 40;  // clear of the banner strip at the bottom
  mt::GameObject* pill = kit::Object("BalanceBox", panel, {-360, 240});
  shop->currencyLabel = BuildBalancePill(pill, "Balance", {0, 0}, kShopDepth + 2);
  // An empty container that AddShopEntry finds by the path "Panel/Entries"; renaming it or moving
  // it out of the panel breaks the adding of entries.
  kit::Object("Entries", panel);

  const std::string plain = mt::Tr("Buy this?");
  kit::Modal* m = kit::MakeModal(root, "Dialog", plain, 640, 320, kDialogDepth, [ref] {
    if (ref) ref->CloseDialog();
  });
  shop->buyPriceLabel = CoinAmount(m->panel.Get(), "Price", {0, 20}, "", 40, m->ContentDepth());
  kit::AddModalMessage(m, -38, 580);
  mt::GameObject* yes = kit::AddModalButton(
      m, "Yes", {-120, -100}, 200, 72, mt::Tr("Buy"), kBuy,
      [ref] {
        if (ref) ref->DialogYes();
      },
      true);
  // Does the same as the dialog's own close action. The two buttons are 200 wide and centred at
  // -120 and 120, which leaves a gap of 40 between them.
  kit::AddModalButton(m, "No", {120, -100}, 200, 72, mt::Tr("Not now"), mt::ThemeColors::background, [ref] {
    if (ref) ref->CloseDialog();
  });
  shop->dialogUI = m->GetGameObject();
  // Same contract as in the shop lock dialog, but the item and the balance come from the shop
  // controller.
  AddPurchaseLook(m, yes, plain, [ref]() -> std::optional<Offer> {
    ShopItem* item = ref ? ref->currentShopItem.Get() : nullptr;
    if (!item) return std::nullopt;
    return Offer{TitleOf(item), item->price, ref->currency};
  });

  const SceneClips clips;
  shop->successSound = clips.Get(screen_clips::kSuccess);
  shop->denySound = clips.Get(screen_clips::kDeny);
  return shop;
}

// `shop` has to come from BuildShop, since its window holds the container for the entries. `at` is
// relative to that container, and the caller has to space the 450 by 200 cards so that they do not
// overlap.
ShopItem* AddShopEntry(ShopController* shop, const ShopEntryPlan& plan, mt::Vec2 at) {
  mt::GameObject* entries = shop->shopUI->Find("Panel/Entries");
  const int d = kShopDepth + 2;
  mt::GameObject* o = kit::Object(plan.name, entries, at);
  kit::AddSprite(o, "rounded_rect", 450, 200, mt::ThemeColors::background, d);
  auto* item = o->AddComponent<ShopItem>();
  // The purchase dialog reads its question from this component through TitleOf, while the card
  // shows a separate label built from the same plan text.
  o->AddComponent<ItemTitle>()->text = plan.title;
  item->itemIndex = plan.itemIndex;
  item->price = plan.price;
  item->maxQuantity = plan.maxQuantity;
  item->unlockableItem = plan.unlocks;
  // An entry without an action gets no listener, so an empty function is never bound to the event.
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
  // Written once from the plan. Unlike the quantity label it is not handed to the item, so a later
  // change of maxQuantity would not show here.
  kit::AddLabel(kit::Object("Of", o, {78, -60}), "/ " + std::to_string(plan.maxQuantity), 18, mt::ThemeColors::muted,
                d + 1, 60, 26);
  mt::Ref<ShopItem> ref(item);
  mt::GameObject* buy = kit::MakeButton("Buy", o, {160, -60}, 100, 56, mt::Tr("Buy"), kBuy, d + 1, [ref] {
    if (ref) ref->ShowDialog();
  });
  item->buyButton = buy->GetComponent<mt::Button>();

  mt::GameObject* sold = kit::Object("SoldOut", o);
  // Drawn at d + 3, above the card's labels and Buy button at d + 1, and set to accept events so
  // that presses on a sold-out card land on the cover.
  kit::AddSprite(sold, "rounded_rect", 450, 200, kDim, d + 3)->acceptsEvents = true;
  mt::Label* soldText =
      kit::AddLabel(kit::Object("Text", sold), mt::Tr("Sold out"), 34, mt::ThemeColors::gold, d + 4, 300, 50);
  soldText->bold = true;
  sold->SetActive(false);
  item->lockUI = sold;
  return item;
}

TelegramButton* BuildChannelButton(mt::GameObject* parent, mt::Vec2 at, const ChannelLinks& links) {
  // Checked before any object is created, so unusable links leave nothing behind in the scene.
  // Callers have to expect a null result.
  if (!links.Usable()) return nullptr;
  const int d = kTopBarDepth;
  // The button's own caption is empty because the two labels below, at y 18 and -22, take its
  // place and are filled through the TelegramButton.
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
  // The event passes its int32_t amount straight to GiveCustomReward. Both components sit on the
  // same object, so the receiver is there as long as the button is.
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
  // Lock and caption scale with the height: for a placeholder 120 high the lock is 48 square at y
  // 20 and the caption sits at y -30. The lock ignores the width, so a very narrow placeholder
  // could be narrower than its icon.
  kit::AddSprite(kit::Object("Lock", o, {0, size.y / 6}), "icon_lock", static_cast<int>(size.y * 0.4f),
                 static_cast<int>(size.y * 0.4f), mt::ThemeColors::gold, depth + 1);
  kit::AddLabel(kit::Object("Caption", o, {0, -size.y / 4}), caption, 15, mt::ThemeColors::text, depth + 1,
                static_cast<int>(size.x) - 8, 36);
  return o;
}

}  // namespace rewards_ui

}  // namespace musictoy
