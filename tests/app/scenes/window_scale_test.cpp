// The interface scale chosen on the settings screen resizes the window at once: the settings
// screen through the window backend's real event pump (SDL's dummy video driver, no screen).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/ads/ads_settings.h"
#include "app/scenes/scenes.h"
#include "app/services/app_services.h"
#include "engine/audio/audio_engine.h"
#include "engine/backend/host.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/ui_input.h"

namespace musictoy {

namespace {

TEST(WindowScale, AChosenScaleResizesTheWindowInTheNextFrames) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  mt::Log::SetConsoleEnabled(false);
  int before[2] = {0, 0}, after[2] = {0, 0};
  {
    AppServices services;
    services.OpenPreferencesInMemory();
    services.StartAudio(mt::AudioBackend::Headless);
    mt::Engine engine;
    RegisterScenes(engine, AdsSettings{});
    engine.LoadScene(kSettingsScene);
    int64_t clicked = -1;
    engine.AddFrameHook(mt::FramePhase::AfterFrame, [&] {
      SDL_Window* window = SDL_GetWindowFromID(1);
      if (!window) return;
      if (clicked < 0) {
        mt::GameObject* button = engine.Find("Settings/Scale/Scale125");
        if (!button || !mt::UiInput::Click(button)) return;
        SDL_GetWindowSize(window, &before[0], &before[1]);
        clicked = mt::Time::FrameCount();
      } else if (mt::Time::FrameCount() > clicked + 3) {
        SDL_GetWindowSize(window, &after[0], &after[1]);
        engine.RequestQuit();
      }
    });
    mt::HostOptions o;
    o.frames = 600;  // a bound in case the screen never opens
    o.fps = 240;
    o.width = 1280;
    o.height = 720;
    ASSERT_EQ(mt::RunHost(engine, o), 0);
  }
  mt::Log::SetConsoleEnabled(true);
  EXPECT_EQ(before[0], 1280);
  EXPECT_EQ(before[1], 720);
  EXPECT_EQ(after[0], 1600);
  EXPECT_EQ(after[1], 900);
}

}  // namespace

}  // namespace musictoy
