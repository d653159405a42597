#pragma once
// Draws what the simulated mediation service has on screen, above everything else: a banner strip
// at the bottom centre, a full-screen interstitial with a close button, and a rewarded video with
// a countdown, a skip button (which forfeits the reward) and, once the reward is granted, a close
// button. The widgets are built as children of this component's object when it wakes.
// One view draws the service for the whole run (CreateKept); the screens build none of their own.
#include "app/ads/simulated_mediation_sdk.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace mt {
class GameObject;
class Label;
class Sprite;
}  // namespace mt

namespace musictoy {

class SimulatedAdsView : public mt::Behaviour, public AdScreenPresenter {
 public:
  // The service to draw; MediationSdk::Current() when left empty (if that is a simulated one).
  SimulatedMediationSdk* sdk = nullptr;
  // Depth of the lowest advert widget; the others stack just above it.
  int depth = 30000;

  // The view of the run: a root object "AdsView" that survives scene changes and draws `sdk`.
  static SimulatedAdsView* CreateKept(SimulatedMediationSdk& sdk);

  const char* ClassName() const override { return "SimulatedAdsView"; }
  void Present(const SimulatedAdScreen& screen) override;

  mt::GameObject* banner() const { return banner_; }
  mt::GameObject* interstitial() const { return interstitial_; }
  mt::GameObject* rewarded() const { return rewarded_; }
  mt::GameObject* interstitialClose() const { return interstitialClose_; }
  mt::GameObject* rewardedClose() const { return rewardedClose_; }
  mt::GameObject* rewardedSkip() const { return rewardedSkip_; }
  mt::Label* countdown() const { return countdown_; }
  mt::Sprite* progress() const { return progress_; }
  mt::Sprite* bannerBackground() const { return bannerBackground_; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  void Build();
  // The parts Build makes, in order: the banner, the two full-screen adverts, the Escape key.
  void BuildBanner(mt::GameObject* root);
  void BuildInterstitial(mt::GameObject* root);
  void BuildRewarded(mt::GameObject* root);
  void AddBackKey(mt::GameObject* root);
  SimulatedMediationSdk* Sdk() const;

  mt::GameObject* banner_ = nullptr;
  mt::GameObject* interstitial_ = nullptr;
  mt::GameObject* rewarded_ = nullptr;
  mt::GameObject* interstitialClose_ = nullptr;
  mt::GameObject* rewardedClose_ = nullptr;
  mt::GameObject* rewardedSkip_ = nullptr;
  mt::Label* countdown_ = nullptr;
  mt::Sprite* progress_ = nullptr;
  mt::Sprite* bannerBackground_ = nullptr;
  mt::Ref<SimulatedMediationSdk> bound_;  // may be torn down before this view
};

}  // namespace musictoy
