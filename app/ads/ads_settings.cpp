/*
 * Fills the account values from environment variables and leaves the simulation values at their
 * defaults.
 */
#include "app/ads/ads_settings.h"

#include <cstdlib>

namespace musictoy {

namespace {

// getenv returns null for an unset variable, which std::string must not be built from.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

AdsSettings AdsSettings::FromEnvironment() {
  AdsSettings s;
  s.sdkKey = Env("MUSICTOY_MAX_SDK_KEY");
  s.bannerId = Env("MUSICTOY_AD_BANNER_ID");
  s.interstitialId = Env("MUSICTOY_AD_INTERSTITIAL_ID");
  s.rewardedId = Env("MUSICTOY_AD_REWARDED_ID");
  return s;
}

}  // namespace musictoy
