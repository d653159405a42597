/*
 * Checks how saved recordings are listed, dated, renamed and opened, using real WAV files in a
 * temporary folder that each test gets for itself. A helper writes a tone of constant level into a
 * screen's folder and backdates it. The tests then pass the folder, or one file in it, to the
 * listing, naming and loading functions and compare the results. The loading test also changes the
 * engine's output rate, which is shared state, and sets it to 0 at its end.
 */
#include "app/recording/takes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/audio/resources.h"
#include "tests/app/support/wav_write.h"

namespace musictoy {

namespace {

namespace fs = std::filesystem;

class TakesTest : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    // mkdtemp writes the unique suffix over the X's in place, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/musictoy-takes-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir); }
  // A take of `seconds` in `folder`, last written `minutesAgo` before now.
  fs::path Save(const std::string& folder, const std::string& file, double seconds, int minutesAgo, int rate = 44100,
                int channels = 1) {
    fs::create_directories(dir / folder);
    const fs::path p = dir / folder / file;
    // The cast cuts to whole frames before multiplying by the channels, so a stereo file never
    // ends on half a frame: 0.5 s at 44100 Hz is 22050 frames, or 44100 samples for two channels.
    EXPECT_TRUE(
        apptest::WriteWav(p, std::vector<float>(static_cast<size_t>(seconds * rate) * channels, 0.1f), rate, channels));
    // Backdating comes after the write, which would otherwise set the time to now again.
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(minutesAgo));
    return p;
  }
};

TEST_F(TakesTest, TheSubFoldersTakesAreListedNewestFirstWithTheirScreenAndLength) {
  // The ages of 30, 5 and 90 minutes differ from the order of saving, so only sorting by time puts
  // Launchpad, DJ, DrumKit in that order.
  Save("DJ", "DJ_01.wav", 75.6, 30, 48000, 2);
  Save("Launchpad", "Launchpad_01.wav", 2.5, 5);
  Save("DrumKit", "DrumKit_01.WAV", 61, 90);
  Save("DrumKit", "notes.txt", 0, 1);  // not a take
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // listing runs.
  std::ofstream(dir / "DrumKit" / "broken.wav") << "RIFF, but nothing after it";
  Save("DrumKit", ".hidden.wav", 1, 1);  // a dot file is the desktop's own
  Save("", "loose.wav", 1, 1);           // not in a screen's folder
  Save("DJ/deeper", "deep.wav", 1, 1);   // not a screen's folder itself

  const std::vector<Take> takes = ListTakes(dir.string());
  ASSERT_EQ(takes.size(), 3u);
  EXPECT_EQ(takes[0].name, "Launchpad_01");
  EXPECT_EQ(takes[1].name, "DJ_01");
  EXPECT_EQ(takes[2].name, "DrumKit_01");
  EXPECT_EQ(takes[1].folder, "DJ");
  EXPECT_EQ(takes[1].path, (dir / "DJ" / "DJ_01.wav").string());
  // Parts of a second are cut, not rounded: 75.6 s reads 1:15 and not 1:16.
  EXPECT_EQ(Length(takes[1].seconds), "1:15");
  EXPECT_EQ(Length(takes[0].seconds), "0:02");
  EXPECT_EQ(Length(takes[2].seconds), "1:01");
  EXPECT_LT(takes[1].saved, takes[0].saved);
  EXPECT_TRUE(ListTakes((dir / "none").string()).empty());
}

TEST_F(TakesTest, DatesReadAsTodayYesterdayOrTheDay) {
  // Half past midnight shows that the calendar day decides, not the hours passed: 23:59 was 31
  // minutes ago yet reads as yesterday.
  const mt::DateTime now(2027, 1, 2, 0, 30);
  struct Case {
    mt::DateTime saved;
    const char* shown;
  } cases[] = {
      {mt::DateTime(2027, 1, 2, 0, 5), "Today 00:05"},     {mt::DateTime(2027, 1, 1, 23, 59), "Yesterday 23:59"},
      {mt::DateTime(2027, 1, 1, 0, 0), "Yesterday 00:00"}, {mt::DateTime(2026, 12, 31, 23, 59), "31 Dec 2026"},
      {mt::DateTime(2024, 3, 5, 14, 7), "5 Mar 2024"},
  };
  for (const Case& c : cases) EXPECT_EQ(FriendlyDate(c.saved, now), c.shown) << c.shown;
}

TEST_F(TakesTest, ANewNameIsRefusedWithItsReasonOrTakenWithWavAtItsEnd) {
  const fs::path p = Save("DJ", "DJ_01.wav", 1, 1);
  Save("DJ", "Taken.wav", 1, 1);
  Save("Launchpad", "Elsewhere.wav", 1, 1);
  const Take take{p.string(), "DJ_01", "DJ", 1, {}};
  struct Case {
    const char* wanted;
    const char* refusal;  // "" when the name is taken
  } cases[] = {
      {"", "Type a name first"},
      {"   ", "Type a name first"},
      {".wav", "Type a name first"},
      {"a/b", "A name cannot hold / or \\: it would point into another folder"},
      {"a\\b", "A name cannot hold / or \\: it would point into another folder"},
      {"..", "A name cannot hold \"..\": it would point out of the folder"},
      {"x..y", "A name cannot hold \"..\": it would point out of the folder"},
      {".secret", "A name cannot start with a dot: the file would be hidden"},
      {"tab\there", "A name cannot hold control characters"},
      {"Taken", "Taken.wav is taken: pick another name"},
      {"Taken.wav", "Taken.wav is taken: pick another name"},
      {"Elsewhere", ""},  // another folder's name is free here
      {"DJ_01", ""},      // its own name
      {"  My drop  ", ""},
      {"Запись", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RenameRefusal(take, c.wanted), c.refusal) << c.wanted;
  EXPECT_EQ(RenameRefusal(take, std::string(201, 'a')), "The name is too long: keep it shorter");
  // Outer spaces go, and the ending appears once in lower case, whether it was missing, present or
  // in capitals.
  EXPECT_EQ(RenamedFileName("  My drop  "), "My drop.wav");
  EXPECT_EQ(RenamedFileName("My drop.wav"), "My drop.wav");
  EXPECT_EQ(RenamedFileName("My drop.WAV"), "My drop.wav");
}

TEST_F(TakesTest, AFileOpensAsAClipAtTheOutputRateOutsideTheCache) {
  const fs::path p = Save("DJ", "DJ_01.wav", 0.5, 1, 44100, 2);
  mt::Resources::SetOutputRate(48000);
  const auto info = mt::Resources::ReadInfo(p.string());
  ASSERT_TRUE(info);
  // ReadInfo reports the file's own rate and frames, untouched by the output rate set above.
  EXPECT_EQ(info->frames, 22050);
  EXPECT_EQ(info->channels, 2);
  EXPECT_EQ(info->rate, 44100);
  // The counter runs on across loads, so the test compares the difference.
  const uint64_t decodes = mt::Resources::DecodeCount();
  const mt::AudioClipPtr a = mt::Resources::LoadFile(p.string()), b = mt::Resources::LoadFile(p.string());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);  // each is its own, freed with its holder
  EXPECT_EQ(mt::Resources::DecodeCount(), decodes + 2);
  EXPECT_EQ(a->Frequency(), 48000);
  // Resampled from the file's rate: 22050 × 48000 / 44100 = 24000, counted per channel and not
  // over both.
  EXPECT_EQ(a->Samples(), 24000);
  EXPECT_FALSE(mt::Resources::LoadFile((dir / "none.wav").string()));
  EXPECT_FALSE(mt::Resources::ReadInfo((dir / "none.wav").string()));
  mt::Resources::SetOutputRate(0);
}

}  // namespace

}  // namespace musictoy
