/*
 * Calls from the app only record work: a load goes into pending_ with a due time, and an event
 * becomes a closure in queue_. Pump() moves both forward, first the reward countdown, then the
 * loads that have fallen due, then the closures, which is where event handlers run. Show and close
 * calls edit screen_ at once and pass it to the presenter through Changed(), so the picture
 * changes before the matching event arrives. Readiness and banners are kept per ad unit, while the
 * screen holds a single full-screen advert at a time.
 */
#include "app/ads/simulated_mediation_sdk.h"

#include <algorithm>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

namespace musictoy {

namespace {
// Frame times add up in binary fractions; an outcome due "exactly now" must not slip a frame.
constexpr double kTimeEpsilon = 1e-6;

// Takes the format as an int because the enumeration is private to the class. The case numbers
// follow its declaration order, so reordering Format would mislabel adverts.
const char* FormatName(int format) {
  switch (format) {
    case 0: return "BANNER";
    case 1: return "INTER";
    default: return "REWARDED";
  }
}
}  // namespace

// Takes only the fill rate, delay and error code from the stored settings; the other fields keep
// their defaults. A fill rate of 1.5 becomes 1 and a delay of -2 becomes 0.
SimulatedNetworkSettings SimulatedNetworkSettings::From(const AdsSettings& s) {
  SimulatedNetworkSettings n;
  n.fillRate = std::clamp(s.fillRate, 0.0f, 1.0f);
  n.loadSeconds = std::max(0.0f, s.loadSeconds);
  if (auto code = ParseMediationErrorCode(s.errorCode)) {
    n.errorCode = *code;
  } else {
    mt::Log::Warning("Unknown advert error code '" + s.errorCode + "', using Unspecified");
    n.errorCode = MediationErrorCode::Unspecified;
  }
  return n;
}

SimulatedMediationSdk::SimulatedMediationSdk(SimulatedNetworkSettings s) : settings(std::move(s)) {
  engine_ = mt::Engine::Current();
  // Without a current engine no hook is added, and nothing is delivered until someone calls
  // Pump(). The hook captures this, so the destructor has to take it out again.
  if (engine_) hookId_ = engine_->AddFrameHook(mt::FramePhase::Input, [this] { Pump(); });
}

SimulatedMediationSdk::~SimulatedMediationSdk() {
  // engine_ is a plain pointer that cannot tell whether the engine still exists, so it is used
  // only while it is still the current one.
  if (engine_ && mt::Engine::Current() == engine_) engine_->RemoveFrameHook(hookId_);
}

double SimulatedMediationSdk::Now() { return mt::Time::RealtimeSinceStartup(); }

void SimulatedMediationSdk::SetSdkKey(const std::string& sdkKey) { sdkKey_ = sdkKey; }

void SimulatedMediationSdk::InitializeSdk() {
  initialized_ = true;
  // IsInitialized() is true as soon as this call returns, but the event waits for a pump, so
  // handlers added right after the call still receive it.
  queue_.push_back([this] {
    MediationSdkConfiguration config;
    config.isSuccessfullyInitialized = true;
    config.countryCode = "ZZ";
    OnSdkInitializedEvent.Run(config);
  });
}

MediationAdInfo SimulatedMediationSdk::Info(Format format, const std::string& adUnitId) const {
  MediationAdInfo info;
  info.adUnitIdentifier = adUnitId;
  info.adFormat = FormatName(static_cast<int>(format));
  info.networkName = "Simulated";
  return info;
}

// --- loads ---

void SimulatedMediationSdk::RequestLoad(Format format, const std::string& adUnitId) {
  // Counted before the duplicate check, so LoadRequests() includes calls that found a load already
  // pending.
  ++loadRequests_[adUnitId];
  // One load at a time per ad unit, as the real services do.
  for (const PendingLoad& p : pending_)
    if (p.format == format && p.adUnitId == adUnitId) return;
  // The due time is fixed here: a request at 10 s with a delay of 1 s settles at 11 s, even if
  // loadSeconds changes meanwhile.
  pending_.push_back({format, adUnitId, Now() + settings.loadSeconds});
}

// Updates the loaded or ready state before queuing the event, so a handler that asks about
// readiness sees the new state. With a fill rate of 0.3, a draw of 0.2 fills and one of 0.5 fails.
void SimulatedMediationSdk::SettleLoad(const PendingLoad& load) {
  const float fill = settings.fillRate;
  // Only a fill rate strictly between 0 and 1 needs a draw; the others leave the generator alone.
  const bool filled = fill >= 1 || (fill > 0 && mt::Random::Value() < fill);
  const std::string id = load.adUnitId;
  const MediationAdInfo info = Info(load.format, id);
  if (filled) {
    switch (load.format) {
      case Format::Banner:
        banners_[id].loaded = true;
        RefreshBanner();
        queue_.push_back([this, id, info] { Banner.OnAdLoadedEvent.Run(id, info); });
        break;
      case Format::Interstitial:
        readyInterstitials_[id] = true;
        queue_.push_back([this, id, info] { Interstitial.OnAdLoadedEvent.Run(id, info); });
        break;
      case Format::Rewarded:
        readyRewarded_[id] = true;
        queue_.push_back([this, id, info] { Rewarded.OnAdLoadedEvent.Run(id, info); });
        break;
    }
    return;
  }
  // A failure leaves the ready flags alone, so an advert loaded earlier under the same id can
  // still be shown.
  MediationErrorInfo error{settings.errorCode,
                           std::string("Simulated load failure: ") + MediationErrorCodeName(settings.errorCode)};
  switch (load.format) {
    case Format::Banner: queue_.push_back([this, id, error] { Banner.OnAdLoadFailedEvent.Run(id, error); }); break;
    case Format::Interstitial:
      queue_.push_back([this, id, error] { Interstitial.OnAdLoadFailedEvent.Run(id, error); });
      break;
    case Format::Rewarded: queue_.push_back([this, id, error] { Rewarded.OnAdLoadFailedEvent.Run(id, error); }); break;
  }
}

bool SimulatedMediationSdk::IsReady(Format format, const std::string& adUnitId) const {
  // Banners are not covered here, since they keep their own loaded flag in banners_.
  const auto& ready = format == Format::Interstitial ? readyInterstitials_ : readyRewarded_;
  auto it = ready.find(adUnitId);
  return it != ready.end() && it->second;
}

int SimulatedMediationSdk::LoadRequests(const std::string& adUnitId) const {
  auto it = loadRequests_.find(adUnitId);
  return it == loadRequests_.end() ? 0 : it->second;
}

int SimulatedMediationSdk::ShowRequests(const std::string& adUnitId) const {
  auto it = showRequests_.find(adUnitId);
  return it == showRequests_.end() ? 0 : it->second;
}

// --- banner ---

void SimulatedMediationSdk::CreateBanner(const std::string& adUnitId, BannerPosition position) {
  // An existing entry is kept, so a repeated call changes the position and requests a load without
  // losing the visible flag or the colour.
  BannerState& b = banners_[adUnitId];
  b.position = position;
  RequestLoad(Format::Banner, adUnitId);
}

void SimulatedMediationSdk::SetBannerBackgroundColor(const std::string& adUnitId, mt::Color color) {
  banners_[adUnitId].background = color;
  RefreshBanner();
}

void SimulatedMediationSdk::ShowBanner(const std::string& adUnitId) {
  // Works before the load has finished: the wish is stored, and the banner appears when
  // SettleLoad() marks it loaded.
  banners_[adUnitId].visible = true;
  RefreshBanner();
}

void SimulatedMediationSdk::HideBanner(const std::string& adUnitId) {
  banners_[adUnitId].visible = false;
  RefreshBanner();
}

bool SimulatedMediationSdk::BannerRequestedVisible(const std::string& adUnitId) const {
  auto it = banners_.find(adUnitId);
  return it != banners_.end() && it->second.visible;
}

// Works out the banner part of the screen from banners_. The map is walked in id order, so if "a"
// and "b" are both loaded and visible, "a" is drawn. Starting from a copy of screen_ preserves the
// full-screen fields, and the comparison spares the presenter a call when nothing differs.
void SimulatedMediationSdk::RefreshBanner() {
  SimulatedAdScreen next = screen_;
  next.bannerVisible = false;
  for (const auto& [id, b] : banners_) {
    if (b.loaded && b.visible) {
      next.bannerVisible = true;
      next.bannerPosition = b.position;
      next.bannerBackground = b.background;
      break;
    }
  }
  if (!(next == screen_)) {
    screen_ = next;
    Changed();
  }
}

// --- full-screen formats ---

bool SimulatedMediationSdk::BeginShow(Format format, const std::string& adUnitId) {
  ++showRequests_[adUnitId];
  std::optional<MediationErrorCode> failure;
  // The order of the tests picks the code reported: an unloaded advert requested while a video is
  // up gives FullscreenAdAlreadyShowing. It also means a busy screen does not use up a ready
  // advert.
  if (screen_.fullscreen != SimulatedAdScreen::Fullscreen::None)
    failure = MediationErrorCode::FullscreenAdAlreadyShowing;
  else if (!IsReady(format, adUnitId))
    failure = MediationErrorCode::FullscreenAdNotReady;
  else if (settings.displayError)
    failure = settings.displayError;
  // A ready advert that was tried is spent, whether or not it made it onto the screen.
  if (failure != MediationErrorCode::FullscreenAdAlreadyShowing && failure != MediationErrorCode::FullscreenAdNotReady)
    (format == Format::Interstitial ? readyInterstitials_ : readyRewarded_)[adUnitId] = false;
  // Success has only counted the request and spent the advert; the caller must still fill in
  // screen_.
  if (!failure) return true;
  MediationErrorInfo error{*failure, std::string("Simulated display failure: ") + MediationErrorCodeName(*failure)};
  MediationAdInfo info = Info(format, adUnitId);
  if (format == Format::Interstitial)
    queue_.push_back([this, adUnitId, error, info] { Interstitial.OnAdDisplayFailedEvent.Run(adUnitId, error, info); });
  else
    queue_.push_back([this, adUnitId, error, info] { Rewarded.OnAdDisplayFailedEvent.Run(adUnitId, error, info); });
  return false;
}

void SimulatedMediationSdk::LoadInterstitial(const std::string& adUnitId) {
  RequestLoad(Format::Interstitial, adUnitId);
}

bool SimulatedMediationSdk::IsInterstitialReady(const std::string& adUnitId) const {
  return IsReady(Format::Interstitial, adUnitId);
}

void SimulatedMediationSdk::ShowInterstitial(const std::string& adUnitId, const std::string&, const std::string&) {
  if (!BeginShow(Format::Interstitial, adUnitId)) return;
  fullscreenAdUnitId_ = adUnitId;
  screen_.fullscreen = SimulatedAdScreen::Fullscreen::Interstitial;
  // An interstitial has no countdown, so it can be closed from the start.
  screen_.closeButtonVisible = true;
  screen_.rewardGranted = false;
  screen_.rewardSecondsLeft = 0;
  Changed();
}

void SimulatedMediationSdk::CloseInterstitial() {
  if (screen_.fullscreen != SimulatedAdScreen::Fullscreen::Interstitial) return;
  // The closure gets its own copy of the id, because another show may overwrite
  // fullscreenAdUnitId_ before the event is delivered.
  const std::string id = fullscreenAdUnitId_;
  const MediationAdInfo info = Info(Format::Interstitial, id);
  screen_.fullscreen = SimulatedAdScreen::Fullscreen::None;
  screen_.closeButtonVisible = false;
  queue_.push_back([this, id, info] { Interstitial.OnAdHiddenEvent.Run(id, info); });
  Changed();
}

void SimulatedMediationSdk::LoadRewardedAd(const std::string& adUnitId) { RequestLoad(Format::Rewarded, adUnitId); }

bool SimulatedMediationSdk::IsRewardedAdReady(const std::string& adUnitId) const {
  return IsReady(Format::Rewarded, adUnitId);
}

void SimulatedMediationSdk::ShowRewardedAd(const std::string& adUnitId, const std::string&, const std::string&) {
  if (!BeginShow(Format::Rewarded, adUnitId)) return;
  fullscreenAdUnitId_ = adUnitId;
  screen_.fullscreen = SimulatedAdScreen::Fullscreen::Rewarded;
  screen_.closeButtonVisible = false;
  screen_.rewardGranted = false;
  screen_.rewardSecondsLeft = settings.rewardSeconds;
  // Shown at 20 s with rewardSeconds at 5, the video earns its reward at 25 s; later changes to
  // the setting do not move that.
  rewardEndsAt_ = Now() + settings.rewardSeconds;
  const MediationAdInfo info = Info(Format::Rewarded, adUnitId);
  queue_.push_back([this, adUnitId, info] { Rewarded.OnAdDisplayedEvent.Run(adUnitId, info); });
  Changed();
}

void SimulatedMediationSdk::ClickRewarded() {
  if (screen_.fullscreen != SimulatedAdScreen::Fullscreen::Rewarded) return;
  const std::string id = fullscreenAdUnitId_;
  const MediationAdInfo info = Info(Format::Rewarded, id);
  queue_.push_back([this, id, info] { Rewarded.OnAdClickedEvent.Run(id, info); });
}

// Relies on Pump() to call Changed() afterwards. Setting rewardGranted also stops the countdown
// branch there, so the reward is granted once per showing.
void SimulatedMediationSdk::GrantReward() {
  screen_.rewardGranted = true;
  screen_.rewardSecondsLeft = 0;
  screen_.closeButtonVisible = true;
  if (!settings.rewardAfterHidden) {
    const std::string id = fullscreenAdUnitId_;
    const MediationAdInfo info = Info(Format::Rewarded, id);
    queue_.push_back([this, id, info] { Rewarded.OnAdReceivedRewardEvent.Run(id, MediationReward{"coins", 1}, info); });
  }
}

void SimulatedMediationSdk::CloseRewarded() {
  if (screen_.fullscreen != SimulatedAdScreen::Fullscreen::Rewarded) return;
  const std::string id = fullscreenAdUnitId_;
  const MediationAdInfo info = Info(Format::Rewarded, id);
  // Must be read before the fields are cleared below. Closing 3 s into a 5 s video finds
  // rewardGranted false, so no reward is queued.
  const bool lateReward = screen_.rewardGranted && settings.rewardAfterHidden;
  // Queue order is delivery order, so a late reward reaches its handlers after the hidden event.
  queue_.push_back([this, id, info] { Rewarded.OnAdHiddenEvent.Run(id, info); });
  if (lateReward)
    queue_.push_back([this, id, info] { Rewarded.OnAdReceivedRewardEvent.Run(id, MediationReward{"coins", 1}, info); });
  screen_.fullscreen = SimulatedAdScreen::Fullscreen::None;
  screen_.closeButtonVisible = false;
  screen_.rewardGranted = false;
  screen_.rewardSecondsLeft = 0;
  Changed();
}

// --- delivery ---

void SimulatedMediationSdk::SetPresenter(AdScreenPresenter* presenter) {
  presenter_ = presenter;
  // A new presenter gets the current screen straight away instead of waiting for the next change.
  if (presenter_) presenter_->Present(screen_);
}

void SimulatedMediationSdk::Changed() {
  if (presenter_) presenter_->Present(screen_);
}

void SimulatedMediationSdk::Pump() {
  const double now = Now();
  if (screen_.fullscreen == SimulatedAdScreen::Fullscreen::Rewarded && !screen_.rewardGranted) {
    if (now + kTimeEpsilon >= rewardEndsAt_) {
      GrantReward();
    } else {
      // With the end at 25 s and the clock at 23.5 s, this shows 1.5 s left.
      screen_.rewardSecondsLeft = static_cast<float>(rewardEndsAt_ - now);
    }
    Changed();
  }

  // Outcomes in the order they fall due. Settling runs no handler, so nothing adds loads meanwhile.
  std::vector<PendingLoad> due;
  std::erase_if(pending_, [&](const PendingLoad& p) {
    if (now + kTimeEpsilon < p.due) return false;
    due.push_back(p);
    return true;
  });
  // A changed delay can put a later request first: one due at 12 s may precede one due at 11 s in
  // the list. Ties keep request order, which also keeps the random draws in a repeatable order.
  std::stable_sort(due.begin(), due.end(), [](const PendingLoad& a, const PendingLoad& b) { return a.due < b.due; });
  for (const PendingLoad& p : due) SettleLoad(p);

  // Notifications queued by handlers wait for the next pump, so each pass is bounded.
  std::vector<std::function<void()>> batch;
  // Swapping leaves queue_ empty, so handlers can add to it without disturbing the loop over
  // batch.
  batch.swap(queue_);
  for (auto& notify : batch) notify();
}

}  // namespace musictoy
