// The pad keys on a Russian layout: key events as SDL delivers them there (the place of the key as
// its scancode, a Cyrillic letter as its keycode) go through the window backend's real event pump
// and play the launchpad's pads by their place.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/ads/ads_settings.h"
#include "app/instruments/sound_button_dubstep.h"
#include "app/scenes/scenes.h"
#include "app/services/app_services.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/resources.h"
#include "engine/backend/host.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/files.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_input.h"
#include "tests/app/support/wav_write.h"

namespace musictoy {

namespace {

struct LayoutKey {
  SDL_Scancode place;
  SDL_Keycode russian;  // what the key types on the Russian layout
};

// The 4×4 block in pad order: 1234 / ЙЦУК / ФЫВА / ЯЧСМ.
const std::array<LayoutKey, 16> kRussianBlock = {{
    {SDL_SCANCODE_1, '1'},
    {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},
    {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_Q, 0x439},
    {SDL_SCANCODE_W, 0x446},
    {SDL_SCANCODE_E, 0x443},
    {SDL_SCANCODE_R, 0x43A},
    {SDL_SCANCODE_A, 0x444},
    {SDL_SCANCODE_S, 0x44B},
    {SDL_SCANCODE_D, 0x432},
    {SDL_SCANCODE_F, 0x430},
    {SDL_SCANCODE_Z, 0x44F},
    {SDL_SCANCODE_X, 0x447},
    {SDL_SCANCODE_C, 0x441},
    {SDL_SCANCODE_V, 0x43C},
}};

void Push(const LayoutKey& key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = key.place;
  e.key.keysym.sym = key.russian;
  ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Runs `scene` in the window backend (SDL's dummy video driver still runs the event pump), calling
// `frame` after every frame until it asks the engine to quit; the host's exit code.
// `setup` runs inside the run's own services, where folder overrides belong.
int RunInWindow(const char* scene, const std::function<void(mt::Engine&)>& frame,
                const std::function<void()>& setup = {}) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  // Stopped after the engine has gone, however the test ends.
  AppServices services;
  if (setup) setup();
  services.OpenPreferencesInMemory();
  services.StartAudio(mt::AudioBackend::Headless);
  mt::Engine engine;
  RegisterScenes(engine, AdsSettings{});
  engine.LoadScene(scene);
  engine.AddFrameHook(mt::FramePhase::AfterFrame, [&] { frame(engine); });
  mt::HostOptions o;
  o.frames = 3000;  // a bound in case the screen never appears
  o.fps = 240;      // the window backend paces frames; this and a small window keep the tests short
  o.width = 320;
  o.height = 180;
  return mt::RunHost(engine, o);
}

TEST(RussianLayout, TheKeyBlockPlaysThePadsByTheirPlace) {
  mt::Log::SetConsoleEnabled(false);
  mt::Resources::SetSoundsDir(MT_SOUNDS_DIR);
  mt::Resources::ClearCache();
  {
    // Pad k of the first set, its state sampled while its key is held and after it is let go.
    std::vector<bool> heldWhileDown(16, false), heldAfterUp(16, true);
    std::vector<float> heard(16, 0);
    std::vector<bool> toggle(16, false);  // a toggle pad plays on the press and holds no state
    auto pad = [](mt::Engine& engine, int k) {
      const std::string name =
          std::string("Launchpad/GameWindow/Grid/Set0_Pad") + (k < 9 ? "0" : "") + std::to_string(k + 1);
      mt::GameObject* o = engine.Find(name);
      return o ? o->GetComponent<SoundButtonDubstep>() : nullptr;
    };
    // Once the grid is laid out, every key goes down, is sampled three frames later and goes
    // up, then is sampled again; then the app is asked to quit.
    constexpr int kStep = 6;
    int64_t start = -1, outputAtDown = 0;
    const int exitCode = RunInWindow(kLaunchpadScene, [&](mt::Engine& engine) {
      if (start < 0) {
        if (pad(engine, 0) && pad(engine, 0)->GetGameObject()->ActiveInHierarchy()) start = mt::Time::FrameCount() + 1;
        return;
      }
      const int64_t f = mt::Time::FrameCount() - start;
      if (f >= 16 * kStep) engine.RequestQuit();
      if (f < 0 || f >= 16 * kStep) return;
      const int k = static_cast<int>(f / kStep), phase = static_cast<int>(f % kStep);
      SoundButtonDubstep* p = pad(engine, k);
      if (!p) return;
      if (phase == 0) {
        Push(kRussianBlock[k], true);
        outputAtDown = static_cast<int64_t>(mt::AudioEngine::OfflineOutput().size());
      }
      if (phase == 3) {
        toggle[k] = p->type == ButtonType::LoopToggle;
        heldWhileDown[k] = p->activeButton;
        const auto& out = mt::AudioEngine::OfflineOutput();
        for (size_t i = static_cast<size_t>(std::max<int64_t>(outputAtDown, 0)); i < out.size(); ++i)
          heard[k] = std::max(heard[k], std::abs(out[i]));
        Push(kRussianBlock[k], false);
      }
      if (phase == 5) heldAfterUp[k] = p->activeButton;
    });
    ASSERT_EQ(exitCode, 0);
    ASSERT_GE(start, 0) << "the pads never appeared";
    for (int k = 0; k < 16; ++k) {
      SCOPED_TRACE("pad " + std::to_string(k + 1));
      if (!toggle[k]) {
        EXPECT_TRUE(heldWhileDown[k]);
        EXPECT_FALSE(heldAfterUp[k]);
      }
      EXPECT_GT(heard[k], 0.01f);
    }
  }
  mt::Log::SetConsoleEnabled(true);
}

// A new name typed on the Russian layout reaches the rename window of "My recordings" as SDL's
// text events, and Return renames the file.
TEST(RussianLayout, TypedTextRenamesATakeThroughTheWindowsTextEvents) {
  mt::Log::SetConsoleEnabled(false);
  char tmpl[] = "/tmp/musictoy-typing-XXXXXX";
  const std::filesystem::path music = mkdtemp(tmpl);
  std::filesystem::create_directories(music / "DJ");
  ASSERT_TRUE(apptest::WriteWav(music / "DJ" / "DJ_01.wav", std::vector<float>(4410, 0.1f), 44100));
  {
    int64_t start = -1;
    const int exitCode = RunInWindow(
        kRecordingsScene,
        [&](mt::Engine& engine) {
          mt::GameObject* rename = engine.Find("Recordings/List/Row1/Rename");
          if (start < 0) {
            if (rename && rename->ActiveInHierarchy()) start = mt::Time::FrameCount() + 1;
            return;
          }
          const int64_t f = mt::Time::FrameCount() - start;
          if (f == 0) mt::UiInput::Click(rename);
          if (f == 2 || f == 3) {
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            std::snprintf(e.text.text, sizeof e.text.text, "%s", f == 2 ? "Запись" : " 1");
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
          }
          if (f == 5 || f == 6) Push({SDL_SCANCODE_RETURN, SDLK_RETURN}, f == 5);
          if (f == 9) engine.RequestQuit();
        },
        [&] { mt::Files::SetMusicDir(music.string()); });
    ASSERT_EQ(exitCode, 0);
    ASSERT_GE(start, 0) << "the list never appeared";
  }
  EXPECT_TRUE(std::filesystem::exists(music / "DJ" / "Запись 1.wav"));
  EXPECT_FALSE(std::filesystem::exists(music / "DJ" / "DJ_01.wav"));
  std::filesystem::remove_all(music);
  mt::Log::SetConsoleEnabled(true);
}

// "?" as a window delivers it (left shift held, then the slash key) opens the card of keys, which
// lists the window's own key, F11, beside the screen's.
TEST(WindowKeys, ShiftAndSlashOpenTheCardThatNamesTheWindowsFullscreenKey) {
  std::vector<std::string> caps, whats;
  bool opened = false;
  int64_t start = -1;
  ASSERT_EQ(RunInWindow(kDrumKitScene,
                        [&](mt::Engine& engine) {
                          if (start < 0) {
                            if (engine.Find("DrumKit/KeyHelp")) start = mt::Time::FrameCount() + 1;
                            return;
                          }
                          const int64_t f = mt::Time::FrameCount() - start;
                          if (f == 0) Push({SDL_SCANCODE_LSHIFT, SDLK_LSHIFT}, true);
                          if (f == 2) Push({SDL_SCANCODE_SLASH, '/'}, true);
                          if (f == 4) {
                            Push({SDL_SCANCODE_SLASH, '/'}, false);
                            Push({SDL_SCANCODE_LSHIFT, SDLK_LSHIFT}, false);
                          }
                          if (f < 6) return;
                          mt::GameObject* card = engine.Find("DrumKit/KeyHelp/Card");
                          opened = card && card->ActiveSelf();
                          if (mt::GameObject* rows = engine.Find("DrumKit/KeyHelp/Card/Panel/Rows"))
                            for (mt::Label* l : rows->GetComponentsInChildren<mt::Label>())
                              (l->GetGameObject()->name == "What" ? whats : caps).push_back(l->text);
                          engine.RequestQuit();
                        }),
            0);
  EXPECT_TRUE(opened);
  EXPECT_NE(std::find(caps.begin(), caps.end(), "F11"), caps.end());
  EXPECT_NE(std::find(whats.begin(), whats.end(), "Full screen on or off"), whats.end());
  EXPECT_NE(std::find(caps.begin(), caps.end(), "Shift + /"), caps.end());
}

}  // namespace

}  // namespace musictoy
