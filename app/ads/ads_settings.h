#pragma once
// The advert account values and the simulated network's behaviour for this run. The key and the
// ad unit identifiers belong to the publisher's account: they come from the command line or the
// environment, never from the source, and are never written to the log. main.cpp reads them once
// and hands them down with the scene registration to the services each screen builds.
#include <string>

namespace musictoy {

struct AdsSettings {
  std::string sdkKey;
  std::string bannerId;
  std::string interstitialId;
  std::string rewardedId;
  float fillRate = 1;                // share of loads that succeed, 0..1
  float loadSeconds = 1;             // real seconds a load takes
  std::string errorCode = "NoFill";  // reported by a load that fails

  // MUSICTOY_MAX_SDK_KEY, MUSICTOY_AD_BANNER_ID, MUSICTOY_AD_INTERSTITIAL_ID,
  // MUSICTOY_AD_REWARDED_ID; unset variables leave the field empty.
  static AdsSettings FromEnvironment();
};

}  // namespace musictoy
