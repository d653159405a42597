// Scripted headless sessions of the settings screen: each choice applies at once, is kept in the
// store, and is what a second run of the binary on the same data folder starts with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/player_prefs.h"
#include "engine/services/services.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

// An expect line that does not hold makes the run exit with a nonzero code, so the exit code alone
// carries the script's verdict; the session's stderr is printed to explain a failure.
TEST_F(Session, TheGearInTheMenuOpensTheSettingsAndEscapeGoesBack) {
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/SettingsButton\n"
      "frames 3\n"
      "expect Settings exists\n"
      "expect Settings/TopBar/Title text Settings\n"
      "key escape\n"
      "frames 3\n"
      "expect Settings missing\n"
      "expect Menu exists\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// Four runs on one data folder, so their order matters: the first ends on Russian, the two cases
// read that choice back, the third run puts System in its place, and the last one checks the menu.
TEST_F(Session, TheLanguageChangesAtOnceAndIsTheOneTheNextRunStartsIn) {
  // Russian, English and Russian again: each rebuilds the screen in its language.
  Outcome first = Play(
      "frames 2\n"
      "expect Settings/Language/System sprite button\n"
      "click Settings/Language/Russian\n"
      "frames 3\n"
      "expect Settings/TopBar/Title text Настройки\n"
      "expect Settings/Language/Russian sprite button\n"
      "expect Settings/Language/System sprite rounded_rect\n"
      "expect Settings/Language/Now text \"Тексты сейчас на русском.\"\n"
      "click Settings/Language/English\n"
      "frames 3\n"
      "expect Settings/TopBar/Title text Settings\n"
      "click Settings/Language/Russian\n"
      "frames 3\n"
      "expect Settings/TopBar/Title text Настройки\n"
      "quit\n",
      "--scene settings");
  // Asserted rather than expected: the runs below read the choice this one stores, and would only
  // repeat its failure.
  ASSERT_EQ(first.exitCode, 0) << Stderr();

  // The title shows the language in force and lit names the button drawn as chosen. They differ
  // when the command line overrides the store: with --lang en the title is English while Russian
  // stays lit.
  struct Case {
    std::string what, args, title, lit;
  };
  const Case cases[] = {
      {"the stored choice", "--scene settings", "Настройки", "Russian"},
      // The command line wins over the stored choice, and leaves it stored.
      {"--lang en", "--scene settings --lang en", "Settings", "Russian"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The title goes into the script without quotes, which works for one word; texts with spaces
    // are quoted in these scripts.
    Outcome r = Play("frames 2\nexpect Settings/TopBar/Title text " + c.title + "\nexpect Settings/Language/" + c.lit +
                         " sprite button\nquit\n",
                     c.args);
    EXPECT_EQ(r.exitCode, 0) << Stderr();
  }

  // "System" is the device's language again (the session's is English), now and at the next start.
  Outcome system = Play(
      "frames 2\n"
      "click Settings/Language/System\n"
      "frames 3\n"
      "expect Settings/TopBar/Title text Settings\n"
      "expect Settings/Language/System sprite button\n"
      "quit\n",
      "--scene settings");
  EXPECT_EQ(system.exitCode, 0) << Stderr();
  // Started without --scene, this run opens on the menu, where the English "Shop" shows that the
  // choice of System outlived the run that made it.
  Outcome again = Play("frames 2\nexpect Menu/TopBar/ShopButton/Text text Shop\nquit\n");
  EXPECT_EQ(again.exitCode, 0) << Stderr();
}

// The touch at x 574 is 70 of the track's 140 units along, hence 50%. It comes after Mute, and the
// label still reads Muted, so moving the slider must not unmute; the level shows only once the
// second run unmutes on the menu.
TEST_F(Session, MenuMusicVolumeAndMuteAreTheMenusOwnSettings) {
  // The slider's track runs from x 504 to 644 at y 446: its middle is half the volume.
  Outcome first = Play(
      "frames 2\n"
      "click Settings/MenuMusic/Off\n"
      "click Settings/SoundControls/Mute\n"
      "touch down 574 446\n"
      "frames 1\n"
      "touch up 574 446\n"
      "frames 2\n"
      "expect Settings/MenuMusic/Off sprite button\n"
      "expect Settings/MenuMusic/On sprite rounded_rect\n"
      "expect Settings/SoundControls/Level text Muted\n"
      "quit\n",
      "--scene settings");
  ASSERT_EQ(first.exitCode, 0) << Stderr();
  // This run goes the other way too: what is unmuted and switched on in the menu must show on the
  // settings screen opened from it.
  Outcome menu = Play(
      "frames 2\n"
      "expect Menu/TopBar/MusicSwitch/Text text \"Menu music: off\"\n"
      "expect Menu/TopBar/SoundControls/Level text Muted\n"
      // Unmuted on the menu, the level set on the settings screen shows.
      "click Menu/TopBar/SoundControls/Mute\n"
      "expect Menu/TopBar/SoundControls/Level text \"Volume 50%\"\n"
      "click Menu/TopBar/MusicSwitch\n"
      "click Menu/SelectContainer/SettingsButton\n"
      "frames 3\n"
      "expect Settings/MenuMusic/On sprite button\n"
      "expect Settings/SoundControls/Level text \"Volume 50%\"\n"
      "quit\n");
  EXPECT_EQ(menu.exitCode, 0) << Stderr();
}

TEST_F(Session, ResetProgressAsksFirstThenClearsWhatWasEarnedAndKeepsTheRest) {
  const std::string store = (dir / "data" / "prefs.sqlite").string();
  // The script below expects "8 saved values cleared", which is the length of this list; a key
  // added here changes that number.
  const char* const progress[] = {"shopcurrency",    "lockitem_3",    "shopitem_0_quantity", "shoplistitem_1",
                                  "timebaseditem_1", "Reward_Tg_url", "ApplovinNoAds",       "rhythm_best_0"};
  const char* const kept[] = {"MasterVolume",           "MenuMusic",        "Language", "GameDubstepIndex",
                              "rhythm_audio_offset_ms", "MidiMap_launchpad"};
  {
    // The block ends the life of this Services before the binary starts on the same file. The
    // PlayerPrefs calls are static and name no store, so OpenPreferences comes first.
    mt::Services earlier;  // an earlier run earned all of this
    earlier.OpenPreferences(store);
    for (const char* key : progress) mt::PlayerPrefs::SetInt(key, 7);
    // Replaces the 7 from the loop with a text, as the number is too large for a 32-bit integer.
    // It is still one key, so the count of cleared values stays 8.
    mt::PlayerPrefs::SetString("timebaseditem_1", "638000000000000000");
    for (const char* key : kept) mt::PlayerPrefs::SetInt(key, 1);
    // Replaces the 1 from the loop with a real language, in keeping with the English texts the
    // script expects.
    mt::PlayerPrefs::SetString("Language", "en");
  }
  // An ofstream does not create folders, so without this the recording would never be written and
  // the check for it at the end would fail.
  std::filesystem::create_directories(dir / "music" / "musictoy");
  const std::filesystem::path recording = dir / "music" / "musictoy" / "take.wav";
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // session starts. Only its existence is checked later.
  std::ofstream(recording) << "RIFF";

  Outcome r = Play(
      "frames 2\n"
      // Cancelled twice (Escape, then the Cancel button): nothing goes.
      "click Settings/ResetProgress\n"
      "frames 1\n"
      "expect Settings/ResetConfirm active\n"
      "key escape\n"
      "frames 2\n"
      "expect Settings/ResetConfirm inactive\n"
      "expect Settings exists\n"
      "click Settings/ResetProgress\n"
      "click Settings/ResetConfirm/Panel/Cancel\n"
      "expect Settings/ResetConfirm inactive\n"
      "expect Settings/ResetResult text \"\"\n"
      "click Settings/ResetProgress\n"
      "click Settings/ResetConfirm/Panel/Reset\n"
      "frames 1\n"
      "expect Settings/ResetConfirm inactive\n"
      "expect Settings/ResetResult text \"Progress reset: 8 saved values cleared. Recordings and settings were "
      "kept.\"\n"
      // A second reset finds nothing left.
      "click Settings/ResetProgress\n"
      "click Settings/ResetConfirm/Panel/Reset\n"
      "expect Settings/ResetResult text \"There was no progress to reset.\"\n"
      "quit\n",
      "--scene settings");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  {
    // Opened anew after the binary has exited, so the keys are read from the file. Only their
    // presence is compared, not their values.
    mt::Services after;
    after.OpenPreferences(store);
    for (const char* key : progress) EXPECT_FALSE(mt::PlayerPrefs::HasKey(key)) << key;
    for (const char* key : kept) EXPECT_TRUE(mt::PlayerPrefs::HasKey(key)) << key;
  }
  EXPECT_TRUE(std::filesystem::exists(recording));
  // The menu grants the first-run coins again.
  Outcome menu = Play("frames 2\nexpect Menu/TopBar/Balance/Value/Amount text 1000\nquit\n");
  EXPECT_EQ(menu.exitCode, 0) << Stderr();
}

// The expected figures are (block + 96) / 48 in milliseconds: 128 gives 224 / 48 = 4.7, 512 gives
// 608 / 48 = 12.7 and 64 gives 160 / 48 = 3.3.
TEST_F(Session, TheOutputAndItsBlockSizeAreReopenedAtOnceAndAtTheNextStart) {
  // Latency: one block and the limiter's 96 frames of look-ahead, at 48 kHz.
  Outcome first = Play(
      "frames 2\n"
      "expect Settings/Output/Default sprite button\n"
      "expect Settings/Buffer/Frames128 sprite button\n"
      "expect Settings/Buffer/Latency text \"Latency at least 4.7 ms\"\n"
      "click Settings/Buffer/Frames512\n"
      "frames 1\n"
      "expect Settings/Buffer/Latency text \"Latency at least 12.7 ms\"\n"
      "click Settings/Buffer/Frames64\n"
      "frames 1\n"
      "expect Settings/Buffer/Latency text \"Latency at least 3.3 ms\"\n"
      "click Settings/Output/Device2\n"
      "frames 1\n"
      "expect Settings/Output/Device2/Text text \"Headless headphones\"\n"
      "expect Settings/Output/Device2 sprite button\n"
      "expect Settings/Output/Default sprite rounded_rect\n"
      "quit\n",
      "--scene settings");
  ASSERT_EQ(first.exitCode, 0) << Stderr();
  // The last clicks count: Frames64 replaced Frames512, and Device2 replaced the default.
  Outcome second = Play(
      "frames 2\n"
      "expect Settings/Output/Device2 sprite button\n"
      "expect Settings/Buffer/Frames64 sprite button\n"
      "expect Settings/Buffer/Latency text \"Latency at least 3.3 ms\"\n"
      "expect Settings/Output/Missing missing\n"
      "quit\n",
      "--scene settings");
  EXPECT_EQ(second.exitCode, 0) << Stderr();
  // A stored output that is found gives no warning, unlike the one in the next test.
  EXPECT_EQ(Stderr(), "");
}

// Two stored values are unusable at once, and each falls back on its own: the output to Default,
// the block size to 128. The run still ends with exit code 0.
TEST_F(Session, AStoredOutputThatIsGoneFallsBackToTheDefaultAndSaysSo) {
  {
    mt::Services earlier;  // chosen on a machine whose output has gone since
    earlier.OpenPreferences((dir / "data" / "prefs.sqlite").string());
    mt::PlayerPrefs::SetString("AudioDevice", "USB speakers");
    mt::PlayerPrefs::SetInt("AudioBufferFrames", 100);  // not a size the screen offers: the default
  }
  Outcome r = Play(
      "frames 2\n"
      "expect FailureNotice active\n"
      "expect Settings/Output/Default sprite button\n"
      "expect Settings/Output/Missing text \"USB speakers is not there: the default output plays.\"\n"
      "expect Settings/Buffer/Frames128 sprite button\n"
      "quit\n",
      "--scene settings");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  // The fallback is reported twice, on the screen for the player and in the log, where the line is
  // searched for among whatever else is there.
  EXPECT_NE(Stderr().find("The audio output 'USB speakers' is not there; playing on the default output"),
            std::string::npos)
      << Stderr();
}

TEST_F(Session, TheInterfaceScaleSizesTheWindowAtTheNextStartUnlessASizeIsGiven) {
  Outcome first = Play(
      "frames 2\n"
      "expect Settings/Scale/Scale100 sprite button\n"
      "click Settings/Scale/Scale150\n"
      "expect Settings/Scale/Scale150 sprite button\n"
      "expect Settings/Scale/Scale100 sprite rounded_rect\n"
      "quit\n",
      "--scene settings");
  ASSERT_EQ(first.exitCode, 0) << Stderr();
  struct Case {
    std::string args;
    int width, height;
  };
  // At 150% the window is 1920 by 1080, which is 1.5 times 1280 by 720. With --size the given
  // numbers are used unscaled, yet Scale150 stays lit because the stored choice is untouched.
  const Case cases[] = {{"", 1920, 1080}, {"--size 800x600", 800, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r =
        Play("frames 2\nexpect Settings/Scale/Scale150 sprite button\n" + ScreenshotLine("start.png") + "quit\n",
             "--scene settings " + c.args);
    // Stops the test before the picture is read: a failed run may not have written one.
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    // The screenshot's dimensions stand for the window's size.
    const mt::Image shot = Shot("start.png");
    EXPECT_EQ(shot.Width(), c.width);
    EXPECT_EQ(shot.Height(), c.height);
  }
}

}  // namespace

}  // namespace musictoy
