#include "engine/services/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/platform/date_time.h"
#include "engine/platform/device.h"
#include "engine/platform/player_prefs.h"

namespace mt {
namespace {

struct Extended : Services {
  using Services::StopLater;
};

TEST(Services, StopInTheReverseOrderOfTheirStarts) {
  std::vector<std::string> seen;
  auto note = [&](const std::string& who) {
    seen.push_back(who + (AudioEngine::IsRunning() ? " with audio" : " without audio"));
  };
  {
    Extended services;
    services.OpenPreferencesInMemory();
    services.StopLater([&] { note("started before the audio"); });
    services.StartAudio(AudioBackend::Headless);
    services.StopLater([&] { note("started after the audio"); });
    EXPECT_TRUE(AudioEngine::IsRunning());
    EXPECT_TRUE(seen.empty());
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"started after the audio with audio", "started before the audio without audio"}));
  EXPECT_FALSE(AudioEngine::IsRunning());
}

TEST(Services, TheRunsClockAndLinkOpenerLastAsLongAsTheRun) {
  std::vector<std::string> opened;
  {
    Services services;
    services.StartClock(*DateTime::ParseLocal("2031-06-01 10:00:00"), [] { return 90.0; });
    services.UseUrlOpener([&](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    EXPECT_EQ(DateTime::Now().Format("yyyy-MM-dd HH:mm:ss"), "2031-06-01 10:01:30");
    EXPECT_TRUE(Device::OpenURL("https://example.org/a"));
  }
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a"});
  EXPECT_NE(DateTime::Now().Year(), 2031);  // the system clock again
}

}  // namespace
}  // namespace mt
