// Scripted headless sessions of the adverts across scene loads, as a user meets them: the
// interstitial a Play click brings up, its cooldown, and a banner that loads on a later screen.
// What is on screen is read from screenshots; what the pads do from the recorded output mix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;
using apptest::ShareOfColor;

// The simulated interstitial's backdrop and the banner's face, as the advert view draws them.
const mt::Color kInterstitial{0.16f, 0.18f, 0.3f, 1};
const mt::Color kBanner{0.95f, 0.95f, 0.97f, 1};

// Canvas points a finger taps: the interstitial's close cross, and the launchpad's kick pad.
const std::string kTapCross = "tap 1230 670\n";
const std::string kTapKick = "tap 430 580\n";

const std::string kOpenDrumKit =
    "click Menu/SelectContainer/Right\n"
    "click Menu/SelectContainer/Items/DrumKit/Play\n";
const std::string kOpenLaunchpad =
    "click Menu/SelectContainer/Items/Launchpad/Play\n"
    "click Menu/SelectContainer2/Sets/Set0/Play\n";
const std::string kBackToMenu = "click DrumKit/TopBar/Back\n";

// The interstitial covers the screen: its backdrop fills a corner well away from its texts.
bool InterstitialShown(const mt::Image& shot) { return ShareOfColor(shot, 40, 40, 400, 300, kInterstitial) > 0.95f; }
// The banner's face fills most of the strip at the bottom centre (its text takes the rest).
float BannerShare(const mt::Image& shot) { return ShareOfColor(shot, 290, 10, 990, 80, kBanner); }

TEST_F(Session, TheInterstitialOfAPlayClickClosesWithItsCrossAndThePadsThenPlay) {
  Outcome r = Play("wait 2\n"              // the network starts and loads its first interstitial
                       + kOpenLaunchpad +  // frame 121: the load starts and the interstitial comes up
                       "frames 60\n" + ScreenshotLine("shown.png") + kTapCross +  // frame 181
                       "frames 10\n" + ScreenshotLine("closed.png") + kTapKick +  // frame 192
                       "frames 60\n"
                       "quit\n",
                   "--record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_TRUE(InterstitialShown(Shot("shown.png")));
  EXPECT_FALSE(InterstitialShown(Shot("closed.png")));
  const std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(250)));
  EXPECT_LT(Peak(s, FrameStart(140), FrameStart(191)), 1e-4f);        // the launchpad is quiet
  EXPECT_GT(Rms(s, FrameStart(192), FrameStart(192) + 2400), 0.02f);  // until the kick is tapped
}

TEST_F(Session, PadKeysDoNotReachPadsUnderTheInterstitialAndEscapeClosesIt) {
  Outcome r = Play("wait 2\n" + kOpenLaunchpad +  // frame 121
                       "frames 60\n"
                       "key 1\n"  // frame 181: the kick's key, under the interstitial
                       "frames 30\n"
                       "key escape\n"  // frame 212: the interstitial closes
                       "frames 10\n"
                       "key 1\n"  // frame 223
                       "frames 60\n"
                       "quit\n",
                   "--record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(280)));
  EXPECT_LT(Peak(s, FrameStart(140), FrameStart(222)), 1e-4f);
  EXPECT_GT(Rms(s, FrameStart(223), FrameStart(223) + 2400), 0.02f);
}

TEST_F(Session, LoadsTenSecondsApartShowOneInterstitialAndOneAMinuteAfterTheFirstShowsTheNext) {
  Outcome r = Play(
      "wait 2\n" + kOpenDrumKit +  // t = 2: the first load
          "wait 1\n" + ScreenshotLine("first.png") + kTapCross + "wait 9\n" +
          kBackToMenu +                                                             // t = 12: ten seconds later
          "wait 1\n" + ScreenshotLine("second.png") + "wait 50\n" + kOpenDrumKit +  // t = 63: a minute after the first
          "wait 1\n" + ScreenshotLine("third.png") + kTapCross + "wait 1\n" + ScreenshotLine("closed.png") + "quit\n",
      "--fps 30");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_TRUE(InterstitialShown(Shot("first.png")));
  EXPECT_FALSE(InterstitialShown(Shot("second.png")));
  EXPECT_TRUE(InterstitialShown(Shot("third.png")));
  EXPECT_FALSE(InterstitialShown(Shot("closed.png")));
}

TEST_F(Session, ABannerThatLoadsAfterSceneChangesIsDrawn) {
  struct Case {
    const char* what;
    std::string loads;
  };
  const Case cases[] = {
      {"on the second screen", kOpenDrumKit},
      {"after five loads back and forth", kOpenDrumKit + "wait 1\n" + kBackToMenu + "wait 1\n" + kOpenDrumKit +
                                              "wait 1\n" + kBackToMenu + "wait 1\n" + kOpenLaunchpad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every load of the network takes 6 s, so the banner arrives after the last scene change.
    Outcome r = Play("frames 2\n" + ScreenshotLine("before.png") + c.loads + "wait 1\n" +
                         ScreenshotLine("loading.png") + "wait 7\n" + ScreenshotLine("banner.png") + "quit\n",
                     "--fps 30 --ads-load-time 6");
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    EXPECT_LT(BannerShare(Shot("before.png")), 0.05f);
    EXPECT_LT(BannerShare(Shot("loading.png")), 0.05f);
    EXPECT_GT(BannerShare(Shot("banner.png")), 0.6f);
  }
}

}  // namespace

}  // namespace musictoy
