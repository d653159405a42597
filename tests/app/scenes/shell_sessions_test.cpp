// Scripted headless sessions of what a newcomer meets first: Escape closing what is on top before
// going back, the texts in the device's language, a notice when the app cannot sound, a stored set
// the launchpad does not know, and the key hints on the pads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/player_prefs.h"
#include "engine/services/services.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;
using apptest::ShareOfColor;

TEST_F(Session, EscapeClosesTheTopmostThingFirstAndOnlyThenGoesBack) {
  Outcome r = Play(
      "wait 2\n"
      // On the menu: the set panel closes first; then Escape asks before quitting.
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "key escape\n"
      "frames 2\n"
      "expect Menu/SelectContainer2 inactive\n"
      "expect Menu/SelectContainer active\n"
      "expect Menu/QuitNotice inactive\n"
      // The drum kit opens behind an interstitial: Escape closes the advert, not the screen.
      "click Menu/SelectContainer/Right\n"
      "click Menu/SelectContainer/Items/DrumKit/Play\n"
      "frames 3\n"
      "expect AdsView/AdInterstitial active\n"
      "key escape\n"
      "frames 2\n"
      "expect AdsView/AdInterstitial inactive\n"
      "expect DrumKit exists\n"
      "key escape\n"
      "frames 3\n"
      "expect Menu exists\n"
      // Back on the launchpad with its help open: Escape closes the help, then goes back.
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "click Menu/SelectContainer2/Sets/Set0/Play\n"
      "frames 30\n"
      "click Launchpad/GameWindow/TopBar/Help\n"
      "expect Launchpad/HelpWindow active\n"
      "key escape\n"
      "frames 2\n"
      "expect Launchpad/HelpWindow inactive\n"
      "expect Launchpad exists\n"
      "key escape\n"
      "frames 3\n"
      "expect Menu exists\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(Session, EscapeOnTheMenuWithNothingOpenQuitsOnlyOnASecondPress) {
  Outcome r = Play(
      "frames 2\n"
      "key escape\n"
      "frames 2\n"
      "expect Menu/QuitNotice active\n"
      "expect Menu/QuitNotice/Text text \"Press Escape again to quit\"\n"
      "wait 4\n"  // unanswered, the question goes away
      "expect Menu/QuitNotice inactive\n"
      "key escape\n"
      "frames 2\n"
      "key escape\n"
      "frames 3\n"
      // Not reached when the second press has quit: it would fail the session.
      "expect Menu missing\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(Session, TheTextsFollowTheLanguageAskedFor) {
  struct Case {
    std::string args;
    std::string play, loading;
    std::string warning;  // in the log, or "" for none
  };
  const Case cases[] = {
      {"--lang ru", "Играть", "Загрузка", ""},
      {"--lang en", "Play", "Loading", ""},
      {"--lang xx", "Play", "Loading", "There are no texts in the language 'xx'; using 'en'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Play(
        "frames 2\n"
        "click Menu/SelectContainer/Items/Launchpad/Play\n"
        "expect Menu/SelectContainer2/Sets/Set0/Play/Text text \"" +
            c.play +
            "\"\n"
            "click Menu/SelectContainer2/Sets/Set0/Play\n"
            "frames 1\n"
            "expect LoadingScreen/Overlay/Label text \"" +
            c.loading +
            "\"\n"
            "quit\n",
        c.args);
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    if (c.warning.empty())
      EXPECT_EQ(Stderr(), "");
    else
      EXPECT_NE(Stderr().find(c.warning), std::string::npos) << Stderr();
  }
}

TEST_F(Session, ASoundFolderWithoutClipsIsSaidOnTheScreenAndTheAppRunsOn) {
  const std::filesystem::path empty = dir / "empty-sounds";
  std::filesystem::create_directories(empty);
  struct Case {
    std::string folder, says, log;
  };
  const Case cases[] = {
      {(dir / "no-such-folder").string(), "is missing", "which does not exist"},
      {empty.string(), "holds no sound clip", "which holds no sound clip"},
  };
  const mt::Color strip{0.45f, 0.12f, 0.10f, 1};  // the notice's face, drawn over the screen
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    Outcome r = Play(
        "frames 2\n"
        "expect FailureNotice active\n"
        "dump\n" +
            ScreenshotLine("notice.png") +
            "click Menu/SelectContainer/Right\n"
            "click Menu/SelectContainer/Items/DrumKit/Play\n"
            "frames 3\n"
            "click DrumKit/Kit/Kick\n"  // a silent press, not a crash
            "expect FailureNotice active\n"
            "click FailureNotice\n"  // a click puts it away
            "expect FailureNotice inactive\n"
            "quit\n",
        "--sounds " + c.folder);
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    // The notice breaks its lines to fit its box (at a space, or after a '/' of the folder): what
    // it says is there once the breaks are out.
    std::string spaced = r.out, unbroken = r.out;
    for (size_t at; (at = spaced.find("\\n")) != std::string::npos;) spaced.replace(at, 2, " ");
    for (size_t at; (at = unbroken.find("\\n")) != std::string::npos;) unbroken.erase(at, 2);
    EXPECT_NE(spaced.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(unbroken.find(c.folder), std::string::npos) << r.out;
    EXPECT_NE(Stderr().find("Can't find sounds in dir _assets/Resources/Sounds_!"), std::string::npos);
    EXPECT_NE(Stderr().find("The sound folder searched was '" + c.folder + "', " + c.log), std::string::npos)
        << Stderr();
    // Blended over the menu's dark background, the box keeps most of its red.
    EXPECT_GT(ShareOfColor(Shot("notice.png"), 16, 16, 264, 100, strip, 12), 0.5f);
  }
}

TEST_F(Session, AStoredSetTheLaunchpadDoesNotKnowOpensSetZeroWithAWarning) {
  struct Case {
    const char* what;
    int number;
    const char* text;  // stored as text instead when set
    std::string warning;
  };
  const Case cases[] = {
      {"three", 3, nullptr, "\"GameDubstepIndex\" is 3, not 0, 1 or 2; showing set 0"},
      {"minus one", -1, nullptr, "\"GameDubstepIndex\" is -1, not 0, 1 or 2; showing set 0"},
      {"a text", 0, "two", "\"GameDubstepIndex\" is not a number; showing set 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      mt::Services earlier;  // an earlier run left this in its store
      earlier.OpenPreferences((dir / "data" / "prefs.sqlite").string());
      if (c.text)
        mt::PlayerPrefs::SetString("GameDubstepIndex", c.text);
      else
        mt::PlayerPrefs::SetInt("GameDubstepIndex", c.number);
    }
    Outcome r = Play(
        "frames 40\n"
        "expect Launchpad/GameWindow/Grid/Set0_Pad01 active\n"
        "expect Launchpad/Backgrounds/Background0 active\n"
        "expect Launchpad/GameWindow/TopBar/Title text \"Dubstep launchpad: Drop\"\n"
        "quit\n",
        "--scene launchpad");
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    EXPECT_NE(Stderr().find(c.warning), std::string::npos) << Stderr();
  }
}

TEST_F(Session, PadKeyHintsAndTheHelpShowTheUsLettersHeadless) {
  Outcome r = Play(
      "frames 40\n"
      "expect Launchpad/GameWindow/Grid/Set0_Pad01/KeyHint text 1\n"
      "expect Launchpad/GameWindow/Grid/Set0_Pad05/KeyHint text Q\n"
      "expect Launchpad/GameWindow/Grid/Set0_Pad16/KeyHint text V\n"
      "click Launchpad/GameWindow/TopBar/Help\n"
      "expect Launchpad/HelpWindow/Panel/Keys text \"Keys 1234 / QWER / ASDF / ZXCV play the pads.\"\n"
      "quit\n",
      "--scene launchpad");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
