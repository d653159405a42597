/*
 * Checks how advert settings are read from environment variables, how error codes turn into names
 * and back, and how the settings become those of the simulated network. The reading tests share a
 * fixture that clears the four variables around each test. The others fill an AdsSettings by hand
 * or use the code names directly.
 */
#include "app/ads/ads_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ads/mediation_sdk.h"
#include "app/ads/simulated_mediation_sdk.h"
#include "engine/core/log.h"

namespace musictoy {

namespace {

class SettingsEnv : public ::testing::Test {
 protected:
  static constexpr const char* kVars[] = {"MUSICTOY_MAX_SDK_KEY", "MUSICTOY_AD_BANNER_ID",
                                          "MUSICTOY_AD_INTERSTITIAL_ID", "MUSICTOY_AD_REWARDED_ID"};
  void SetUp() override {
    // A variable already set in the shell that runs the tests would otherwise break the test of
    // the defaults.
    for (const char* v : kVars) unsetenv(v);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so values left here would reach later tests in
    // the same program.
    for (const char* v : kVars) unsetenv(v);
  }
};

TEST_F(SettingsEnv, ReadsTheFourAccountValues) {
  setenv("MUSICTOY_MAX_SDK_KEY", "key", 1);
  setenv("MUSICTOY_AD_BANNER_ID", "banner", 1);
  setenv("MUSICTOY_AD_INTERSTITIAL_ID", "inter", 1);
  setenv("MUSICTOY_AD_REWARDED_ID", "rewarded", 1);
  AdsSettings s = AdsSettings::FromEnvironment();
  EXPECT_EQ(s.sdkKey, "key");
  EXPECT_EQ(s.bannerId, "banner");
  EXPECT_EQ(s.interstitialId, "inter");
  EXPECT_EQ(s.rewardedId, "rewarded");
}

TEST_F(SettingsEnv, UnsetVariablesLeaveEmptyValuesAndDefaults) {
  AdsSettings s = AdsSettings::FromEnvironment();
  EXPECT_TRUE(s.sdkKey.empty());
  EXPECT_TRUE(s.bannerId.empty());
  EXPECT_TRUE(s.interstitialId.empty());
  EXPECT_TRUE(s.rewardedId.empty());
  EXPECT_EQ(s.fillRate, 1.0f);
  EXPECT_EQ(s.loadSeconds, 1.0f);
  EXPECT_EQ(s.errorCode, "NoFill");
}

TEST(ErrorCodes, NamesReadBack) {
  for (auto code : {MediationErrorCode::Unspecified, MediationErrorCode::NoFill, MediationErrorCode::AdLoadFailed,
                    MediationErrorCode::AdDisplayFailed, MediationErrorCode::NetworkError, MediationErrorCode::Timeout,
                    MediationErrorCode::NoNetwork, MediationErrorCode::FullscreenAdAlreadyShowing,
                    MediationErrorCode::FullscreenAdNotReady})
    EXPECT_EQ(ParseMediationErrorCode(MediationErrorCodeName(code)), code) << MediationErrorCodeName(code);
  EXPECT_STREQ(MediationErrorCodeName(MediationErrorCode::NoFill), "NoFill");
  EXPECT_STREQ(MediationErrorCodeName(MediationErrorCode::Timeout), "Timeout");
  // Names must match in case too; an unknown one gives no value, leaving the choice of a fallback
  // to the caller.
  EXPECT_EQ(ParseMediationErrorCode("nofill"), std::nullopt);
}

TEST(NetworkSettings, TakesTheRunSettings) {
  AdsSettings s;
  s.fillRate = 1.5f;
  s.loadSeconds = 2.5f;
  s.errorCode = "NetworkError";
  SimulatedNetworkSettings n = SimulatedNetworkSettings::From(s);
  // The rate of 1.5 is cut to the upper bound of 1, while the other two values pass through.
  EXPECT_EQ(n.fillRate, 1.0f);
  EXPECT_EQ(n.loadSeconds, 2.5f);
  EXPECT_EQ(n.errorCode, MediationErrorCode::NetworkError);
}

TEST(NetworkSettings, UnknownErrorCodeIsReported) {
  mt::LogCapture cap;
  AdsSettings s;
  s.errorCode = "Gremlins";
  // From turns the parser's missing value into Unspecified and warns, so a mistyped code does not
  // pass in silence.
  EXPECT_EQ(SimulatedNetworkSettings::From(s).errorCode, MediationErrorCode::Unspecified);
  EXPECT_TRUE(cap.Contains(mt::LogLevel::Warning, "Unknown advert error code 'Gremlins', using Unspecified"));
}

}  // namespace

}  // namespace musictoy
