/*
 * Starts and ends a run's advert service, and resets the class-wide advert and reward state at
 * both ends. StartAds registers its own teardown, which the destructor's StopAll runs while ads_
 * still exists.
 */
#include "app/services/app_services.h"

#include <utility>

#include "app/ads/ads_manager.h"
#include "app/ads/mediation_sdk.h"
#include "app/rewards/rewarded_video_controller.h"
#include "app/rewards/shop.h"

namespace musictoy {

AppServices::AppServices() { ResetClassState(); }

AppServices::~AppServices() {
  StopAll();  // the advert service's stop uses this object's members
  ResetClassState();
}

void AppServices::ResetClassState() {
  AdsManager::ResetClassState();
  RewardedVideoController::ResetClassState();
  ShopController::ResetClassState();
}

SimulatedMediationSdk& AppServices::StartAds(SimulatedNetworkSettings settings) {
  ads_ = std::make_unique<SimulatedMediationSdk>(std::move(settings));
  MediationSdk::SetCurrent(ads_.get());
  StopLater([this] {
    // Cleared first, so the current pointer does not outlive the service it names.
    MediationSdk::SetCurrent(nullptr);
    ads_.reset();
  });
  return *ads_;
}

}  // namespace musictoy
