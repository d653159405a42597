#pragma once
// The service context of one run (a ServiceContext: made, it is current, and every class-wide
// facade works on its state), and the place its services are started: the device clock, the link
// opener, the preferences store, the audio output. The store and the output are stopped in the
// reverse order of their starts when the context ends, then the facades' states go with it. An
// app extends it with services of its own (StopLater). The context outlives every scene object:
// make it before the engine.
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/core/service_context.h"
#include "engine/platform/date_time.h"

namespace mt {

class Services : public ServiceContext {
 public:
  Services() = default;
  ~Services() override;

  // The device clock from `localStart` on, as DateTime::StartClock; the system clock again when
  // the context ends.
  void StartClock(DateTime localStart, std::function<double()> elapsedSeconds);
  // How links are opened during the run; the spawning opener again when the context ends.
  void UseUrlOpener(std::function<bool(const std::string&)> opener);
  // The store at `path` (its folder is made first); a file that cannot be used is reported and
  // replaced by an in-memory store. Closed when the context ends.
  void OpenPreferences(const std::string& path);
  // A fresh, empty store in memory, closed when the context ends.
  void OpenPreferencesInMemory();
  // The output on `device` (empty: the default) with blocks of `bufferFrames`, as AudioEngine::Init.
  void StartAudio(AudioBackend backend, int bufferFrames = 128, const std::string& device = {});

 protected:
  // Runs `stop` when the context ends, before the stops of everything started earlier.
  void StopLater(std::function<void()> stop) { stops_.push_back(std::move(stop)); }
  // Stops everything started so far, the latest first. A derived context whose stops use its
  // own members calls this in its destructor.
  void StopAll();

 private:
  std::vector<std::function<void()>> stops_;  // in the order of the starts
};

}  // namespace mt
