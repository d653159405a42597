// "My recordings" in headless sessions of the real app: a take recorded and saved on the drum kit,
// listed, played, renamed (each refused name first), put in the trash and brought back; the music
// folder and the trash (a temporary XDG_DATA_HOME) are read on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/date_time.h"
#include "engine/platform/files.h"
#include "tests/app/support/session.h"
#include "tests/app/support/wav_write.h"

namespace musictoy {

namespace {

using apptest::FrameStartOf;
using apptest::Outcome;
namespace fs = std::filesystem;

constexpr int kMicRate = 44100;
const std::string kBar = "DrumKit/TopBar/RecorderBar/";
// Control paths are built by appending a child's name, so this prefix and its neighbours keep
// their trailing slash; a check on the object itself has to cut it off or spell the path out.
const std::string kRow1 = "Recordings/List/Row1/";
const std::string kWindow = "Recordings/RenameWindow/";

// Reads through the stream buffer, so line breaks and a missing final newline are kept. A file
// that cannot be opened yields an empty string, not an error, so two missing files compare equal;
// check that they exist where that matters.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Sets a file's modification time to a local moment.
void Touch(const fs::path& p, const mt::DateTime& local) {
  // The screen shows local times while the file system counts from the Unix epoch in UTC, so the
  // local moment is converted first. Dividing the ticks by the ticks of one second drops any
  // fraction: the stored time is in whole seconds.
  const auto utc = std::chrono::seconds((local.ToUniversalTime().Ticks() - mt::DateTime::UnixEpochTicks) /
                                        mt::TimeSpan::TicksPerSecond);
  // This overload throws when the file does not exist, so the file has to be written before it is
  // touched.
  fs::last_write_time(p, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(utc)));
}

// One test may call Play several times on the same directory: what one session saves, renames or
// deletes is what the next one lists. Pointing XDG_DATA_HOME into that directory puts the trash at
// share/Trash, where a test can read it, and keeps deleted takes out of the user's own trash.
class RecordingsSession : public apptest::Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    environment = "XDG_DATA_HOME=" + (dir / "share").string();
  }
  fs::path Takes() const { return dir / "music" / "DrumKit"; }
  // Records a second and a half of a tone on the drum kit and saves it; the saved file.
  fs::path RecordOnTheDrumKit() {
    // Three seconds of tone outlast the 90 frames (1.5 s at 60 frames a second) between the two
    // presses, so the microphone file does not run out during the take.
    std::vector<int16_t> tone(3 * kMicRate);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 441.0 * i / kMicRate)));
    EXPECT_TRUE(apptest::WriteWav16(dir / "mic.wav", tone, kMicRate));
    Outcome r = Play("frames 10\nclick " + kBar + "StartRecord\nframes 90\nclick " + kBar + "StopRecord\nclick " +
                         kBar + "Save\nframes 2\nquit\n",
                     "--scene drumkit --mic " + (dir / "mic.wav").string());
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    std::vector<fs::path> saved;
    // With the error code, a folder that was never created gives an empty loop instead of an
    // exception, and the count below reports the failure.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(Takes(), ec)) saved.push_back(e.path());
    EXPECT_EQ(saved.size(), 1u);
    // The function returns a value, so it cannot use the ASSERT macros, which need a void
    // function. It returns an empty path on failure instead, and callers assert on that before
    // using the take.
    return saved.empty() ? fs::path() : saved[0];
  }
};

// Three sessions run in turn: one records the take, one switches the menu music off, and one lists
// and plays the take while the output mix is recorded. The mix is then checked in windows placed
// by frame number, so adding or removing frames in the last script moves every window after that
// point.
TEST_F(RecordingsSession, ATakeSavedOnTheDrumKitIsListedAndPlaysFromTheRecorderBarsButton) {
  const fs::path take = RecordOnTheDrumKit();
  ASSERT_FALSE(take.empty());
  // Together with the --clock of the last session, 2027-01-02 10:00, this makes the row's date
  // text predictable: the evening before reads "Yesterday 21:30".
  Touch(take, mt::DateTime(2027, 1, 1, 21, 30));
  const std::string name = take.stem().string();
  // The menu's own music off, so that the menu the screen goes back to is silent.
  ASSERT_EQ(Play("frames 2\nclick Menu/TopBar/MusicSwitch\nexpect Menu/TopBar/MusicSwitch/Text text \"Menu music: "
                 "off\"\nquit\n")
                .exitCode,
            0)
      << Stderr();
  // The recorder bar's button leads to the screen; the play press lands in frame 70.
  Outcome r = Play(
      "frames 10\nclick DrumKit/TopBar/Recordings\nframes 59\n"
      "expect " +
          kRow1 + "Name text " + name +
          "\n"
          "expect " +
          kRow1 +
          "Screen text \"Drum kit\"\n"
          "expect " +
          kRow1 +
          "Length text 0:01\n"
          "expect " +
          kRow1 +
          "Date text \"Yesterday 21:30\"\n"
          "expect Recordings/List/Row2 inactive\n"
          "expect Recordings/Empty inactive\n"
          "expect Recordings/Count text \"Recordings: 1\"\n"
          "click " +
          kRow1 +
          "Play\n"
          "frames 30\n"
          "expect " +
          kRow1 +
          "Stop active\n"
          "expect " +
          kRow1 +
          "Progress active\n"
          "expect " +
          kRow1 +
          "Progress/Time text \"0:00 / 0:01\"\n"
          "frames 90\n"  // past its end
          "expect " +
          kRow1 +
          "Play active\n"
          "expect " +
          kRow1 +
          "Progress inactive\n"
          "click " +
          kRow1 +
          "Play\n"  // frame 192: again, then away before it ends
          "frames 20\n"
          "key escape\n"  // frame 213: back to the menu, which stops it
          "wait 1\n"
          "expect Menu exists\n"
          "quit\n",
      "--scene drumkit --clock \"2027-01-02 10:00:00\" --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> out = Recorded();
  // Silent before the press; then the tone (the take was 90 frames of the microphone) for 1.5 s.
  const int64_t play = FrameStartOf(70);
  // The window opens at frame 20, after the press in frame 11 that leaves the drum kit, and closes
  // where playback is asked for.
  EXPECT_LT(Peak(out, FrameStartOf(20), play), 1e-4f);
  // Offsets are in output frames at 48 kHz: 1.5 s is 72000, so 2000 to 60000 lies well inside the
  // take and avoids its start and end.
  EXPECT_GT(Rms(out, play + 2000, play + 60000), 0.1f);
  // The same 2000 frames, about 42 ms, are left after the nominal end before silence is demanded.
  // The window stops at frame 190, ahead of the second play.
  EXPECT_LT(Peak(out, play + 72000 + 2000, FrameStartOf(190)), 1e-4f);
  EXPECT_GT(Rms(out, FrameStartOf(193) + 2000, FrameStartOf(212)), 0.1f);
  EXPECT_LT(Peak(out, FrameStartOf(220), FrameStartOf(250)), 1e-4f);  // the screen is gone, and so is the take
}

// The recording is stopped but not saved, which is why RecordOnTheDrumKit is not used here. The
// one-second wait after the first press gives a scene change time to happen, so finding the drum
// kit still there shows that the press only warned. After the second press the list is empty,
// because the abandoned take never reached the music folder.
TEST_F(RecordingsSession, LeavingWithATakeNotSavedAsksFirstAndASecondPressLeavesWithoutIt) {
  // A constant level is enough, since nothing here listens to the take.
  std::vector<int16_t> tone(kMicRate, 8000);
  ASSERT_TRUE(apptest::WriteWav16(dir / "mic.wav", tone, kMicRate));
  Outcome r = Play("frames 10\nclick " + kBar + "StartRecord\nframes 30\nclick " + kBar +
                       "StopRecord\nframes 1\n"
                       "click DrumKit/TopBar/Recordings\nwait 1\n"
                       "expect DrumKit exists\n"
                       "expect Toast text \"Your take is not saved yet: save it first, or press again to leave without "
                       "it\"\n"
                       "click DrumKit/TopBar/Recordings\nwait 1\n"
                       "expect DrumKit missing\n"
                       "expect Recordings/Empty active\n"
                       "quit\n",
                   "--scene drumkit --mic " + (dir / "mic.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(RecordingsSession, EachRefusedNameSaysWhyAndAGoodOneRenamesTheFileKeepingWav) {
  const fs::path take = RecordOnTheDrumKit();
  ASSERT_FALSE(take.empty());
  // A copy with the same bytes occupies the name "Taken", so that the last refusal has a file to
  // collide with. Its fixed modification time gives the second row the known date text "1 Dec
  // 2026".
  std::ofstream(Takes() / "Taken.wav") << ReadAll(take);
  Touch(Takes() / "Taken.wav", mt::DateTime(2026, 12, 1, 9, 0));
  const std::string name = take.stem().string();
  // Builds the script for one refused name: open the window on the first row, type, confirm with
  // Return, check the message and that the window stayed open, then leave with Escape. Each case
  // so ends with the window closed and the row unrenamed, ready for the next. `typing` must end in
  // a newline, and `why` lands between double quotes in the script, so its own quotes and
  // backslashes are escaped twice: once for C++, once for the script.
  auto refuse = [&](const std::string& typing, const std::string& why) {
    return "click " + kRow1 + "Rename\nframes 1\n" + typing + "key return\nframes 1\nexpect " + kWindow +
           "Panel/Message text \"" + why + "\"\nexpect " + kWindow.substr(0, kWindow.size() - 1) +
           " active\nkey escape\nframes 1\nexpect " + kWindow.substr(0, kWindow.size() - 1) + " inactive\n";
  };
  // The field opens with the current name, and the first key replaces all of it: one backspace
  // leaves nothing, and typing "My drop" shows just that plus the caret bar. The refusals are
  // confirmed with Return, the good name with the Confirm button, so both ways are covered.
  Outcome r = Play(
      "frames 2\n"
      "expect Recordings/List/Row2/Name text Taken\n"
      "expect Recordings/List/Row2/Date text \"1 Dec 2026\"\n"
      "click " +
          kRow1 +
          "Rename\nframes 1\n"
          "expect " +
          kWindow + "Panel/Field/Text text " + name +
          "\n"
          "key escape\nframes 1\n" +
          refuse("key backspace\n", "Type a name first") +
          refuse("type a/b\n", "A name cannot hold / or \\\\: it would point into another folder") +
          refuse("type ..\n", "A name cannot hold \\\"..\\\": it would point out of the folder") +
          refuse("type .x\n", "A name cannot start with a dot: the file would be hidden") +
          refuse("type Taken\n", "Taken.wav is taken: pick another name") + "click " + kRow1 +
          "Rename\nframes 1\n"
          "type \"My drop\"\n"
          "expect " +
          kWindow +
          "Panel/Field/Text text \"My drop|\"\n"
          "click " +
          kWindow +
          "Panel/Confirm\nframes 1\n"
          "expect Recordings/RenameWindow inactive\n"
          "expect " +
          kRow1 +
          "Name text \"My drop\"\n"
          "dump\nquit\n",
      "--scene recordings --clock \"2027-01-02 10:00:00\"");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  // The old path must be gone, so the take was moved and not copied. The name was typed without an
  // extension, yet the file is looked for as "My drop.wav".
  EXPECT_FALSE(fs::exists(take));
  EXPECT_TRUE(fs::exists(Takes() / "My drop.wav"));
  EXPECT_TRUE(fs::exists(Takes() / "Taken.wav"));
  EXPECT_EQ(ReadAll(Takes() / "Taken.wav"), ReadAll(Takes() / "My drop.wav"));  // neither replaced the other
}

TEST_F(RecordingsSession, DeleteMovesTheTakeToTheTrashAndUndoPutsItBack) {
  const fs::path take = RecordOnTheDrumKit();
  ASSERT_FALSE(take.empty());
  // Name and contents are kept in memory because the file itself is about to leave the music
  // folder.
  const std::string name = take.stem().string(), bytes = ReadAll(take);
  const fs::path trash = dir / "share" / "Trash";

  // Deleted, and left there: the trash holds the file and its info.
  Outcome r = Play("frames 2\nclick " + kRow1 +
                       "Delete\nframes 1\n"
                       "expect Recordings/UndoStrip active\n"
                       "expect Recordings/UndoStrip/Text text \"" +
                       name +
                       " is in the trash\"\n"
                       "expect Recordings/List/Row1 inactive\n"
                       "expect Recordings/Empty active\n"
                       "wait 7\n"
                       "expect Recordings/UndoStrip inactive\n"
                       "quit\n",
                   "--scene recordings --clock \"2027-01-02 10:00:00\"");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_FALSE(fs::exists(take));
  EXPECT_EQ(ReadAll(trash / "files" / take.filename()), bytes);
  // The whole info file is compared, so the order of its lines and the final newline count too.
  // The path is the original location, percent-encoded, and the date is the session's --clock
  // value with a T between day and time.
  EXPECT_EQ(
      ReadAll(trash / "info" / (take.filename().string() + ".trashinfo")),
      "[Trash Info]\nPath=" + mt::Files::PercentEncodePath(take.string()) + "\nDeletionDate=2027-01-02T10:00:00\n");

  // A second take of the same name goes in beside it, and Undo brings that one back.
  std::ofstream(take) << bytes;
  // This session needs no --clock, as no date is checked. Undo is pressed one frame after the
  // delete, while the strip is still up; the first session showed it gone after seven seconds.
  r = Play("frames 2\nclick " + kRow1 +
               "Delete\nframes 1\n"
               "expect Recordings/Empty active\n"
               "click Recordings/UndoStrip/Undo\nframes 1\n"
               "expect Recordings/UndoStrip inactive\n"
               "expect " +
               kRow1 + "Name text " + name +
               "\n"
               "quit\n",
           "--scene recordings");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_EQ(ReadAll(take), bytes);
  // Both takes hold the same bytes, so the contents cannot tell which one came back; the names in
  // the trash do. For a take X.wav the later one would lie there as X.2.wav, and both it and its
  // info file must be gone while X.wav remains.
  const std::string second = take.stem().string() + ".2.wav";
  EXPECT_FALSE(fs::exists(trash / "files" / second));
  EXPECT_FALSE(fs::exists(trash / "info" / (second + ".trashinfo")));
  EXPECT_TRUE(fs::exists(trash / "files" / take.filename()));  // the first stays in the trash
}

TEST_F(RecordingsSession, AnEmptyFolderSaysHowToRecordAndOpenFolderOpensTheMusicFolder) {
  Outcome r = Play(
      "frames 2\n"
      "expect Recordings/Empty active\n"
      "dump\n"
      "expect Recordings/List/Row1 inactive\n"
      "expect Recordings/Columns inactive\n"
      "click Recordings/OpenFolder\nframes 1\n"
      "quit\n",
      "--scene recordings");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  // The dump prints a line break inside a text as a backslash and an n, so the expected string
  // escapes it and does not contain a real newline.
  EXPECT_NE(r.out.find("Recordings/Empty active [Label] text=\"No recordings yet: press the red button on\\nthe "
                       "launchpad, drum kit or DJ console\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(Stderr().find("Link opened: " + mt::Files::FileUrl((dir / "music").string())), std::string::npos)
      << Stderr();
}

// Eight takes at six rows a page make two pages: Take7 to Take2, then Take1 and Take0. After the
// first delete Take0 moves up to the first row, so the same path deletes it as well. Six takes are
// then left, which fit one page, so the page text is empty and Next is hidden.
TEST_F(RecordingsSession, TheMenuCardOpensTheScreenAndItPagesALongList) {
  // No session has recorded anything in this test, so the folder has to be made by hand.
  fs::create_directories(dir / "music" / "DJ");
  std::vector<float> quiet(4410, 0.1f);
  for (int i = 0; i < 8; ++i) {
    const fs::path p = dir / "music" / "DJ" / ("Take" + std::to_string(i) + ".wav");
    ASSERT_TRUE(apptest::WriteWav(p, quiet, 44100));
    // Files written in quick succession could share a modification time and leave the order open;
    // a day between them, 1 June for Take0 to 8 June for Take7, fixes it newest first.
    Touch(p, mt::DateTime(2026, 6, 1 + i, 12, 0));  // Take7 is the newest
  }
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/Left\n"
      "expect Menu/SelectContainer/Items/Recordings active\n"
      "expect Menu/SelectContainer/Items/Recordings/Play/Text text Open\n"
      "click Menu/SelectContainer/Items/Recordings/Play\n"
      "wait 1\n"
      "expect Recordings/Count text \"Recordings: 8\"\n"
      "expect Recordings/Page text \"Page 1 of 2\"\n"
      "expect " +
      kRow1 +
      "Name text Take7\n"
      "expect Recordings/List/Row6/Name text Take2\n"
      "key left\n"  // the first page has none before it
      "expect Recordings/Page text \"Page 1 of 2\"\n"
      "key right\n"
      "expect Recordings/Page text \"Page 2 of 2\"\n"
      "key pageup\n"
      "expect Recordings/Page text \"Page 1 of 2\"\n"
      "click Recordings/Next\nframes 1\n"
      "expect Recordings/Page text \"Page 2 of 2\"\n"
      "expect " +
      kRow1 +
      "Name text Take1\n"
      "expect Recordings/List/Row2/Name text Take0\n"
      "expect Recordings/List/Row3 inactive\n"
      "click " +
      kRow1 +
      "Delete\nframes 1\n"
      "click Recordings/List/Row1/Delete\nframes 1\n"  // the page empties: back to the first
      "expect Recordings/Page text \"\"\n"
      "expect Recordings/Next inactive\n"
      "expect Recordings/List/Row6/Name text Take2\n"
      "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
