// The recorder bar in headless sessions of the real app: the microphone is a known file, and the
// output mix and the saved files are read back sample by sample.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

#include "../support/wav_write.h"
#include "engine/audio/mixer.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::FrameStartOf;
using apptest::Outcome;
using apptest::Session;
namespace fs = std::filesystem;

constexpr int kMicRate = 44100;
constexpr int kMicPerFrame = 735;  // 44100 at 60 frames a second
const std::string kBar = "Launchpad/GameWindow/RecorderBar/";

// The 16-bit values the microphone hears: a 441 Hz tone at half scale.
std::vector<int16_t> Tone(int frames) {
  std::vector<int16_t> v(frames);
  for (int i = 0; i < frames; ++i)
    v[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * M_PI * 441.0 * i / kMicRate)));
  return v;
}

// Every 16-bit value of a WAV file, interleaved.
std::vector<int16_t> Shorts(const fs::path& path, SF_INFO* info) {
  *info = SF_INFO{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
  if (!f) return {};
  std::vector<int16_t> v(static_cast<size_t>(info->frames) * info->channels);
  sf_read_short(f, v.data(), static_cast<sf_count_t>(v.size()));
  sf_close(f);
  return v;
}

// The saved file holds output frames [from, from + its length) of the recorded mix, both
// channels. The two files convert floats apart (ours truncates by 32767, the output recording
// rounds by 32768), hence a step or two of 16-bit difference.
void ExpectOutputAt(const fs::path& saved, const fs::path& output, int64_t from) {
  SF_INFO si, oi;
  const std::vector<int16_t> s = Shorts(saved, &si), o = Shorts(output, &oi);
  ASSERT_EQ(si.channels, 2);
  ASSERT_EQ(si.samplerate, 48000);
  ASSERT_LE(2 * from + static_cast<int64_t>(s.size()), static_cast<int64_t>(o.size()));
  int loud = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    ASSERT_NEAR(s[i], o[2 * from + i], 2) << "frame " << i / 2;
    loud += std::abs(s[i]) > 1000;
  }
  EXPECT_GT(loud, 1000);  // there is something to compare
}

std::vector<fs::path> WavsIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(dir, ec))
    if (e.path().extension() == ".wav") out.push_back(e.path());
  return out;
}

TEST_F(Session, RecordTwoSecondsPlayThemBackAndSaveThemToTheMusicFolder) {
  const std::vector<int16_t> heard = Tone(3 * kMicRate);
  ASSERT_TRUE(apptest::WriteWav16(dir / "mic.wav", heard, kMicRate));
  Outcome r = Play(
      "frames 40\n"
      "click " +
          kBar +
          "StartRecord\n"  // frame 41: the capture starts
          "expect " +
          kBar +
          "StopRecord active\n"
          "expect " +
          kBar +
          "StartRecord inactive\n"
          "frames 121\n"
          "click " +
          kBar +
          "StopRecord\n"  // frame 162: 120 frames captured
          "frames 10\n"
          "click " +
          kBar +
          "Play\n"  // frame 172
          "expect " +
          kBar +
          "Pause active\n"
          "frames 180\n"
          "click " +
          kBar +
          "Save\n"  // frame 352
          "frames 1\n"
          "expect " +
          kBar +
          "Time text 0:00.0\n"  // nothing held after the save
          "dump\n"
          "quit\n",
      "--scene launchpad --mic " + (dir / "mic.wav").string() + " --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();

  // Played back: silence until the press, then two seconds of the tone at 48 kHz, then silence.
  const std::vector<float> out = Recorded();
  const int64_t play = FrameStartOf(172);
  EXPECT_LT(Peak(out, 0, play), 1e-4f);
  EXPECT_NEAR(Rms(out, play + 400, play + 96000 - 400), mt::Mixer::kHeadroom * 16000 / 32768.0 / std::sqrt(2.0), 0.01);
  int crossings = 0;
  for (int64_t i = play + 1; i < play + 96000; ++i) crossings += (out[i - 1] < 0) != (out[i] < 0);
  EXPECT_NEAR(crossings, 2 * 441 * 2, 4);                              // the tone's pitch survives the resampling
  EXPECT_LT(Peak(out, play + 96000 + 200, FrameStartOf(350)), 1e-4f);  // it ends with the recording

  // Saved: the captured samples within 16-bit rounding, and nothing more.
  const std::vector<fs::path> saved = WavsIn(dir / "music");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].parent_path(), dir / "music" / "Launchpad");
  SF_INFO info{};
  SNDFILE* f = sf_open(saved[0].c_str(), SFM_READ, &info);
  ASSERT_TRUE(f);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, kMicRate);
  ASSERT_EQ(info.frames, 120 * kMicPerFrame);  // two seconds, not the capture's ninety
  std::vector<int16_t> got(info.frames);
  sf_read_short(f, got.data(), info.frames);
  sf_close(f);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], heard[i], 1) << i;
  EXPECT_NE(r.out.find("Toast active [Label Toast] text=\"Save sound clip at " + saved[0].string() + "\""),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(WavsIn(dir / "data").empty());
}

TEST_F(Session, AFailedSaveOnTheDrumKitKeepsTheRecordingAndSaysWhy) {
  ASSERT_TRUE(apptest::WriteWav16(dir / "mic.wav", Tone(kMicRate), kMicRate));
  std::ofstream(dir / "music") << "a file where the music folder should be";
  const std::string bar = "DrumKit/TopBar/RecorderBar/";
  Outcome r = Play(
      "frames 5\n"
      "click " +
          bar +
          "StartRecord\n"
          "frames 30\n"
          "click " +
          bar +
          "StopRecord\n"
          "frames 1\n"
          "click " +
          bar +
          "Save\n"
          "frames 1\n"
          "expect " +
          bar +
          "Time text 0:00.4\n"  // still held: 29 frames
          "dump\n"
          "quit\n",
      "--scene drumkit --mic " + (dir / "mic.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_NE(r.out.find("text=\"The sound clip was not saved: cannot create folder '" +
                       (dir / "music" / "DrumKit").string() + "': Not a directory\""),
            std::string::npos)
      << r.out;
  const std::vector<fs::path> kept = WavsIn(dir / "data");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(fs::file_size(kept[0]), 44u + 2u * 29 * kMicPerFrame);
  EXPECT_NE(Stderr().find("Files: cannot create folder"), std::string::npos);
}

TEST_F(Session, WhatYouHearRecordsThePadsAtTheirPlaceInTheOutputMix) {
  const std::string pad = "Launchpad/GameWindow/Grid/Set0_Pad";
  Outcome r = Play(
      "frames 40\n"
      "click " +
          kBar +
          "Source\n"
          "click " +
          kBar +
          "StartRecord\n"  // frame 41: from output frame 40 * 800
          "frames 20\n"
          "click " +
          pad +
          "01\n"  // frame 61
          "frames 30\n"
          "press " +
          pad +
          "09\n"  // frame 91: a held loop
          "frames 40\n"
          "release " +
          pad +
          "09\n"
          "frames 20\n"
          "click " +
          kBar +
          "StopRecord\n"  // frame 151: up to output frame 150 * 800
          "frames 1\n"
          "click " +
          kBar +
          "Save\n"
          "frames 1\n"
          "quit\n",
      "--scene launchpad --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<fs::path> saved = WavsIn(dir / "music");
  ASSERT_EQ(saved.size(), 1u);
  SF_INFO info;
  const std::vector<int16_t> s = Shorts(saved[0], &info);
  ASSERT_EQ(info.frames, 110 * 800);
  ExpectOutputAt(saved[0], dir / "out.wav", FrameStartOf(41));
  // Silent until the kick's frame, 20 frames in.
  for (int64_t i = 0; i < 2 * 20 * 800; ++i) ASSERT_EQ(s[i], 0) << i / 2;
}

TEST_F(Session, KeepTheLastMinuteSavesTheLastSixtySecondsOfTheOutputMix) {
  const std::string pad = "Launchpad/GameWindow/Grid/Set0_Pad";
  constexpr int kPerFrame = 2400;  // 48000 at 20 frames a second
  Outcome r = Play(
      "frames 10\n"
      "press " +
          pad +
          "09\n"  // frame 11: a loop held for the whole run
          "frames 200\n"
          "click " +
          pad +
          "01\n"
          "frames 1190\n"
          "click " +
          kBar +
          "LastMinute\n"  // frame 1401, 70 s in
          "frames 1\n"
          "quit\n",
      "--fps 20 --scene launchpad --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<fs::path> saved = WavsIn(dir / "music");
  ASSERT_EQ(saved.size(), 1u);
  SF_INFO info;
  Shorts(saved[0], &info);
  ASSERT_EQ(info.frames, 60 * 48000);
  ExpectOutputAt(saved[0], dir / "out.wav", 1400 * kPerFrame - 60 * 48000);
}

// From the menu (its music switched off in an earlier run) to the drum kit.
const std::string kMenuToDrumKit =
    "frames 2\n"
    "click Menu/SelectContainer/Right\n"
    "click Menu/SelectContainer/Items/DrumKit/Play\n"
    "frames 5\n";
const std::string kKitBar = "DrumKit/TopBar/RecorderBar/";

// Played to its end, the take's time rests at its length while the pause control is shown; after
// pause the next play starts from the beginning, and the time says so.
TEST_F(Session, PlaybackThatReachesTheEndShowsTheEndUntilPaused) {
  ASSERT_TRUE(apptest::WriteWav16(dir / "mic.wav", Tone(2 * kMicRate), kMicRate));
  Outcome r =
      Play(kMenuToDrumKit + "click " + kKitBar + "StartRecord\n" + "frames 90\n" + "click " + kKitBar + "StopRecord\n" +
               "frames 2\n" + "expect " + kKitBar + "Time text 0:01.4\n" + "click " + kKitBar + "Play\n" +
               "frames 30\n" + "expect " + kKitBar + "Time text \"0:00.4 / 0:01.4\"\n" + "frames 90\n" + "expect " +
               kKitBar + "Pause active\n" + "expect " + kKitBar + "Time text \"0:01.4 / 0:01.4\"\n" + "click " +
               kKitBar + "Pause\n" + "frames 1\n" + "expect " + kKitBar + "Time text \"0:00.0 / 0:01.4\"\n" + "quit\n",
           "--mic " + (dir / "mic.wav").string());
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// "Last 60 s" before anything has sounded says so and writes no file.
TEST_F(Session, TheLastMinuteBeforeAnySoundSaysNothingHasPlayed) {
  ASSERT_EQ(Play("frames 2\nclick Menu/TopBar/MusicSwitch\nquit\n").exitCode, 0) << Stderr();
  Outcome r = Play(kMenuToDrumKit + "click " + kKitBar + "LastMinute\n" + "frames 1\n" +
                   "expect Toast text \"Nothing has played yet\"\n" + "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_TRUE(WavsIn(dir / "music").empty());
  EXPECT_TRUE(WavsIn(dir / "data").empty());
}

}  // namespace

}  // namespace musictoy
