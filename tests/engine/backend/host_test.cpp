/*
 * Runs the engine's host loop without a window and checks its exit code, how many frames it ran
 * and the files it wrote. The fixture loads a one-button scene into an Engine, and each test then
 * fills a HostOptions and hands both to RunHost. A run ends by frame count, by the end of a
 * script, by a script error or by a quit request. Results are read back from the global Time, the
 * captured log, the click counter or the PNG files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/backend/host.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/render/png.h"
#include "engine/ui/button.h"
#include "engine/ui/sprite.h"

namespace mt {
namespace {

namespace fs = std::filesystem;

class HeadlessHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mt_host_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    // The red 300 by 200 button is centred on (640, 360), the point the script test taps and, at
    // half scale, the pixel the screenshot test reads.
    engine.RegisterScene("s", [this] {
      GameObject* b = GameObject::Create("ok");
      b->transform.localPosition = {640, 360, 0};
      auto* s = b->AddComponent<Sprite>();
      s->SetDimensions(300, 200);
      s->color = {1, 0, 0, 1};
      b->AddComponent<Button>()->onClick += Callback::Named(this, "c", [this] { ++clicks; });
    });
    engine.LoadScene("s");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Script(const std::string& text) {
    std::string p = (dir / "session.txt").string();
    std::ofstream(p) << text;
    return p;
  }
  fs::path dir;
  Engine engine;
  int clicks = 0;
};

TEST_F(HeadlessHost, RunsTheGivenNumberOfFramesAtTheFixedRate) {
  HostOptions o;
  o.headless = true;
  o.frames = 30;
  o.fps = 30;
  EXPECT_EQ(RunHost(engine, o), 0);
  EXPECT_EQ(Time::FrameCount(), 30);
  // 30 frames of 1/30 s make exactly one second, so the tight tolerance holds only if time
  // advances by the fixed step and not by the wall clock.
  EXPECT_NEAR(Time::RealtimeSinceStartup(), 1.0, 1e-9);
}

TEST_F(HeadlessHost, AScreenshotAloneRunsOneSecondThenWritesThePicture) {
  HostOptions o;
  o.headless = true;
  o.fps = 30;
  o.screenshotPath = (dir / "shot.png").string();
  LogCapture log;
  EXPECT_EQ(RunHost(engine, o), 0);
  // No frame count is set, so the one second at 30 fps gives 30 frames.
  EXPECT_EQ(Time::FrameCount(), 30);
  EXPECT_TRUE(fs::exists(dir / "shot.png"));
  EXPECT_TRUE(log.Texts(LogLevel::Warning).empty());
}

TEST_F(HeadlessHost, AScriptDrivesTheSessionAndEndsIt) {
  HostOptions o;
  o.headless = true;
  o.scriptPath = Script("frames 3\ntap 640 360\nclick ok\nwait 0.5\n");
  EXPECT_EQ(RunHost(engine, o), 0);
  // One click comes from the tap at the button's position, the other from the click by object
  // name.
  EXPECT_EQ(clicks, 2);
  EXPECT_LT(Time::FrameCount(), 60);  // it stopped when the script was done
}

TEST_F(HeadlessHost, ABadScriptLineGivesExitCodeTwoBeforeAnyFrame) {
  LogCapture cap;
  HostOptions o;
  o.headless = true;
  o.scriptPath = Script("frames 1\nfly away\n");
  EXPECT_EQ(RunHost(engine, o), 2);
  EXPECT_EQ(Time::FrameCount(), 0);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Script line 2: unknown command 'fly': fly away"));
}

TEST_F(HeadlessHost, ABadPathWhileRunningGivesExitCodeTwo) {
  HostOptions o;
  o.headless = true;
  o.scriptPath = Script("click missing/thing\nframes 100\n");
  EXPECT_EQ(RunHost(engine, o), 2);
  // The line parses, so the missing object is found only once the loop runs; the failure ends it
  // in frame 1, before the 100 frames asked for.
  EXPECT_EQ(Time::FrameCount(), 1);
}

TEST_F(HeadlessHost, AMissingScriptFileGivesExitCodeTwo) {
  LogCapture cap;
  HostOptions o;
  o.headless = true;
  o.scriptPath = (dir / "nope.txt").string();
  EXPECT_EQ(RunHost(engine, o), 2);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Script couldn't be read: '" + o.scriptPath + "'"));
}

// A folder would read as an empty script; a named pipe would block the open until written to.
TEST_F(HeadlessHost, AFolderOrAPipeGivenAsTheScriptGivesExitCodeTwo) {
  const std::filesystem::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.string(), fifo.string()}) {
    SCOPED_TRACE(path);
    // A fresh capture for each path keeps the first path's error from satisfying the check for the
    // second.
    LogCapture cap;
    HostOptions o;
    o.headless = true;
    o.scriptPath = path;
    EXPECT_EQ(RunHost(engine, o), 2);
    EXPECT_EQ(Time::FrameCount(), 0);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "Script couldn't be read: '" + o.scriptPath + "'"));
  }
}

TEST_F(HeadlessHost, ScreenshotsAtExitAndFromTheScriptAreWritten) {
  HostOptions o;
  o.headless = true;
  o.width = 640;
  o.height = 360;
  o.scriptPath = Script("screenshot " + (dir / "mid.png").string() + "\nframes 2\n");
  o.screenshotPath = (dir / "last.png").string();
  EXPECT_EQ(RunHost(engine, o), 0);
  for (const char* name : {"mid.png", "last.png"}) {
    Image img;
    ASSERT_TRUE(ReadPng((dir / name).string(), img)) << name;
    EXPECT_EQ(img.Width(), 640);
    EXPECT_EQ(img.Height(), 360);
    // At 640 by 360 the button covers about x 245 to 395 and y 130 to 230, so (10, 10) below shows
    // background.
    EXPECT_EQ(img.ColorAt(320, 180), (Color{1, 0, 0, 1}));  // the button, at half scale
    EXPECT_EQ(img.ColorAt(10, 10), Color::Black());
  }
}

TEST_F(HeadlessHost, QuitRequestedByTheAppEndsTheLoop) {
  engine.AddFrameHook(FramePhase::LateUpdate, [this] {
    // With no frame count or script given, this request is what stops the run, and frame 4 is the
    // last one counted.
    if (Time::FrameCount() == 4) engine.RequestQuit();
  });
  HostOptions o;
  o.headless = true;
  EXPECT_EQ(RunHost(engine, o), 0);
  EXPECT_EQ(Time::FrameCount(), 4);
}

}  // namespace
}  // namespace mt
