// The WAV writer: the bytes of the file, its name and place, and what a failed save leaves.
#include "app/recording/save_wav.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>

#include "engine/audio/audio_clip.h"
#include "tests/app/recording/recording_fixture.h"

namespace musictoy {

namespace {

using rectest::Bytes;
using rectest::Folders;
using rectest::fs::path;

// Numbers are stored low byte first: 0x44, 0xAC reads as 0xAC44 = 44100. The RIFF size leaves out
// its own first 8 bytes, so a file of 52 bytes says 44, or 0x2C.
constexpr uint8_t kMonoHeader[44] = {
    'R',  'I',  'F',  'F',  0x2C, 0x00, 0x00, 0x00,               // 36 + 8 data bytes
    'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  16, 0, 0, 0,  // format chunk size
    1,    0,                                                      // PCM
    1,    0,                                                      // one channel
    0x44, 0xAC, 0x00, 0x00,                                       // 44100 Hz
    0x88, 0x58, 0x01, 0x00,                                       // 88200 bytes a second
    2,    0,                                                      // block align
    16,   0,                                                      // bits
    'd',  'a',  't',  'a',  8,    0,    0,    0,                  // 4 frames of 2 bytes
};

// Differs from the mono header in what depends on the channels and the rate: a frame takes 4
// bytes, so 48000 frames a second make 192000 bytes.
constexpr uint8_t kStereoHeader[44] = {
    'R',  'I',  'F',  'F',  0x30, 0x00, 0x00, 0x00,                           // 36 + 12
    'W',  'A',  'V',  'E',  'f',  'm',  't',  ' ',  16, 0, 0, 0, 1, 0, 2, 0,  // two channels
    0x80, 0xBB, 0x00, 0x00,                                                   // 48000 Hz
    0x00, 0xEE, 0x02, 0x00,                                                   // 192000 bytes a second
    4,    0,    16,   0,    'd',  'a',  't',  'a',  12, 0, 0, 0,              // 3 frames of 4 bytes
};

class SaveWavTest : public ::testing::Test {
 protected:
  Folders dirs;
  mt::LogCapture log;
  // File names are built from the current time, so the clock is pinned to make them predictable.
  // The override is global, which is why the destructor takes it off again.
  SaveWavTest() { mt::DateTime::SetNowOverride(mt::DateTime(2024, 3, 5, 14, 7, 9)); }
  ~SaveWavTest() override { mt::DateTime::SetNowOverride(std::nullopt); }
  // An error line of the log that holds `part`.
  bool LoggedError(const std::string& part) const {
    for (const std::string& t : log.Texts(mt::LogLevel::Error))
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
  static mt::AudioClipPtr Clip(std::vector<float> v, int channels, int hz) {
    return mt::AudioClip::FromSamples("rec", std::move(v), channels, hz);
  }
};

TEST_F(SaveWavTest, AOneChannelClipGivesTheHeaderFieldByFieldAndReadsBack) {
  ASSERT_TRUE(SaveWav::Save("Rec", Clip({0.25f, -0.25f, 0.5f, 0.0f}, 1, 44100)));
  const path file = dirs.music / "Rec" / "Rec_03-05-24_02-07-09.wav";
  const std::vector<uint8_t> b = Bytes(file);
  ASSERT_EQ(b.size(), 44u + 8u);  // no other chunks, no trailing bytes
  for (int i = 0; i < 44; ++i) EXPECT_EQ(b[i], kMonoHeader[i]) << "byte " << i;
  EXPECT_EQ(rectest::Pcm(b, 0), 8191);  // 0.25 * 32767 = 8191.75, truncated
  EXPECT_EQ(rectest::Pcm(b, 1), -8191);

  rectest::Readback r = rectest::ReadWav(file);
  EXPECT_EQ(r.info.channels, 1);
  EXPECT_EQ(r.info.samplerate, 44100);
  EXPECT_EQ(r.info.frames, 4);
  // The exact format is compared, so a file with another container or sample type fails even if
  // its sound is right.
  EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_FLOAT_EQ(r.samples[2], 16383 / 32768.0f);
  EXPECT_TRUE(rectest::Folders::FilesIn(dirs.data).empty());  // moved, not copied
}

TEST_F(SaveWavTest, ATwoChannelClipKeepsItsFramesInterleavedInItsOwnOrder) {
  // Left rises, right falls: a swap or a de-interleave shows.
  ASSERT_TRUE(SaveWav::Save("Rec", Clip({0.1f, -0.1f, 0.2f, -0.2f, 0.3f, -0.3f}, 2, 48000)));
  const path file = dirs.music / "Rec" / "Rec_03-05-24_02-07-09.wav";
  const std::vector<uint8_t> b = Bytes(file);
  ASSERT_EQ(b.size(), 44u + 12u);
  for (int i = 0; i < 44; ++i) EXPECT_EQ(b[i], kStereoHeader[i]) << "byte " << i;
  // Scaled by 32767 and cut off: 3276.7 gives 3276, 6553.4 gives 6553 and 9830.1 gives 9830. The
  // sign stays, so left and right mirror each other.
  const int16_t expected[] = {3276, -3276, 6553, -6553, 9830, -9830};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rectest::Pcm(b, i), expected[i]) << i;

  rectest::Readback r = rectest::ReadWav(file);
  EXPECT_EQ(r.info.channels, 2);
  EXPECT_EQ(r.info.samplerate, 48000);
  ASSERT_EQ(r.info.frames, 3);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.samples[i], expected[i] / 32768.0f, 1e-7f) << i;
}

TEST_F(SaveWavTest, SamplesAreScaledBy32767TruncatedAndClampedOutsideTheRange) {
  // Truncation goes toward zero: 0.99999 * 32767 = 32766.67 gives 32766, and -0.00002 gives 0.
  // Both ends clamp to 32767 in size, so -32768 is not produced, and NaN becomes silence.
  const std::vector<std::pair<float, int16_t>> cases = {
      {1.0f, 32767},  {-1.0f, -32767}, {0.5f, 16383},   {-0.5f, -16383},   {0.0f, 0},          {0.99999f, 32766},
      {-0.00002f, 0}, {1.5f, 32767},   {-2.0f, -32767}, {40000.0f, 32767}, {std::nanf(""), 0},
  };
  // The table twice, shifted by five: the clamped and NaN cases land both in a block of eight and
  // in the tail, which are converted apart.
  std::vector<float> in(5, 0.0f);
  // Five zeros and twice eleven cases make 27 values: three blocks of eight and a tail of three.
  // The cases -2, 40000 and NaN fall at 13 to 15, inside a block, and again at 24 to 26, the tail.
  for (int round = 0; round < 2; ++round)
    for (auto& c : cases) in.push_back(c.first);
  ASSERT_TRUE(SaveWav::Save("Rec", Clip(in, 1, 44100)));
  const std::vector<uint8_t> b = Bytes(dirs.music / "Rec" / "Rec_03-05-24_02-07-09.wav");
  ASSERT_EQ(b.size(), 44 + 2 * in.size());
  for (size_t i = 5; i < in.size(); ++i) {
    const auto& c = cases[(i - 5) % cases.size()];
    EXPECT_EQ(rectest::Pcm(b, i), c.second) << c.first << " at " << i;
  }
}

// A clip held as 16-bit samples (a decoded 16-bit file, the output history) saves its values as
// they are, so the file reads back as the clip's own floats.
TEST_F(SaveWavTest, ASixteenBitClipSavesItsValuesAsTheyAre) {
  std::vector<int16_t> pcm;
  for (int v = -32768; v < 32768; v += 97) pcm.push_back(static_cast<int16_t>(v));
  pcm.push_back(32767);
  pcm.push_back(-1);
  mt::AudioClipPtr clip = mt::AudioClip::FromPcm16("rec", pcm, 2, 48000);
  ASSERT_TRUE(clip && clip->Buffer()->Is16());
  ASSERT_TRUE(SaveWav::Save("Rec", clip));
  const path file = dirs.music / "Rec" / "Rec_03-05-24_02-07-09.wav";
  const std::vector<uint8_t> b = Bytes(file);
  ASSERT_EQ(b.size(), 44 + 2 * pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(rectest::Pcm(b, i), pcm[i]) << i;
  rectest::Readback r = rectest::ReadWav(file);
  EXPECT_EQ(r.info.channels, 2);
  std::vector<float> values(pcm.size());
  ASSERT_TRUE(clip->GetData(values.data(), 0, values.size()));
  EXPECT_EQ(r.samples, values);
}

TEST_F(SaveWavTest, NamesFollowTheTwelveHourClock) {
  struct Case {
    mt::DateTime when;
    std::string prefix, name;
  };
  // Hour 14 reads 02, and both midnight and noon read 12. Nothing in the name tells morning from
  // afternoon, so the first two cases share one. An empty prefix still leaves the underscore.
  const Case cases[] = {
      {mt::DateTime(2024, 3, 5, 14, 7, 9), "Rec", "Rec_03-05-24_02-07-09.wav"},
      {mt::DateTime(2024, 3, 5, 2, 7, 9), "Rec", "Rec_03-05-24_02-07-09.wav"},
      {mt::DateTime(2031, 12, 31, 0, 5, 0), "Drums", "Drums_12-31-31_12-05-00.wav"},
      {mt::DateTime(2024, 7, 1, 12, 30, 59), "", "_07-01-24_12-30-59.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveWav::FileName(c.prefix, c.when), c.name);
}

TEST_F(SaveWavTest, AnEmptyPrefixSavesStraightIntoTheMusicFolder) {
  ASSERT_TRUE(SaveWav::Save("", Clip({0.1f}, 1, 44100)));
  EXPECT_TRUE(rectest::fs::exists(dirs.music / "_03-05-24_02-07-09.wav"));
  EXPECT_EQ(rectest::Folders::FilesIn(dirs.music).size(), 1u);
}

TEST_F(SaveWavTest, SavesWhoseTimesReadAlikeGetACounterAndReplaceNothing) {
  // Two in the morning and two in the afternoon give the same file name. The clips hold one, two
  // and three samples, so that the sizes of 46, 48 and 50 bytes tell which save went where.
  mt::DateTime::SetNowOverride(mt::DateTime(2024, 3, 5, 2, 7, 9));
  ASSERT_TRUE(SaveWav::Save("Rec", Clip({0.1f}, 1, 44100)));
  mt::DateTime::SetNowOverride(mt::DateTime(2024, 3, 5, 14, 7, 9));
  ASSERT_TRUE(SaveWav::Save("Rec", Clip({0.2f, 0.2f}, 1, 44100)));
  ASSERT_TRUE(SaveWav::Save("Rec", Clip({0.3f, 0.3f, 0.3f}, 1, 44100)));
  const path dir = dirs.music / "Rec";
  EXPECT_EQ(Bytes(dir / "Rec_03-05-24_02-07-09.wav").size(), 46u);  // the first, untouched
  EXPECT_EQ(Bytes(dir / "Rec_03-05-24_02-07-09_2.wav").size(), 48u);
  EXPECT_EQ(Bytes(dir / "Rec_03-05-24_02-07-09_3.wav").size(), 50u);
  // Counted from the root, so a file left behind in the data folder would show as a fourth.
  EXPECT_EQ(rectest::Folders::FilesIn(dirs.root).size(), 3u);
}

TEST_F(SaveWavTest, AMusicFolderThatCannotBeMadeKeepsTheFileInTheDataFolder) {
  // The music folder's place is taken by a file: the sub-folder can't be made, even by root.
  std::ofstream(dirs.root / "music") << "not a folder";
  EXPECT_FALSE(SaveWav::Save("Rec", Clip({0.5f, 0.5f}, 1, 44100)));
  const std::vector<uint8_t> kept = Bytes(dirs.data / "Rec_03-05-24_02-07-09.wav");
  ASSERT_EQ(kept.size(), 48u);
  EXPECT_EQ(kept[0], 'R');  // a whole file, header written
  EXPECT_TRUE(LoggedError("cannot create folder"));
}

TEST_F(SaveWavTest, AReadOnlyMusicFolderKeepsTheFileInTheDataFolder) {
  // The fixture only names the music folder, and it has to exist before it can be made to refuse
  // entries.
  rectest::fs::create_directories(dirs.music);
  if (!rectest::MakeReadOnly(dirs.music, true)) GTEST_SKIP() << "this filesystem can't refuse new entries";
  const bool saved = SaveWav::Save("Rec", Clip({0.5f}, 1, 44100));
  // Lifted before anything is checked: an immutable folder could not be removed by the fixture
  // when the test ends.
  rectest::MakeReadOnly(dirs.music, false);
  EXPECT_FALSE(saved);
  EXPECT_EQ(Bytes(dirs.data / "Rec_03-05-24_02-07-09.wav").size(), 46u);
  EXPECT_FALSE(rectest::fs::exists(dirs.music / "Rec"));
}

// A save that fails while writing removes its partial file: on a full disk it would otherwise hold
// the room every later change of the progress needs.
TEST_F(SaveWavTest, AWriteThatFailsPartWayLeavesNoPartialFile) {
  // The file-size limit lets the 44 zero bytes through and stops the data write part way.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = SaveWav::Save("Rec", Clip(std::vector<float>(44100, 0.5f), 1, 44100));
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved);
  EXPECT_FALSE(rectest::fs::exists(dirs.data / "Rec_03-05-24_02-07-09.wav"));
  EXPECT_FALSE(rectest::fs::exists(dirs.music / "Rec"));  // nothing moved
  EXPECT_TRUE(LoggedError("cannot write"));
}

TEST_F(SaveWavTest, TrimSilenceCutsQuietEndsAndKeepsTheLoudValuesAtBothEnds) {
  struct Case {
    const char* name;
    std::vector<float> in;
    float min;
    std::vector<float> out;
  };
  // A value is loud only if its size is above min, so 0.1 and -0.1 are cut at a min of 0.1. Quiet
  // values between two loud ones stay, as the 0.0 in the first case does.
  const Case cases[] = {
      {"quiet ends, quiet middle", {0.0f, 0.01f, 0.5f, 0.0f, -0.7f, 0.02f, 0.0f}, 0.1f, {0.5f, 0.0f, -0.7f}},
      {"equal to min is quiet", {0.1f, -0.1f, 0.3f, 0.1f}, 0.1f, {0.3f}},
      {"loud only at the start", {0.9f, 0.0f, 0.0f}, 0.1f, {0.9f}},
      {"nothing quiet", {0.5f, -0.5f}, 0.1f, {0.5f, -0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> samples = c.in;
    mt::AudioClipPtr clip = SaveWav::TrimSilence(samples, c.min, 1, 22050);
    EXPECT_EQ(samples, c.out);  // trimmed in place
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Name(), "TempClip");
    EXPECT_EQ(clip->Samples(), static_cast<int>(c.out.size()));
    EXPECT_EQ(clip->Frequency(), 22050);
    std::vector<float> got(c.out.size());
    clip->GetData(got.data(), 0, got.size());
    EXPECT_EQ(got, c.out);
  }
}

TEST_F(SaveWavTest, TrimSilenceOfNothingLoudGivesNoClip) {
  std::vector<float> samples = {0.05f, -0.1f, 0.0f};
  // The -0.1 is equal to min in size and so counts as quiet. With nothing left there is no clip to
  // make, and callers have to expect null.
  EXPECT_EQ(SaveWav::TrimSilence(samples, 0.1f, 1, 44100), nullptr);
  EXPECT_TRUE(samples.empty());
}

TEST_F(SaveWavTest, TrimSilenceOfAClipTrimsWholeFramesAndPassesItsFlags) {
  // As frames this is (0, 0), (0, 0.6), (0.2, 0), (0, 0). Trimming single values would leave 0.6
  // and 0.2 as one frame, with each of them moved to the other channel.
  mt::AudioClipPtr stereo = Clip({0.0f, 0.0f, 0.0f, 0.6f, 0.2f, 0.0f, 0.0f, 0.0f}, 2, 48000);
  mt::AudioClipPtr trimmed = SaveWav::TrimSilence(stereo, 0.1f);
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(trimmed->Channels(), 2);
  EXPECT_EQ(trimmed->Samples(), 2);  // frames 1 and 2: a loud value in either channel keeps a frame
  std::vector<float> got(4);
  trimmed->GetData(got.data(), 0, 4);
  EXPECT_EQ(got, (std::vector<float>{0.0f, 0.6f, 0.2f, 0.0f}));

  std::vector<float> s = {0.5f};
  mt::AudioClipPtr flagged = SaveWav::TrimSilence(s, 0.1f, 1, 8000, true, true);
  ASSERT_TRUE(flagged);
  EXPECT_TRUE(flagged->Is3D());
  EXPECT_TRUE(flagged->Stream());
}

}  // namespace

}  // namespace musictoy
