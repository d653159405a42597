#include "app/scenes/app_settings.h"

#include <string_view>

#include "app/ads/applovin_mediation_manager.h"
#include "app/rewards/lock_item.h"
#include "app/rewards/shop.h"
#include "app/rewards/time_based_item.h"
#include "app/rewards/wallet.h"
#include "app/rhythm/game_hero.h"
#include "engine/audio/audio_engine.h"
#include "engine/platform/device.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"
#include "engine/ui/canvas.h"

namespace musictoy {

namespace settings {

namespace {

bool IsChoice(const std::string& v) { return v == kSystemLanguage || v == "en" || v == "ru"; }

// A numbered key's prefix: the key of item 0 without its number (and what follows the number).
std::string PrefixOf(const std::string& keyOfZero, std::string_view after = {}) {
  return keyOfZero.substr(0, keyOfZero.size() - 1 - after.size());
}

}  // namespace

std::string StoredLanguage() {
  std::string v = mt::PlayerPrefs::GetString(kLanguageKey, kSystemLanguage);
  return IsChoice(v) ? v : kSystemLanguage;
}

void ApplyLanguage(const std::string& choice) {
  const bool system = choice == kSystemLanguage || !IsChoice(choice);
  // The device's language is what the channel button picks its labels by: it follows the choice.
  mt::Device::SetLanguageOverride(system ? "" : choice);
  mt::Translation::Switch(system ? "" : choice);
}

void ChooseLanguage(const std::string& choice) {
  mt::PlayerPrefs::SetString(kLanguageKey, IsChoice(choice) ? choice : kSystemLanguage);
  ApplyLanguage(choice);
}

std::string StoredAudioDevice() { return mt::PlayerPrefs::GetString(kAudioDeviceKey); }

int StoredBufferFrames() {
  const int v = mt::PlayerPrefs::GetInt(kBufferFramesKey, kDefaultBufferFrames);
  for (int choice : kBufferFrameChoices)
    if (v == choice) return v;
  return kDefaultBufferFrames;
}

void ChooseAudioDevice(const std::string& device) {
  mt::PlayerPrefs::SetString(kAudioDeviceKey, device);
  if (device == mt::AudioEngine::DeviceName() && mt::AudioEngine::MissingDevice().empty()) return;  // playing on it
  mt::AudioEngine::Reopen(device, StoredBufferFrames());
}

void ChooseBufferFrames(int frames) {
  mt::PlayerPrefs::SetInt(kBufferFramesKey, frames);
  if (frames == mt::AudioEngine::BufferFrames()) return;
  mt::AudioEngine::Reopen(mt::AudioEngine::DeviceName(), StoredBufferFrames());
}

int StoredInterfaceScale() {
  const int v = mt::PlayerPrefs::GetInt(kInterfaceScaleKey, 100);
  for (int choice : kInterfaceScaleChoices)
    if (v == choice) return v;
  return 100;
}

void ChooseInterfaceScale(int percent) {
  mt::PlayerPrefs::SetInt(kInterfaceScaleKey, percent);
  mt::Device::RequestWindowSize(mt::Canvas::width * percent / 100, mt::Canvas::height * percent / 100);
}

int ResetProgress() {
  // "Reward_Tg_url": the channel button's default mark, which no screen changes.
  const std::string single[] = {Wallet::kKey, "Reward_Tg_url", AppLovinMediationManager::kNoAdsKey};
  const std::string numbered[] = {PrefixOf(LockItem::KeyFor(0)), PrefixOf(ShopItem::QuantityKey(0), "_quantity"),
                                  PrefixOf(ShopListItem::KeyFor(0)), PrefixOf(TimeBasedItem::KeyFor(0)),
                                  PrefixOf(GameHero::BestKey(0))};
  int cleared = 0;
  {
    // All of it or none of it, should the app be killed halfway.
    mt::PlayerPrefs::Transaction transaction;
    for (const std::string& key : single)
      if (mt::PlayerPrefs::HasKey(key)) {
        mt::PlayerPrefs::DeleteKey(key);
        ++cleared;
      }
    for (const std::string& prefix : numbered)
      for (const std::string& key : mt::PlayerPrefs::KeysStartingWith(prefix)) {
        mt::PlayerPrefs::DeleteKey(key);
        ++cleared;
      }
  }
  Wallet::Refresh();  // a coin label still on screen reads the balance again
  return cleared;
}

}  // namespace settings

}  // namespace musictoy
