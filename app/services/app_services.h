#pragma once
// The services of one run of the app: the engine's (mt::Services) and the advert service, started
// in one place and stopped in the reverse order of their starts. The app's class-wide values (the
// advert facade's, the reward controllers', each registered with mt::ClassState) are at program
// start when a context is made and emptied when it ends, so a test that makes a context of its own
// begins as a fresh run does.
// The context outlives every scene object: make it before the engine.
#include <memory>

#include "app/ads/simulated_mediation_sdk.h"
#include "engine/services/services.h"

namespace musictoy {

class AppServices : public mt::Services {
 public:
  AppServices();
  ~AppServices() override;

  // The run's advert service, the one the adapters talk to (MediationSdk::Current()).
  SimulatedMediationSdk& StartAds(SimulatedNetworkSettings settings);
  SimulatedMediationSdk* Ads() const { return ads_.get(); }

 private:
  std::unique_ptr<SimulatedMediationSdk> ads_;
};

}  // namespace musictoy
