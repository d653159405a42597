// The real app in a real window under Xvfb: a click on a pad and a held key are heard in the
// recorded output mix, and Escape leads back to the menu and out of the app.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include "../support/wav_read.h"
#include "tests/e2e/process.h"

namespace {

namespace fs = std::filesystem;
using namespace mt::e2e;

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST(WindowSession, PadsPlayFromTheMouseAndTheKeyboard) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  const std::string xdotool = FindProgram("xdotool");
  ASSERT_FALSE(xdotool.empty()) << "xdotool is missing (scripts/install-deps installs it)";

  const fs::path dir = fs::temp_directory_path() / ("musictoy_window_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Xvfb x;
  ASSERT_TRUE(x.Start(xvfb, (dir / "xvfb.log").string()));
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  // The dummy audio driver runs a real SDL audio thread, paced like a sound card.
  const std::vector<std::string> env{"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                     "ASAN_OPTIONS=" + asanOptions};
  const fs::path wav = dir / "out.wav";
  pid_t app = Spawn({MT_MUSICTOY_BIN, "--scene", "launchpad", "--data-dir", (dir / "data").string(), "--music-dir",
                     (dir / "music").string(), "--record-output", wav.string()},
                    env, (dir / "app.log").string());
  ASSERT_GT(app, 0);
  std::string window;
  for (int i = 0; i < 150 && window.empty(); ++i) {
    window = FirstNumber(Capture({xdotool, "search", "--name", "^musictoy$"}, env));
    if (window.empty()) Sleep(0.1);
  }
  if (window.empty()) {
    Stop(app);
    FAIL() << "no window titled musictoy; see " << (dir / "app.log");
  }
  Sleep(1.0);  // the screen fades in and lays its pads out
  // The kick pad: canvas (430, 580), so window pixel (430, 720 - 580).
  Capture({xdotool, "mousemove", "--window", window, "430", "140", "click", "1"}, env);
  Sleep(0.6);
  Capture({xdotool, "keydown", "--window", window, "a"}, env);  // the ninth pad: a held loop
  Sleep(0.8);
  Capture({xdotool, "keyup", "--window", window, "a"}, env);
  Sleep(0.5);
  Capture({xdotool, "key", "--window", window, "Escape"}, env);  // back to the menu
  Sleep(0.8);
  Capture({xdotool, "key", "--window", window, "Escape"}, env);  // and out
  const int code = WaitFor(app, 15);
  if (code == -1) Stop(app);
  ASSERT_EQ(code, 0) << "Escape on the menu did not end the app; see " << (dir / "app.log");

  int rate = 0;
  std::vector<float> s = apptest::LeftChannel(wav, &rate);
  ASSERT_GT(rate, 0);
  ASSERT_GT(s.size(), static_cast<size_t>(rate * 3));
  float before = 0, peak = 0;
  for (size_t i = 0; i < static_cast<size_t>(rate * 0.8); ++i) before = std::max(before, std::abs(s[i]));
  for (float v : s) peak = std::max(peak, std::abs(v));
  EXPECT_LT(before, 1e-4f);  // nothing sounds before the first click
  EXPECT_GT(peak, 0.05f);
  // The loud part spans the kick and the held loop: more than a kick's length of sound.
  size_t loudBlocks = 0;
  const size_t block = static_cast<size_t>(rate / 20);
  for (size_t i = 0; i + block <= s.size(); i += block) {
    float p = 0;
    for (size_t k = i; k < i + block; ++k) p = std::max(p, std::abs(s[k]));
    if (p > 0.02f) ++loudBlocks;
  }
  EXPECT_GE(loudBlocks, 16u);  // at least 0.8 s of the 1.4 s from the click to the key's release
  fs::remove_all(dir);
}

}  // namespace
