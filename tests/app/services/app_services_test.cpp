/*
 * Checks that the lifetime of an AppServices object bounds one run of the app. The state at stake
 * is class-wide: the preference store, the audio engine, the current ad SDK, event subscriptions
 * and the interstitial timer. Each test changes some of it, opens a scope holding the services,
 * and looks again after the scope closes. One covers what the destructor undoes, the other what
 * the constructor resets.
 */
#include "app/services/app_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ads/ads_manager.h"
#include "app/ads/mediation_sdk.h"
#include "app/rewards/lock_item.h"
#include "app/rewards/wallet.h"
#include "engine/audio/audio_engine.h"
#include "engine/platform/player_prefs.h"
#include "tests/engine/platform/test_support.h"

namespace musictoy {

namespace {

struct Payee {
  int paid = 0;
  void Pay() { ++paid; }
};

TEST(AppServices, WhatARunStartedIsStoppedWhenItEndsAndItsStoreKeepsTheValues) {
  mt::testing::TempDir dir;
  const std::string path = dir.File("data/prefs.sqlite");  // the folder is made on opening
  // Declared outside the scope so that it outlives the services and the callback bound to its
  // address.
  Payee payee;
  {
    AppServices services;
    services.OpenPreferences(path);
    services.StartAudio(mt::AudioBackend::Headless);
    SimulatedMediationSdk& ads = services.StartAds({});
    EXPECT_EQ(mt::PlayerPrefs::StorePath(), path);
    EXPECT_TRUE(mt::AudioEngine::IsRunning());
    EXPECT_EQ(MediationSdk::Current(), &ads);
    EXPECT_EQ(services.Ads(), &ads);
    mt::PlayerPrefs::SetInt("kept", 7);
    AdsManager::OnRewardedVideoShown += mt::Callback::Bind(&payee, &Payee::Pay);
    AdsManager::RestartInterstitialTimer();
  }
  EXPECT_EQ(MediationSdk::Current(), nullptr);
  EXPECT_FALSE(mt::AudioEngine::IsRunning());
  EXPECT_TRUE(mt::PlayerPrefs::StorePath().empty());
  // The ended run's class-wide state is gone with it.
  EXPECT_TRUE(AdsManager::OnRewardedVideoShown.Empty());
  EXPECT_TRUE(AdsManager::CanShowInterstitial());
  // Reopening the same file shows that the 7 set during the run outlived it.
  mt::PlayerPrefs::Open(path);
  EXPECT_EQ(mt::PlayerPrefs::GetInt("kept"), 7);
}

TEST(AppServices, AFreshContextStartsAtProgramStartAndLeavesAStoreItDidNotOpen) {
  // Set before any AppServices exists in this test, so the scope below must hide this value and
  // leave it at 5 afterwards.
  mt::PlayerPrefs::SetInt("balance", 5);
  Payee payee;
  AdsManager::OnRewardedVideoShown_Lock += mt::Callback::Bind(&payee, &Payee::Pay);
  AdsManager::RestartInterstitialTimer();
  Wallet::OnChanged += mt::Callback::Bind(&payee, &Payee::Pay);
  LockItem::OnLockItemUnlock += mt::Callback::Bind(&payee, &Payee::Pay);
  {
    AppServices services;
    EXPECT_TRUE(Wallet::OnChanged.Empty());
    EXPECT_TRUE(LockItem::OnLockItemUnlock.Empty());
    EXPECT_TRUE(AdsManager::OnRewardedVideoShown_Lock.Empty());
    EXPECT_TRUE(AdsManager::CanShowInterstitial());
    EXPECT_FALSE(AdsManager::Instance);
    EXPECT_EQ(services.Ads(), nullptr);
    EXPECT_FALSE(mt::PlayerPrefs::HasKey("balance"));  // its own store, fresh
  }
  EXPECT_EQ(mt::PlayerPrefs::GetInt("balance"), 5);
}

}  // namespace

}  // namespace musictoy
