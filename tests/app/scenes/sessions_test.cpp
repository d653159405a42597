// Scripted headless sessions of the real app: what the user does, what is on screen, and what the
// output mix holds, sample by sample.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace {

using sessiontest::kFrameSamples;
using sessiontest::Outcome;
using sessiontest::Session;
namespace fs = std::filesystem;

// Commands after "frames N" run N frames after the frame the previous ones ran in; the first
// commands run in frame 1.
TEST_F(Session, LaunchpadPadsSoundInTheirFramesAndAReleasedHoldFallsSilent) {
  const std::string pad = "Launchpad/GameWindow/Grid/Set0_Pad";
  Outcome r = Play("frames 40\n"                                    // frame 1 -> 41
               "press " + pad + "09\n"                          // frame 41: the held loop starts
               "frames 60\n"                                    // -> 101
               "release " + pad + "09\n"                        // frame 101: it stops
               "frames 30\n"                                    // -> 131
               "click " + pad + "01\n"                          // frame 131: a kick
               "frames 60\n"
               "quit\n",
               "--scene launchpad --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(190)));
  EXPECT_LT(Peak(s, 0, FrameStart(41)), 1e-4f);                          // nothing before the press
  EXPECT_GT(Rms(s, FrameStart(41), FrameStart(41) + 4800), 0.02f);      // the loop from its frame on
  EXPECT_GT(Rms(s, FrameStart(95), FrameStart(101)), 0.005f);           // still looping while held
  EXPECT_LT(Peak(s, FrameStart(101), FrameStart(131)), 1e-4f);          // silence after the release
  EXPECT_GT(Rms(s, FrameStart(131), FrameStart(131) + 2400), 0.02f);    // the kick
}

TEST_F(Session, DrumKitTogglesLoopSideBySideAndAHoldStopsOnRelease) {
  const std::string kit = "DrumKit/Kit/";
  Outcome r = Play("frames 10\n"
               "click " + kit + "LoopGroove\n"    // frame 11: groove on
               "frames 40\n"
               "click " + kit + "LoopShaker\n"    // frame 51: shaker on beside it
               "frames 40\n"
               "click " + kit + "LoopGroove\n"    // frame 91: groove off, shaker on
               "frames 40\n"
               "click " + kit + "LoopShaker\n"    // frame 131: all off
               "frames 20\n"
               "press " + kit + "LoopBass\n"      // frame 151: held bass
               "frames 40\n"
               "release " + kit + "LoopBass\n"    // frame 191
               "frames 30\n"
               "expect " + kit + "LoopGroove/LoopMark active\n"
               "quit\n",
               "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  EXPECT_LT(Peak(s, 0, FrameStart(11)), 1e-4f);
  const float groove = Rms(s, FrameStart(11), FrameStart(51));
  const float both = Rms(s, FrameStart(51), FrameStart(91));
  const float shaker = Rms(s, FrameStart(91), FrameStart(131));
  EXPECT_GT(groove, 0.01f);
  EXPECT_GT(shaker, 0.002f);
  EXPECT_GT(both, groove);  // the second loop adds to the first
  EXPECT_LT(Peak(s, FrameStart(131), FrameStart(151)), 1e-4f);
  EXPECT_GT(Rms(s, FrameStart(151), FrameStart(191)), 0.01f);
  EXPECT_LT(Peak(s, FrameStart(191), FrameStart(220)), 1e-4f);
}

TEST_F(Session, MenuPicksASetOpensTheLaunchpadGoesBackAndOpensTheDrumKit) {
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "expect Menu/SelectContainer2 active\n"
      "expect Menu/SelectContainer inactive\n"
      "click Menu/SelectContainer2/Right\n"
      "expect Menu/SelectContainer2/Sets/Set1 active\n"
      "expect Menu/SelectContainer2/Sets/Set0 inactive\n"
      // Set 1 is bought first, with the coins of the first run.
      "expect Menu/SelectContainer2/Sets/Set1/Play inactive\n"
      "click Menu/Rewards/ShopLock/Unlock\n"
      "click Menu/Rewards/ShopLockDialog/Panel/Yes\n"
      "frames 1\n"
      "click Menu/SelectContainer2/Sets/Set1/Play\n"
      "frames 1\n"
      "expect LoadingScreen/Overlay active\n"
      "expect LoadingScreen/Overlay/Label text Loading\n"
      "frames 1\n"
      "expect Launchpad exists\n"
      "expect Menu missing\n"
      "frames 40\n"
      "expect LoadingScreen/Overlay inactive\n"
      "expect Launchpad/GameWindow/Grid/Set1_Pad01 active\n"
      "expect Launchpad/GameWindow/Grid/Set0_Pad01 inactive\n"
      "expect Launchpad/Backgrounds/Background1 active\n"
      "expect Launchpad/Backgrounds/Background0 inactive\n"
      "key escape\n"
      "frames 3\n"
      "expect Menu exists\n"
      "click Menu/SelectContainer/Right\n"
      "click Menu/SelectContainer/Items/DrumKit/Play\n"
      "frames 1\n"
      "expect LoadingScreen/Overlay active\n"
      "frames 2\n"
      "expect DrumKit exists\n"
      "dump\n"
      "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr() << r.out;
  // One overlay and one advert facade across all three screens.
  size_t overlays = 0, facades = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("LoadingScreen ", 0) == 0) ++overlays;
    if (line.rfind("Ads ", 0) == 0) ++facades;
  }
  EXPECT_EQ(overlays, 1u);
  EXPECT_EQ(facades, 1u);
}

TEST_F(Session, TheStoredSetSurvivesARestart) {
  ASSERT_EQ(Play("frames 2\nclick Menu/SelectContainer/Items/Launchpad/Play\n"
                 "click Menu/SelectContainer2/Right\nclick Menu/Rewards/ShopLock/Unlock\n"
                 "click Menu/Rewards/ShopLockDialog/Panel/Yes\nframes 1\n"
                 "click Menu/SelectContainer2/Sets/Set1/Play\nframes 3\nquit\n")
                .exitCode,
            0);
  Outcome r = Play("frames 40\nexpect Launchpad/Backgrounds/Background1 active\n"
               "expect Launchpad/GameWindow/Grid/Set1_Pad16 active\nquit\n",
               "--scene launchpad");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(Session, CommandLineListsScenesAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::string args;
    int exitCode;
    std::string stdoutHas, stderrHas;
  };
  const Case cases[] = {
      {"--list-scenes", 0, "menu\nlaunchpad\ndrumkit\n", ""},
      {"--bogus", 2, "", "The following argument was not expected: --bogus"},
      {"--frames many", 2, "", "--frames"},
      {"--headless --scene nowhere", 2, "", "there is no scene named 'nowhere'"},
      {"--headless --frames 3", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string cmd = std::string(MT_MUSICTOY_BIN) + " --data-dir " + (dir / "data").string() + " " + c.args +
                      " 2>" + (dir / "stderr.txt").string();
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode);
    EXPECT_NE(out.find(c.stdoutHas), std::string::npos) << out;
    EXPECT_NE(Stderr().find(c.stderrHas), std::string::npos) << Stderr();
    if (c.exitCode == 0) {
      EXPECT_EQ(Stderr(), "");  // a plain run says nothing alarming
    }
  }
}

}  // namespace
