/*
 * Starts the run's facilities and, for preferences and audio, queues the matching stop right after
 * the start, so that StopAll can unwind them like a stack.
 */
#include "engine/services/services.h"

#include <filesystem>
#include <utility>

#include "engine/platform/device.h"
#include "engine/platform/files.h"
#include "engine/platform/player_prefs.h"

namespace mt {

// Runs before the ServiceContext base is destroyed; finds nothing left if a derived destructor
// already called StopAll.
Services::~Services() { StopAll(); }

void Services::StopAll() {
  while (!stops_.empty()) {
    // Taken off the list before it runs, so a stop may itself call StopLater; the loop then runs
    // that one next.
    std::function<void()> stop = std::move(stops_.back());
    stops_.pop_back();
    stop();
  }
}

// The clock and the opener are state of this context: they end with it.
void Services::StartClock(DateTime localStart, std::function<double()> elapsedSeconds) {
  DateTime::StartClock(localStart, std::move(elapsedSeconds));
}

void Services::UseUrlOpener(std::function<bool(const std::string&)> opener) { Device::SetUrlOpener(std::move(opener)); }

void Services::OpenPreferences(const std::string& path) {
  // For "save/prefs.dat" this makes "save".
  Files::CreateDirectories(std::filesystem::path(path).parent_path().string());
  PlayerPrefs::Open(path);
  StopLater([] { PlayerPrefs::Close(); });
}

void Services::OpenPreferencesInMemory() {
  PlayerPrefs::OpenInMemory();
  StopLater([] { PlayerPrefs::Close(); });
}

void Services::StartAudio(AudioBackend backend, int bufferFrames, const std::string& device) {
  AudioEngine::Init(backend, 48000, bufferFrames, device);
  // With preferences opened earlier, this runs before their Close.
  StopLater([] { AudioEngine::Shutdown(); });
}

}  // namespace mt
