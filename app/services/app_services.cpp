#include "app/services/app_services.h"

#include <filesystem>
#include <utility>

#include "app/ads/ads_manager.h"
#include "app/ads/mediation_sdk.h"
#include "app/rewards/rewarded_video_controller.h"
#include "app/rewards/shop.h"
#include "engine/platform/device.h"
#include "engine/platform/files.h"
#include "engine/platform/player_prefs.h"

AppServices::AppServices() { ResetClassState(); }

AppServices::~AppServices() {
  for (auto it = stops_.rbegin(); it != stops_.rend(); ++it) (*it)();
  stops_.clear();
  ResetClassState();
}

void AppServices::ResetClassState() {
  AdsManager::ResetClassState();
  RewardedVideoController::ResetClassState();
  ShopController::ResetClassState();
}

void AppServices::StartClock(mt::DateTime localStart, std::function<double()> elapsedSeconds) {
  mt::DateTime::StartClock(localStart, std::move(elapsedSeconds));
  stops_.push_back([] { mt::DateTime::ResetClock(); });
}

void AppServices::UseUrlOpener(std::function<bool(const std::string&)> opener) {
  mt::Device::SetUrlOpener(std::move(opener));
  stops_.push_back([] { mt::Device::SetUrlOpener(nullptr); });
}

void AppServices::OpenPreferences(const std::string& path) {
  mt::Files::CreateDirectories(std::filesystem::path(path).parent_path().string());
  mt::PlayerPrefs::Open(path);
  stops_.push_back([] { mt::PlayerPrefs::Close(); });
}

void AppServices::OpenPreferencesInMemory() {
  mt::PlayerPrefs::OpenInMemory();
  stops_.push_back([] { mt::PlayerPrefs::Close(); });
}

void AppServices::StartAudio(mt::AudioBackend backend) {
  mt::AudioEngine::Init(backend);
  stops_.push_back([] { mt::AudioEngine::Shutdown(); });
}

SimulatedMediationSdk& AppServices::StartAds(SimulatedNetworkSettings settings) {
  ads_ = std::make_unique<SimulatedMediationSdk>(std::move(settings));
  MediationSdk::SetCurrent(ads_.get());
  stops_.push_back([this] {
    MediationSdk::SetCurrent(nullptr);
    ads_.reset();
  });
  return *ads_;
}
