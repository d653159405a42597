/*
 * Checks that the services of a run start fresh, stop in reverse order and give way to the earlier
 * run when they end. Creating a context makes it the current one, which the static facades for
 * time, input, preferences, date, device and audio then work on; destroying it brings back the one
 * before. The tests therefore put runs in inner blocks and look at the facades before, inside and
 * after them.
 */
#include "engine/services/services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/date_time.h"
#include "engine/platform/device.h"
#include "engine/platform/player_prefs.h"

namespace mt {
namespace {

// Makes StopLater callable from a test, which can then queue its own steps among those of the real
// services.
struct Extended : Services {
  using Services::StopLater;
};

TEST(Services, StopInTheReverseOrderOfTheirStarts) {
  // Declared outside the block because the stop steps write to it while the services are being
  // destroyed.
  std::vector<std::string> seen;
  auto note = [&](const std::string& who) {
    // Noting whether audio still runs shows on which side of the audio's own stop a step was
    // called.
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
    // The function gives the seconds elapsed since the start time, so 10:00:00 plus 90 s reads as
    // 10:01:30.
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

// What a run leaves in the facades, and that it is there.
void LeaveARunsState() {
  // The clock object ends with this function, but the one frame and the quarter second it adds
  // stay in the current context, where ExpectTheRunsState finds them.
  ManualClock clock;
  clock.Advance(0.25);
  Input::FeedKey("a", true, 0);
  Input::NewFrame();
  PlayerPrefs::SetInt("coins", 7);
  DateTime::SetNowOverride(DateTime(2030, 1, 2, 3, 4, 5));
  Device::SetSleepTimeout(Device::NeverSleep);
  AudioEngine::Init(AudioBackend::Headless);
}

void ExpectTheRunsState() {
  EXPECT_EQ(Time::FrameCount(), 1);
  EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 0.25);
  EXPECT_TRUE(Input::GetKey("a"));
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 7);
  EXPECT_EQ(DateTime::Now(), DateTime(2030, 1, 2, 3, 4, 5));
  EXPECT_EQ(Device::SleepTimeout(), Device::NeverSleep);
  EXPECT_TRUE(AudioEngine::IsRunning());
}

TEST(ServiceContext, ANewContextIsAFreshRunForEveryFacadeAndTheOneBeforeComesBackWhenItEnds) {
  LeaveARunsState();
  ExpectTheRunsState();
  ServiceContext* before = ServiceContext::Current();
  {
    Services run;
    EXPECT_EQ(ServiceContext::Current(), &run);
    EXPECT_EQ(Time::FrameCount(), 0);
    EXPECT_EQ(Time::RealtimeSinceStartup(), 0);
    EXPECT_FALSE(Input::GetKey("a"));
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    EXPECT_NE(DateTime::Now().Year(), 2030);
    EXPECT_EQ(Device::SleepTimeout(), Device::SystemSetting);
    EXPECT_FALSE(AudioEngine::IsRunning());
    // Had this reached the outer run, its frame count would be 2 afterwards instead of 1.
    LeaveARunsState();  // all of it ends with this run
  }
  EXPECT_EQ(ServiceContext::Current(), before);
  ExpectTheRunsState();
}

TEST(ServiceContext, OneThatEndsOutOfTurnLeavesTheLaterOneCurrentAndTheEarlierOneAfterIt) {
  ServiceContext* outer = ServiceContext::Current();
  auto first = std::make_unique<ServiceContext>();
  auto second = std::make_unique<ServiceContext>();
  PlayerPrefs::SetInt("second", 1);
  // The first context ends while the second is current, which must not disturb the second. When
  // that one ends too, the way back has to skip the first, already gone, and lead to the outer
  // one.
  first.reset();
  EXPECT_EQ(ServiceContext::Current(), second.get());
  EXPECT_EQ(PlayerPrefs::GetInt("second"), 1);
  second.reset();
  EXPECT_EQ(ServiceContext::Current(), outer);
}

TEST(ServiceContext, AnEngineUsesTheCurrentContextAndFramesAdvanceItsClock) {
  Services run;
  {
    // The engine joins the run that is already current rather than bringing its own context, so
    // the frame it steps is still counted after it is gone.
    Engine engine;
    EXPECT_EQ(ServiceContext::Current(), &run);
    engine.Step(0.5);
    EXPECT_EQ(Time::FrameCount(), 1);
  }
  EXPECT_EQ(ServiceContext::Current(), &run);
  EXPECT_EQ(Time::FrameCount(), 1);  // the clock is the run's, not the engine's
}

}  // namespace
}  // namespace mt
