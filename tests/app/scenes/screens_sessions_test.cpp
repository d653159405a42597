// Scripted sessions of the instrument screens and the menu as a user meets them: from the menu to
// a screen and the action there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/support/clip_match.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

// The menu's music off (so the output mix holds only what the screen plays), then the drum kit.
const std::string kMenuToDrumKit =
    "frames 2\n"
    "click Menu/TopBar/MusicSwitch\n"
    "click Menu/SelectContainer/Right\n"
    "click Menu/SelectContainer/Items/DrumKit/Play\n"
    "frames 5\n";

// The first sample louder than `floor` after 50 ms of silence (the menu's music
// plays for a frame or two before its switch), or -1.
int64_t Onset(const std::vector<float>& s, float floor = 1e-3f) {
  int64_t quiet = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) <= floor)
      ++quiet;
    else if (quiet >= 2400)
      return static_cast<int64_t>(i);
    else
      quiet = 0;
  }
  return -1;
}

// A key belongs to its drum: the kick is on D whether the ride (a key before it) is locked or not,
// and D plays the kick (the ride is on 4).
TEST_F(Session, DrumKeysBelongToTheirDrumsWhenTheRideUnlocks) {
  Outcome r = Play(kMenuToDrumKit +
                       "expect DrumKit/Kit/Ride inactive\n"
                       "expect DrumKit/Kit/Kick/KeyHint text D\n"
                       "expect DrumKit/Kit/Clap/KeyHint text Z\n"
                       "key d\n"
                       "frames 30\n"
                       "key 4\n"  // the ride, locked: it says why it plays nothing
                       "frames 1\n"
                       "expect Toast text \"Ride is locked: watch a video to play it\"\n"
                       "frames 200\n"
                       "wait 2\n"  // the simulated network loads a video
                       "click DrumKit/Kit/RideLocked\n"
                       "click DrumKit/Rewards/SimpleLockDialog/Panel/Yes\n"
                       "wait 20\n"
                       "click AdsView/AdRewarded/Close\n"
                       "frames 3\n"
                       "expect DrumKit/Kit/Ride active\n"
                       "expect DrumKit/Kit/Ride/KeyHint text 4\n"
                       "expect DrumKit/Kit/Kick/KeyHint text D\n"
                       "expect DrumKit/Kit/Clap/KeyHint text Z\n"
                       "quit\n",
                   "--record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> s = Recorded();
  const int64_t onset = Onset(s);
  ASSERT_GT(onset, 0);
  double match = 0;
  const std::vector<float> kick = apptest::PackClip("kit_kick");
  apptest::BestLag(s, kick, onset - 1200, onset + 100, onset, onset + 4800, &match);
  EXPECT_GT(match, 0.9) << "the first sound is not the kick";
}

// The set panel names the set played last only once one was: on a first run it asks for one.
TEST_F(Session, TheMenuNamesTheSetPlayedLastOnlyAfterOneWasPlayed) {
  const std::string current = "Menu/SelectContainer2/CurrentSet";
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "expect Menu/SelectContainer2 active\n"
      "expect " +
      current +
      " text \"Pick a set\"\n"
      "click Menu/SelectContainer2/Sets/Set0/Play\n"
      "frames 5\n"
      "expect Launchpad exists\n"
      "key escape\n"
      "frames 5\n"
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "expect " +
      current +
      " text \"Set played last: Drop\"\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// Each screen's card on the menu shows a picture of its own (not the gifts' star and play icons).
TEST_F(Session, EachMenuCardShowsAPictureOfItsScreen) {
  const std::string items = "Menu/SelectContainer/Items/";
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/Right\n"
      "expect " +
      items +
      "DrumKit/Band/Icon sprite icon_drum\n"
      "click Menu/SelectContainer/Right\n"
      "expect " +
      items +
      "DJ/Band/Icon sprite icon_vinyl\n"
      "click Menu/SelectContainer/Right\n"
      "expect " +
      items +
      "Rhythm/Band/Icon sprite icon_lanes\n"
      "expect Menu/TopBar/FreeGift/Icon sprite icon_star\n"
      "expect Menu/TopBar/VideoGift/Icon sprite icon_play\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
