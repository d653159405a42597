#pragma once
// The services of one run of the app, started in one place and stopped in the reverse order of
// their starts: the device clock, the link opener, the preferences store, the audio output, the
// advert service. The class-wide state
// of the advert facade and of the reward controllers is at program start when a context is made
// and emptied when it ends, so a test that makes a context of its own begins as a fresh run does.
// The context outlives every scene object: make it before the engine.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ads/simulated_mediation_sdk.h"
#include "engine/audio/audio_engine.h"
#include "engine/platform/date_time.h"

class AppServices {
 public:
  AppServices();
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  // The store at `path` (its folder is made first); a file that cannot be used is reported and
  // replaced by an in-memory store. Closed when the context ends.
  // The device clock from `localStart` on, as DateTime::StartClock; the system clock again when
  // the context ends.
  void StartClock(mt::DateTime localStart, std::function<double()> elapsedSeconds);
  // How links are opened during the run; the spawning opener again when the context ends.
  void UseUrlOpener(std::function<bool(const std::string&)> opener);
  void OpenPreferences(const std::string& path);
  // A fresh, empty store in memory, closed when the context ends.
  void OpenPreferencesInMemory();
  void StartAudio(mt::AudioBackend backend);
  // The run's advert service, the one the adapters talk to (MediationSdk::Current()).
  SimulatedMediationSdk& StartAds(SimulatedNetworkSettings settings);
  SimulatedMediationSdk* Ads() const { return ads_.get(); }

 private:
  static void ResetClassState();

  std::vector<std::function<void()>> stops_;  // in the order of the starts
  std::unique_ptr<SimulatedMediationSdk> ads_;
};
