/*
 * Frames a run of the app with a reset of the class-wide values at each end, and ties the advert
 * service to the shared stop order.
 */
#include "app/services/app_services.h"

#include <utility>

#include "app/ads/mediation_sdk.h"
#include "engine/core/class_state.h"

namespace musictoy {

AppServices::AppServices() { mt::ClassState::ResetAll(); }

AppServices::~AppServices() {
  StopAll();  // the advert service's stop uses this object's members
  mt::ClassState::ResetAll();
}

SimulatedMediationSdk& AppServices::StartAds(SimulatedNetworkSettings settings) {
  ads_ = std::make_unique<SimulatedMediationSdk>(std::move(settings));
  MediationSdk::SetCurrent(ads_.get());
  // The current pointer is cleared before the object is freed, so it never dangles.
  StopLater([this] {
    MediationSdk::SetCurrent(nullptr);
    ads_.reset();
  });
  return *ads_;
}

}  // namespace musictoy
