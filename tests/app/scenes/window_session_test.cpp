// The real app in a real window under Xvfb, driven by xdotool: clicks and keys are heard in the
// recorded output mix, adverts close by their cross, and Escape leads back to the menu and out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>

#include <fstream>
#include <iterator>

#include "engine/render/png.h"
#include "tests/app/support/session.h"
#include "tests/app/support/wav_read.h"
#include "tests/e2e/window_fixture.h"

namespace musictoy {

namespace {

namespace fs = std::filesystem;
using namespace mt::e2e;

// Under a sanitizer the app runs several times slower (its frames drawn in memory most of all), so
// there every wait between one action and the next is longer.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kPace = 3.0;
#else
constexpr double kPace = 1.0;
#endif

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds * kPace)); }

// The app in a 1280×720 window on an X server of its own, driven by xdotool.
class WindowSession : public WindowFixture {
 protected:
  WindowSession() : WindowFixture("musictoy_window_") {}
  void SetUp() override {
    WindowFixture::SetUp();
    env.push_back("LANGUAGE=en");
  }
  void TearDown() override {
    if (app > 0) Stop(app);
    WindowFixture::TearDown();
  }

  // Starts the app and waits for its window; false if none appeared.
  bool Start(std::vector<std::string> args) {
    args.insert(args.begin(), {MT_MUSICTOY_BIN, "--data-dir", (dir / "data").string(), "--music-dir",
                               (dir / "music").string(), "--record-output", wav().string()});
    app = Spawn(args, env, (dir / "app.log").string());
    if (app <= 0) return false;
    window = FindWindow(15);
    return !window.empty();
  }
  // A left click at a canvas point (origin bottom-left; the window is the canvas's size).
  void ClickAt(int x, int y) { ClickWindow(window, x, 720 - y); }
  void Key(const std::string& how, const std::string& key) { Capture({xdotool, how, "--window", window, key}, env); }
  // With nothing open on the menu, Escape asks first and Escape again quits. The app's exit code,
  // or -1 if it is still running.
  int QuitFromTheMenu() {
    Key("key", "Escape");
    Sleep(0.5);
    Key("key", "Escape");
    return WaitForApp();
  }
  // Ends the app where it stands (SDL turns the signal into a quit); its exit code, or -1.
  int Terminate() {
    ::kill(app, SIGTERM);
    return WaitForApp();
  }
  int WaitForApp() {
    const int code = WaitFor(app, 15);
    if (code != -1) app = -1;
    return code;
  }
  fs::path wav() const { return dir / "out.wav"; }
  std::string log() const { return (dir / "app.log").string(); }

  static float PeakOf(const std::vector<float>& s, size_t from, size_t to) {
    float p = 0;
    for (size_t k = from; k < std::min(to, s.size()); ++k) p = std::max(p, std::abs(s[k]));
    return p;
  }

  std::string window;
  pid_t app = -1;
};

TEST_F(WindowSession, PadsPlayFromTheMouseAndTheKeyboard) {
  ASSERT_TRUE(Start({"--scene", "launchpad"})) << "no window titled musictoy; see " << log();
  Sleep(1.0);         // the screen fades in and lays its pads out
  ClickAt(430, 580);  // the kick pad
  Sleep(0.6);
  Key("keydown", "a");  // the ninth pad: a held loop
  Sleep(0.8);
  Key("keyup", "a");
  Sleep(0.5);
  Key("key", "Escape");  // back to the menu, behind the interstitial this first load brings
  Sleep(0.8);
  Key("key", "Escape");  // the interstitial closes
  Sleep(0.5);
  ASSERT_EQ(QuitFromTheMenu(), 0) << "Escape on the menu did not end the app; see " << log();

  int rate = 0;
  std::vector<float> s = apptest::LeftChannel(wav(), &rate);
  ASSERT_GT(rate, 0);
  ASSERT_GT(s.size(), static_cast<size_t>(rate * 3));
  EXPECT_LT(PeakOf(s, 0, static_cast<size_t>(rate * 0.8)), 1e-4f);  // nothing sounds before the first click
  EXPECT_GT(PeakOf(s, 0, s.size()), 0.05f);
  // The loud part spans the kick and the held loop: more than a kick's length of sound.
  size_t loudBlocks = 0;
  const size_t block = static_cast<size_t>(rate / 20);
  for (size_t i = 0; i + block <= s.size(); i += block)
    if (PeakOf(s, i, i + block) > 0.02f) ++loudBlocks;
  EXPECT_GE(loudBlocks, 16u);  // at least 0.8 s of the 1.4 s from the click to the key's release
}

// The mouse is the finger on the turntable: held on the record and dragged, it scratches.
TEST_F(WindowSession, DraggingTheRecordWithTheMouseScratches) {
  ASSERT_TRUE(Start({"--scene", "dj"})) << "no window titled musictoy; see " << log();
  Sleep(1.0);
  auto move = [&](int x, int y) {
    Capture({xdotool, "mousemove", "--window", window, std::to_string(x), std::to_string(720 - y)}, env);
  };
  move(330, 520);
  Capture({xdotool, "mousedown", "--window", window, "1"}, env);
  Sleep(0.3);  // held still: the record stops, and nothing sounds
  for (int i = 1; i <= 20; ++i) {
    move(330, 520 - 6 * i);
    Sleep(0.03);
  }
  Capture({xdotool, "mouseup", "--window", window, "1"}, env);
  Sleep(0.8);
  ASSERT_EQ(Terminate(), 0) << "see " << log();

  int rate = 0;
  std::vector<float> s = apptest::LeftChannel(wav(), &rate);
  ASSERT_GT(rate, 0);
  ASSERT_GT(s.size(), static_cast<size_t>(rate * 2));
  EXPECT_LT(PeakOf(s, 0, static_cast<size_t>(rate * 1.0)), 1e-4f);         // silent until the drag
  EXPECT_GT(PeakOf(s, static_cast<size_t>(rate * 1.0), s.size()), 0.02f);  // the scratch
}

TEST_F(WindowSession, TheInterstitialOfAPlayClickClosesWithItsCrossAndAPadThenPlays) {
  ASSERT_TRUE(Start({})) << "no window titled musictoy; see " << log();
  Sleep(2.5);         // the simulated network starts and loads an interstitial
  ClickAt(640, 240);  // the launchpad card's "Choose a set"
  Sleep(0.5);
  ClickAt(640, 240);  // the first set's Play: the launchpad loads behind an interstitial
  Sleep(1.5);
  ClickAt(1230, 670);  // the interstitial's cross
  Sleep(1.0);
  ClickAt(430, 580);  // the kick pad under where the interstitial was
  Sleep(1.0);
  // Ended where it stands, so the recording ends on the launchpad.
  ASSERT_EQ(Terminate(), 0) << "see " << log();

  int rate = 0;
  std::vector<float> s = apptest::LeftChannel(wav(), &rate);
  ASSERT_GT(rate, 0);
  // The menu's music plays until the launchpad opens; the launchpad is silent until a pad sounds.
  // Find the first half second of silence after the menu's music, then the kick after it.
  const size_t half = static_cast<size_t>(rate / 2), block = static_cast<size_t>(rate / 100);
  size_t quietFrom = 0, quietEnd = 0;
  for (size_t i = 0; i + block <= s.size(); i += block) {
    if (PeakOf(s, i, i + block) > 1e-4f) {
      quietFrom = i + block;
      continue;
    }
    if (i + block - quietFrom >= half && quietFrom > 0) {
      quietEnd = i + block;
      break;
    }
  }
  ASSERT_GT(quietEnd, 0u) << "the menu's music never gave way to the silent launchpad";
  EXPECT_GT(PeakOf(s, quietEnd, s.size()), 0.05f) << "the pad under the closed interstitial was not heard";
}

TEST_F(WindowSession, WithoutAnAudioDeviceTheScreenSaysSoAndTheAppRunsOn) {
  // No such audio driver: the output cannot open a device and plays silently.
  for (std::string& e : env)
    if (e.rfind("SDL_AUDIODRIVER=", 0) == 0) e = "SDL_AUDIODRIVER=no-such-driver";
  const fs::path shot = dir / "menu.png";
  ASSERT_TRUE(Start({"--frames", "30", "--screenshot", shot.string()})) << "no window; see " << log();
  ASSERT_EQ(WaitForApp(), 0) << "see " << log();
  std::ifstream in(log());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Audio device couldn't be opened"), std::string::npos) << text;
  mt::Image img;
  ASSERT_TRUE(mt::ReadPng(shot.string(), img));
  // The notice box in the bottom-left corner, in its red, over the menu.
  EXPECT_GT(apptest::ShareOfColor(img, 16, 16, 264, 100, mt::Color{0.45f, 0.12f, 0.10f, 1}, 12), 0.5f);
}

// Xvfb's OpenGL is Mesa's software one: the app draws its frames in memory and the GL driver with
// its shader JIT never enters the process. Asked for SDL's OpenGL renderer by name, it draws with
// that, driver and all.
TEST_F(WindowSession, OnASoftwareGlTheWindowIsDrawnInMemoryWithoutTheGlDriver) {
  auto text = [&] {
    std::ifstream in(log());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto glMapped = [&] {
    std::ifstream in("/proc/" + std::to_string(app) + "/maps");
    const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* lib : {"libLLVM", "_dri.so", "libgallium"})
      if (maps.find(lib) != std::string::npos) return true;
    return false;
  };
  for (const bool askForGl : {false, true}) {
    SCOPED_TRACE(askForGl);
    if (askForGl) env.push_back("SDL_RENDER_DRIVER=opengl");
    ASSERT_TRUE(Start({"--scene", "launchpad"})) << "no window titled musictoy; see " << log();
    Sleep(1.0);  // the first frames are drawn
    const bool mapped = glMapped();
    ASSERT_EQ(Terminate(), 0) << "see " << log();
    const std::string said = text();
    if (askForGl) {
      EXPECT_NE(said.find("Window renderer: opengl"), std::string::npos) << said;
      EXPECT_TRUE(mapped);
      continue;
    }
    const size_t gl = said.find("Window OpenGL: ");
    ASSERT_NE(gl, std::string::npos) << said;
    const std::string name = said.substr(gl, said.find('\n', gl) - gl);
    if (name.find("llvmpipe") == std::string::npos && name.find("softpipe") == std::string::npos)
      GTEST_SKIP() << "this X server's OpenGL is not a software one: " << name;
    EXPECT_NE(said.find("Window picture: drawn in memory"), std::string::npos) << said;
    EXPECT_FALSE(mapped);
  }
}

}  // namespace

}  // namespace musictoy
