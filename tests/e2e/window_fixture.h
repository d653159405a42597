#pragma once
// A test with an X server of its own: Xvfb on a display it picks, xdotool to drive the windows on
// it, a scratch folder, and the environment that puts a program's window there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"

namespace mt::e2e {

class WindowFixture : public ::testing::Test {
 protected:
  // The scratch folder is the temporary folder's `folderPrefix` followed by the process id.
  explicit WindowFixture(std::string folderPrefix) : folderPrefix_(std::move(folderPrefix)) {}

  void SetUp() override {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    xdotool = FindProgram("xdotool");
    ASSERT_FALSE(xdotool.empty()) << "xdotool is missing (scripts/install-deps installs it)";
    dir = std::filesystem::temp_directory_path() / (folderPrefix_ + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(x.Start(xvfb, (dir / "xvfb.log").string())) << "Xvfb did not start";
    // Under the sanitizer build, the system's GL and D-Bus libraries leave allocations behind at
    // exit; leak checking of the window process would report those, not ours.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    // With SDL's dummy audio driver the app's silent output pulls the mix on a thread of its own,
    // paced like a sound card.
    env = {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=" + asanOptions};
  }
  // The scratch folder stays for a look when the test failed.
  void TearDown() override {
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(dir, ec);
  }

  // The window titled "musictoy", waited for up to `seconds`; "" if none appeared.
  std::string FindWindow(double seconds) {
    std::string window;
    for (int i = 0; i < seconds * 10 && window.empty(); ++i) {
      window = FirstNumber(Capture({xdotool, "search", "--name", "^musictoy$"}, env));
      if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return window;
  }
  // A left click at window pixels (origin top-left).
  void ClickWindow(const std::string& window, int x, int y) {
    Capture({xdotool, "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"}, env);
  }

  std::string xdotool;
  std::filesystem::path dir;
  Xvfb x;
  std::vector<std::string> env;

 private:
  std::string folderPrefix_;
};

}  // namespace mt::e2e
