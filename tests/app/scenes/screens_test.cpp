// Every screen opened in process the way a user reaches it, on the sound pack the build makes
// (tools/soundgen): what each screen asks of the sound folder is in the pack, and a new run builds
// its screens whole again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/ads/ads_settings.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_clips.h"
#include "app/services/app_services.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/resources.h"
#include "engine/backend/host.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {
namespace {

namespace fs = std::filesystem;

// How a user reaches a screen: the first scene, what is stored before it opens, and what the
// user does on it (a script; empty: the screen as it opens).
struct Road {
  const char* name;
  const char* scene;
  int launchpadSet;
  const char* script;
};

const Road kRoads[] = {
    {"menu", kMenuScene, -1, ""},
    {"launchpad set 0", kLaunchpadScene, 0, ""},
    {"launchpad set 1", kLaunchpadScene, 1, ""},
    {"launchpad set 2", kLaunchpadScene, 2, ""},
    {"drum kit", kDrumKitScene, -1, ""},
    {"dj", kDjScene, -1, ""},
    {"rhythm", kRhythmScene, -1, ""},
    // The select screen, after a game lost by letting five notes pass.
    {"rhythm select", kRhythmScene, -1,
     "frames 600\nexpect Rhythm/End active\nclick Rhythm/End/Panel/Sets\nframes 2\nexpect Rhythm/Select active\n"
     "quit\n"},
    {"settings", kSettingsScene, -1, ""},
};

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    mt::Log::SetConsoleEnabled(false);
    char tmpl[] = "/tmp/musictoy-screens-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    mt::Log::SetConsoleEnabled(true);
    fs::remove_all(dir_);
  }

  // Opens the road's screen in a run of its own; the log of the run.
  std::vector<std::string> Open(const Road& road) {
    mt::LogCapture log;
    AppServices services;
    mt::Resources::SetSoundsDir(MT_SOUNDS_DIR);
    services.OpenPreferencesInMemory();
    services.StartAudio(mt::AudioBackend::Headless);
    if (road.launchpadSet >= 0) mt::PlayerPrefs::SetInt("GameDubstepIndex", road.launchpadSet);
    mt::Engine engine;
    RegisterScenes(engine, AdsSettings{});
    engine.LoadScene(road.scene);
    mt::HostOptions host;
    host.headless = true;
    host.frames = 3;
    host.screenshotPath = (dir_ / "screen.png").string();  // draws the screen: its pictures are asked for
    if (*road.script) {
      host.frames = -1;
      host.scriptPath = (dir_ / "script.txt").string();
      std::ofstream(host.scriptPath) << road.script;
    }
    EXPECT_EQ(mt::RunHost(engine, host), 0) << road.name;
    missing_ = SceneClips::Missing();
    asked_ = SceneClips::Asked();
    return log.Texts(mt::LogLevel::Warning);
  }

  fs::path dir_;
  std::set<std::string> missing_;
  std::set<std::string> asked_;
};

TEST_F(Screens, EveryScreenAsksOnlyForClipsThePackHolds) {
  ASSERT_TRUE(fs::is_directory(MT_SOUNDS_DIR)) << "the build makes the pack in " << MT_SOUNDS_DIR;
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    Open(road);
    EXPECT_TRUE(missing_.empty()) << "first missing: " << *missing_.begin();
  }
}

// The clips the menu fetches ahead for a screen are the ones the screen asks for as it opens: none
// it will not play, none it lacks.
TEST_F(Screens, EachScreensClipListIsWhatItsBuildAsksFor) {
  for (const Road& road : kRoads) {
    if (*road.script) continue;  // the screen as it opens
    SCOPED_TRACE(road.name);
    Open(road);
    const std::vector<std::string> listed = screen_clips::ForScene(road.scene);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), asked_);
    EXPECT_EQ(listed.size(), std::set<std::string>(listed.begin(), listed.end()).size()) << "a name listed twice";
  }
}

// A screen's pictures are the run's: a second run in the same process registers them again
// rather than taking them for made.
TEST_F(Screens, ASecondRunBuildsItsScreensWhole) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    for (int run = 0; run < 2; ++run) {
      for (const std::string& line : Open(road))
        EXPECT_EQ(line.find("Theme has no picture"), std::string::npos) << "run " << run << ": " << line;
    }
  }
}

// What keeps the app from sounding is said once a run: a run made while an earlier one still
// shows its strip shows one of its own.
TEST_F(Screens, ARunMadeInsideAnotherShowsItsOwnFailureNotice) {
  auto openMenu = [this](mt::Engine& engine) {
    mt::Resources::SetSoundsDir((dir_ / "no-sounds").string());
    RegisterScenes(engine, AdsSettings{});
    engine.LoadScene(kMenuScene);
    engine.Step(1.0 / 60);
    return engine.Find("FailureNotice") != nullptr;
  };
  AppServices outer;
  outer.OpenPreferencesInMemory();
  mt::Engine outerEngine;
  EXPECT_TRUE(openMenu(outerEngine));
  {
    AppServices inner;
    inner.OpenPreferencesInMemory();
    mt::Engine innerEngine;
    EXPECT_TRUE(openMenu(innerEngine));
  }
}

}  // namespace
}  // namespace musictoy
