// A real window under Xvfb, clicked through the X server with xdotool: the SDL event pump turns
// the clicks into touches and the toolkit delivers them to the buttons.
#include <gtest/gtest.h>
#include <poll.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/render/png.h"
#include "tests/e2e/window_fixture.h"

namespace mt::e2e {
namespace {

namespace fs = std::filesystem;

class WindowE2E : public WindowFixture {
 protected:
  WindowE2E() : WindowFixture("mt_e2e_window_") {}
};

TEST_F(WindowE2E, ClicksThroughTheRealEventPumpReachTheButtons) {
  const fs::path out = dir / "clicks.txt", ready = dir / "ready", shot = dir / "window.png";
  pid_t app = Spawn({E2E_APP, "--out", out.string(), "--ready", ready.string(), "--screenshot", shot.string()}, env,
                    (dir / "app.log").string());
  ASSERT_GT(app, 0);
  if (!WaitForFile(ready, 15)) {
    Stop(app);
    FAIL() << "the window showed no frames; see " << (dir / "app.log");
  }
  const std::string window = FindWindow(1);
  if (window.empty()) {
    Stop(app);
    FAIL() << "no window titled musictoy";
  }
  auto click = [&](int x, int y) { ClickWindow(window, x, y); };
  // Window pixels (origin top-left): the background, the button twice, then the close button.
  click(1100, 100);
  click(640, 360);
  click(560, 300);
  click(1180, 60);
  const int code = WaitFor(app, 15);
  if (code == -1) Stop(app);
  ASSERT_EQ(code, 0) << "the close button did not end the program; see " << (dir / "app.log");

  std::ifstream in(out);
  std::stringstream clicks;
  clicks << in.rdbuf();
  EXPECT_EQ(clicks.str(), "clicked\nclicked\n");

  // The screenshot at exit is of the window's frame, at the window's size.
  Image img;
  ASSERT_TRUE(ReadPng(shot.string(), img));
  EXPECT_EQ(img.Width(), 1280);
  EXPECT_EQ(img.Height(), 720);
  EXPECT_EQ(img.ColorAt(200, 720 - 175), (Color{1, 0, 0, 1}));
  EXPECT_EQ(img.ColorAt(50, 50), Color::White());
}

}  // namespace
}  // namespace mt::e2e
