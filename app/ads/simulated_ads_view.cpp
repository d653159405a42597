/*
 * Draws the simulated service's adverts as ordinary scene objects. Awake builds the banner, the
 * interstitial and the rewarded video once, then registers the view as the service's presenter;
 * after that Present shows, hides and updates them from a SimulatedAdScreen. Buttons and the back
 * key change nothing here themselves: they call the service. The banner uses depths from depth to
 * depth + 2 and full-screen adverts those from depth + 10, so an advert covers the banner.
 */
#include "app/ads/simulated_ads_view.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/platform/translation.h"
#include "engine/render/theme.h"
#include "engine/ui/back_key.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace musictoy {

namespace {

constexpr float kCanvasW = static_cast<float>(mt::Canvas::width);
constexpr float kCanvasH = static_cast<float>(mt::Canvas::height);
constexpr int kBannerW = 728;
constexpr int kBannerH = 90;

using mt::AddSprite;

// The box is twice the font size high, so size 28 gets 56. The label is returned so that callers
// can recolour it or keep it for later updates.
mt::Label* AddLabel(mt::GameObject* parent, const std::string& name, const std::string& text, mt::Vec3 position,
                    int fontSize, int depth, int width = 600) {
  mt::GameObject* o = mt::GameObject::Create(name, parent);
  o->transform.localPosition = position;
  auto* l = o->AddComponent<mt::Label>();
  l->text = text;
  l->fontSize = fontSize;
  l->color = mt::ThemeColors::text;
  l->depth = depth;
  l->SetDimensions(width, fontSize * 2);
  return l;
}

// A button: a picture that takes clicks and runs `onClick`.
mt::GameObject* AddButton(mt::GameObject* parent, const std::string& name, const std::string& picture,
                          mt::Vec3 position, int w, int h, mt::Color color, int depth, mt::Callback onClick) {
  mt::GameObject* o = mt::GameObject::Create(name, parent);
  o->transform.localPosition = position;
  AddSprite(o, picture, w, h, color, depth);
  auto* b = o->AddComponent<mt::Button>();
  b->onClick += std::move(onClick);
  return o;
}

}  // namespace

// An explicitly set service wins; otherwise the current one is used if it is a simulated one. For
// another kind of service, or none, the cast gives null, which callers must check.
SimulatedMediationSdk* SimulatedAdsView::Sdk() const {
  return sdk ? sdk : dynamic_cast<SimulatedMediationSdk*>(MediationSdk::Current());
}

void SimulatedAdsView::Awake() {
  // Build comes first because Present writes to the objects it creates.
  Build();
  bound_ = Sdk();
  if (bound_) {
    bound_->SetPresenter(this);
  } else {
    // No service will drive this view, so it is put into the default state by hand.
    Present(SimulatedAdScreen{});
  }
}

// Waking is held back until EndBuild. Otherwise Awake would run inside AddComponent, before sdk is
// set, and bind to whatever service is current. The view survives scene changes.
SimulatedAdsView* SimulatedAdsView::CreateKept(SimulatedMediationSdk& service) {
  mt::Engine* engine = mt::Engine::Current();
  engine->BeginBuild();  // it wakes with its service set
  mt::GameObject* root = mt::GameObject::Create("AdsView", nullptr);
  mt::GameObject::DontDestroyOnLoad(root);
  auto* view = root->AddComponent<SimulatedAdsView>();
  view->sdk = &service;
  engine->EndBuild();
  return view;
}

void SimulatedAdsView::OnDestroy() {
  // Another view may have taken over meanwhile; it keeps drawing.
  if (bound_ && bound_->presenter() == this) bound_->SetPresenter(nullptr);
  bound_.Reset();
}

void SimulatedAdsView::Build() {
  mt::Engine* engine = mt::Engine::Current();
  // Children wake together once all of them have their fields.
  engine->BeginBuild();
  mt::GameObject* root = GetGameObject();
  BuildBanner(root);
  BuildInterstitial(root);
  BuildRewarded(root);
  AddBackKey(root);
  engine->EndBuild();
}

// Banner strip, bottom centre. It takes touches so that a tap on it does not reach the scene.
void SimulatedAdsView::BuildBanner(mt::GameObject* root) {
  banner_ = mt::GameObject::Create("AdBanner", root);
  // Half the height, 90 / 2 = 45, puts the strip's lower edge on the bottom of the canvas.
  banner_->transform.localPosition = {kCanvasW / 2, kBannerH / 2.0f, 0};
  mt::GameObject* strip = mt::GameObject::Create("Background", banner_);
  // Spans the full canvas width behind the narrower strip, clear until Present applies the
  // service's colour.
  bannerBackground_ = AddSprite(strip, "white", mt::Canvas::width, kBannerH, mt::Color::Clear(), depth);
  AddSprite(banner_, "rounded_rect", kBannerW, kBannerH, mt::Color(0.95f, 0.95f, 0.97f, 1), depth + 1)->acceptsEvents =
      true;
  AddLabel(banner_, "Text", mt::Tr("Advert  \xC2\xB7  simulated banner"), {0, 0, 0}, 28, depth + 2, kBannerW - 40)
      ->color = mt::ThemeColors::panel;
}

// Interstitial: covers the screen and swallows every touch except its close button.
void SimulatedAdsView::BuildInterstitial(mt::GameObject* root) {
  const mt::Vec3 centre{kCanvasW / 2, kCanvasH / 2, 0};
  interstitial_ = mt::GameObject::Create("AdInterstitial", root);
  interstitial_->transform.localPosition = centre;
  AddSprite(interstitial_, "white", mt::Canvas::width, mt::Canvas::height, mt::Color(0.16f, 0.18f, 0.3f, 1), depth + 10)
      ->acceptsEvents = true;
  AddLabel(interstitial_, "Title", mt::Tr("Advert"), {0, 60, 0}, 72, depth + 11);
  AddLabel(interstitial_, "Subtitle", mt::Tr("A simulated interstitial"), {0, -30, 0}, 32, depth + 11)->color =
      mt::ThemeColors::muted;
  // Positions are relative to the centre, so this is 50 in from the right and top edges. With a 64
  // wide button, 50 - 32 = 18 remain free on both sides.
  interstitialClose_ =
      AddButton(interstitial_, "Close", "icon_close", {kCanvasW / 2 - 50, kCanvasH / 2 - 50, 0}, 64, 64,
                mt::ThemeColors::text, depth + 12, mt::Callback::Named(this, "CloseInterstitial", [this] {
                  if (SimulatedMediationSdk* s = Sdk()) s->CloseInterstitial();
                }));
}

// Rewarded video: a tap on the video is the advert's click.
void SimulatedAdsView::BuildRewarded(mt::GameObject* root) {
  const mt::Vec3 centre{kCanvasW / 2, kCanvasH / 2, 0};
  rewarded_ = mt::GameObject::Create("AdRewarded", root);
  rewarded_->transform.localPosition = centre;
  AddSprite(rewarded_, "white", mt::Canvas::width, mt::Canvas::height, mt::Color(0.28f, 0.14f, 0.27f, 1), depth + 10);
  // The button sits on the full-screen object itself, so its picture is the click area; close and
  // skip lie at higher depths.
  rewarded_->AddComponent<mt::Button>()->onClick += mt::Callback::Named(this, "ClickRewarded", [this] {
    if (SimulatedMediationSdk* s = Sdk()) s->ClickRewarded();
  });
  AddLabel(rewarded_, "Title", mt::Tr("Rewarded video"), {0, 80, 0}, 64, depth + 11);
  // Empty until Present writes the remaining seconds or the granted message.
  countdown_ = AddLabel(rewarded_, "Countdown", "", {0, -10, 0}, 36, depth + 11);
  mt::GameObject* track = mt::GameObject::Create("Track", rewarded_);
  track->transform.localPosition = {0, -80, 0};
  AddSprite(track, "white", 600, 12, mt::Color(1, 1, 1, 0.25f), depth + 11);
  mt::GameObject* bar = mt::GameObject::Create("Progress", rewarded_);
  bar->transform.localPosition = {0, -80, 0};
  // Same place and size as the track but one depth above it, so the unfilled part of the bar
  // reveals the track.
  progress_ = AddSprite(bar, "white", 600, 12, mt::ThemeColors::gold, depth + 12);
  progress_->fillMethod = mt::FillMethod::Horizontal;
  rewardedClose_ = AddButton(rewarded_, "Close", "icon_close", {kCanvasW / 2 - 50, kCanvasH / 2 - 50, 0}, 64, 64,
                             mt::ThemeColors::text, depth + 12, mt::Callback::Named(this, "CloseRewarded", [this] {
                               if (SimulatedMediationSdk* s = Sdk()) s->CloseRewarded();
                             }));
  // Skip and close make the same service call. Present decides which is visible, and the skip
  // button disappears once the reward is granted.
  rewardedSkip_ = AddButton(rewarded_, "Skip", "rounded_rect", {kCanvasW / 2 - 110, kCanvasH / 2 - 50, 0}, 180, 56,
                            mt::Color(0, 0, 0, 0.45f), depth + 12, mt::Callback::Named(this, "SkipRewarded", [this] {
                              if (SimulatedMediationSdk* s = Sdk()) s->CloseRewarded();
                            }));
  AddLabel(rewardedSkip_, "Text", mt::Tr("Skip (no reward)"), {0, 0, 0}, 22, depth + 13, 170);
}

// Escape does what the advert's visible close (or skip) button does; under a full-screen advert
// it reaches nothing else.
void SimulatedAdsView::AddBackKey(mt::GameObject* root) {
  // Returning true marks the key as handled, and false lets it pass on to the scene. The state is
  // read from the service at the moment of the key press, not from the objects on screen.
  mt::AddBackKeyTarget(root, depth + 10, [this] {
    SimulatedMediationSdk* s = Sdk();
    if (!s) return false;
    switch (s->Screen().fullscreen) {
      case SimulatedAdScreen::Fullscreen::Interstitial: s->CloseInterstitial(); return true;
      case SimulatedAdScreen::Fullscreen::Rewarded: s->CloseRewarded(); return true;
      case SimulatedAdScreen::Fullscreen::None: return false;
    }
    return false;
  });
}

void SimulatedAdsView::Present(const SimulatedAdScreen& screen) {
  // Build creates all the objects together, so a missing banner means that none can be updated
  // yet.
  if (!banner_) return;
  using Fullscreen = SimulatedAdScreen::Fullscreen;
  banner_->SetActive(screen.bannerVisible);
  bannerBackground_->color = screen.bannerBackground;
  interstitial_->SetActive(screen.fullscreen == Fullscreen::Interstitial);
  interstitialClose_->SetActive(screen.closeButtonVisible);
  const bool rewardedOn = screen.fullscreen == Fullscreen::Rewarded;
  rewarded_->SetActive(rewardedOn);
  // The remaining fields concern the rewarded video alone, and its children are refreshed when it
  // is next shown.
  if (!rewardedOn) return;
  rewardedClose_->SetActive(screen.closeButtonVisible);
  rewardedSkip_->SetActive(!screen.rewardGranted);
  if (screen.rewardGranted) {
    countdown_->text = mt::Tr("Reward granted");
    progress_->fillAmount = 1;
  } else {
    // Rounded up so that the countdown does not reach 0 early: 4.2 seconds left reads 5, and 0.3
    // reads 1.
    const int seconds = static_cast<int>(std::ceil(screen.rewardSecondsLeft));
    countdown_->text = mt::Tr("Reward in {0}", {std::to_string(seconds)});
    const float total = Sdk() ? Sdk()->settings.rewardSeconds : 0;
    // The elapsed share: with 10 seconds in total and 4 left, 1 - 4 / 10 fills 0.6 of the bar. A
    // total of 0, also used without a service, gives a full bar and avoids the division.
    progress_->fillAmount = total > 0 ? 1 - screen.rewardSecondsLeft / total : 1;
  }
}

}  // namespace musictoy
