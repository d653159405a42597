// The sound folder loader, on a folder of good and broken files made here.
#include "engine/audio/resources.h"

#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "tests/engine/support/child_process.h"
#include "tests/engine/support/silent_wav.h"

namespace fs = std::filesystem;

namespace mt {
namespace {

// A 16-bit PCM WAV with the plain 44-byte header; `claimedFrames` and `channelsField` let a test
// write a header that lies.
void WriteWav(const fs::path& path, const std::vector<int16_t>& samples, int channels, int rate,
              int64_t claimedFrames = -1, int channelsField = -1) {
  auto le32 = [](std::ofstream& o, uint32_t v) {
    for (int i = 0; i < 4; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  auto le16 = [](std::ofstream& o, uint16_t v) {
    o.put(static_cast<char>(v & 0xff));
    o.put(static_cast<char>(v >> 8));
  };
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  const uint32_t claimedBytes = claimedFrames < 0 ? dataBytes : static_cast<uint32_t>(claimedFrames * channels * 2);
  std::ofstream o(path, std::ios::binary);
  o.write("RIFF", 4);
  le32(o, 36 + dataBytes);
  o.write("WAVE", 4);
  o.write("fmt ", 4);
  le32(o, 16);
  le16(o, 1);
  le16(o, static_cast<uint16_t>(channelsField < 0 ? channels : channelsField));
  le32(o, static_cast<uint32_t>(rate));
  le32(o, static_cast<uint32_t>(rate * channels * 2));
  le16(o, static_cast<uint16_t>(channels * 2));
  le16(o, 16);
  o.write("data", 4);
  le32(o, claimedBytes);
  for (int16_t s : samples) le16(o, static_cast<uint16_t>(s));
}

void WriteSound(const fs::path& path, int format, int channels, int rate, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
  ASSERT_TRUE(f) << sf_strerror(nullptr);
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
  sf_close(f);
}

void WriteWithSndfile(const fs::path& path, int format, int channels, int rate, int frames) {
  std::vector<float> d(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < d.size(); ++i) d[i] = 0.4f * static_cast<float>(std::sin(i * 0.05));
  WriteSound(path, format, channels, rate, d);
}

std::vector<int16_t> Ramp(int n) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * 16);
  return v;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mt_resources_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Resources::ClearCache();
    Resources::SetOutputRate(0);  // each file at its own rate unless a test says otherwise
  }
  void TearDown() override {
    fs::remove_all(dir_);
    Resources::SetSoundsDir("Sounds");
    Resources::SetMemoryBudget(kDefaultBudget);
    Resources::SetOutputRate(0);
    Resources::ClearCache();
  }
  static constexpr uint64_t kDefaultBudget = uint64_t{512} << 20;
  fs::path dir_;
};

std::vector<std::string> Names(const std::vector<AudioClipPtr>& clips) {
  std::vector<std::string> out;
  for (auto& c : clips) out.push_back(c->Name());
  return out;
}

TEST_F(ResourcesTest, GoodFilesLoadSortedAndBrokenOnesAreNamedInOneWarningEach) {
  WriteWav(dir_ / "b_good.wav", Ramp(1000), 1, 44100);
  WriteWithSndfile(dir_ / "a_good.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, 2000);
  WriteWithSndfile(dir_ / "c_song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 4410);
  WriteWithSndfile(dir_ / "d_voice.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1, 44100, 4410);
  std::ofstream(dir_ / ".stamp") << "not sound, but hidden";
  fs::create_directories(dir_ / "sub");
  std::ofstream(dir_ / "empty.wav").close();
  std::ofstream(dir_ / "notes.wav") << "these are words, not sound\n";
  WriteWav(dir_ / "trunc.wav", Ramp(1000), 1, 44100);
  fs::resize_file(dir_ / "trunc.wav", 44 + 800);
  WriteWav(dir_ / "huge.wav", Ramp(1000), 1, 44100, /*claimedFrames=*/1000000000);
  WriteWav(dir_ / "zero_ch.wav", Ramp(1000), 1, 44100, -1, /*channelsField=*/0);
  WriteWav(dir_ / "kick.wav", Ramp(500), 1, 44100);
  WriteWithSndfile(dir_ / "kick.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, 300);

  LogCapture cap;
  const uint64_t before = Resources::DecodeCount();
  std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());

  EXPECT_EQ(Names(clips), (std::vector<std::string>{"a_good", "b_good", "c_song", "d_voice", "kick"}));
  EXPECT_EQ(cap.Texts(LogLevel::Warning),
            (std::vector<std::string>{
                "Couldn't load sound 'empty.wav': the file is empty",
                "Couldn't load sound 'huge.wav': the header claims 1000000000 frames but the file holds 1000",
                "Sound name 'kick' is used by 'kick.flac' and 'kick.wav'; keeping 'kick.flac'",
                "Couldn't load sound 'notes.wav': not a readable audio file",
                "Couldn't load sound 'trunc.wav': the header claims 1000 frames but the file holds 400",
                "Couldn't load sound 'zero_ch.wav': the header claims 0 channels",
            }));
  EXPECT_EQ(Resources::DecodeCount() - before, 0u);  // a listing reads headers only
  Resources::LoadAudioData(clips);
  EXPECT_EQ(Resources::DecodeCount() - before, 5u);  // the usable clips, each once

  ASSERT_EQ(clips.size(), 5u);
  EXPECT_EQ(clips[0]->Channels(), 2);
  EXPECT_EQ(clips[0]->Frequency(), 48000);
  EXPECT_EQ(clips[0]->Samples(), 2000);
  EXPECT_EQ(clips[1]->Samples(), 1000);
  EXPECT_EQ(clips[1]->Frequency(), 44100);
  float v[3];
  ASSERT_TRUE(clips[1]->GetData(v, 0, 3));
  EXPECT_FLOAT_EQ(v[1], 16 / 32768.0f);
  EXPECT_FLOAT_EQ(v[2], 32 / 32768.0f);
  EXPECT_EQ(clips[2]->Samples(), 4410);
  EXPECT_GT(clips[3]->Samples(), 0);    // MP3 decodes
  EXPECT_EQ(clips[4]->Samples(), 300);  // the FLAC kick, first in sorted order
}

TEST_F(ResourcesTest, ASecondLoadSharesTheClipsWithoutDecodingAgain) {
  WriteWav(dir_ / "a.wav", Ramp(100), 1, 44100);
  WriteWav(dir_ / "b.wav", Ramp(200), 1, 44100);
  std::ofstream(dir_ / "bad.wav") << "text";
  std::vector<AudioClipPtr> first = Resources::LoadFolder(dir_.string());
  const uint64_t decodes = Resources::DecodeCount();

  LogCapture cap;
  std::vector<AudioClipPtr> second = Resources::LoadFolder(dir_.string());
  EXPECT_EQ(Resources::DecodeCount(), decodes);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0], first[0]);  // the very same clip objects
  EXPECT_EQ(second[1], first[1]);
  // The fault was told with the first listing; a second screen listing the folder stays quiet.
  EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());

  // A changed file is decoded again, alone.
  Resources::LoadAudioData(first);
  const uint64_t loaded = Resources::DecodeCount();
  WriteWav(dir_ / "b.wav", Ramp(300), 1, 44100);
  fs::last_write_time(dir_ / "b.wav", fs::last_write_time(dir_ / "b.wav") + std::chrono::seconds(5));
  std::vector<AudioClipPtr> third = Resources::LoadFolder(dir_.string());
  Resources::LoadAudioData(third);
  EXPECT_EQ(Resources::DecodeCount(), loaded + 1);
  EXPECT_EQ(third[0], first[0]);
  EXPECT_EQ(third[1]->Samples(), 300);
}

// The sound folder and its clips are the run's: a new context lists the default folder and decodes
// what it asks for itself, and the earlier run's clips come back with it.
TEST_F(ResourcesTest, ANewContextHasNoFolderOrClipsOfTheRunBefore) {
  WriteWav(dir_ / "kick.wav", Ramp(100), 1, 44100);
  Resources::SetSoundsDir(dir_.string());
  const std::vector<AudioClipPtr> first = Resources::LoadAll("Sounds");
  Resources::LoadAudioData(first);
  const uint64_t decodes = Resources::DecodeCount();
  {
    ServiceContext fresh;
    EXPECT_EQ(Resources::SoundsDir(), "Sounds");
    EXPECT_EQ(Resources::DecodeCount(), 0u);
    const std::vector<AudioClipPtr> again = Resources::LoadFolder(dir_.string());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], first[0]);
    Resources::LoadAudioData(again);
    EXPECT_EQ(Resources::DecodeCount(), 1u);
  }
  EXPECT_EQ(Resources::SoundsDir(), dir_.string());
  EXPECT_EQ(Resources::DecodeCount(), decodes);
  EXPECT_EQ(Resources::LoadAll("Sounds")[0], first[0]);
}

TEST_F(ResourcesTest, TheSoundsFolderIsReachedByItsResourceName) {
  WriteWav(dir_ / "kick.wav", Ramp(100), 1, 44100);
  fs::create_directories(dir_ / "drums");
  WriteWav(dir_ / "drums" / "snare.wav", Ramp(100), 1, 44100);
  Resources::SetSoundsDir(dir_.string());
  EXPECT_EQ(Resources::SoundsDir(), dir_.string());
  EXPECT_EQ(Names(Resources::LoadAll("Sounds")), std::vector<std::string>{"kick"});
  EXPECT_EQ(Names(Resources::LoadAll("Sounds/drums")), std::vector<std::string>{"snare"});
  EXPECT_TRUE(Resources::LoadAll("Pictures").empty());
  ASSERT_TRUE(Resources::Load("Sounds/kick"));
  EXPECT_EQ(Resources::Load("Sounds/kick"), Resources::LoadAll("Sounds")[0]);
  EXPECT_FALSE(Resources::Load("Sounds/none"));
}

TEST_F(ResourcesTest, AClipIsDecodedTheFirstTimeItIsAskedForOnceAndShared) {
  WriteWav(dir_ / "a.wav", Ramp(100), 1, 44100);
  WriteWav(dir_ / "b.wav", Ramp(200), 1, 44100);
  const uint64_t before = Resources::DecodeCount();
  std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(Resources::DecodeCount(), before);
  EXPECT_FALSE(clips[0]->Loaded());
  EXPECT_EQ(clips[0]->Samples(), 100);  // known from the header

  float v[3];
  ASSERT_TRUE(clips[0]->GetData(v, 0, 3));  // the first ask decodes it
  EXPECT_FLOAT_EQ(v[2], 32 / 32768.0f);
  EXPECT_EQ(Resources::DecodeCount(), before + 1);
  EXPECT_TRUE(clips[0]->Loaded());
  EXPECT_FALSE(clips[1]->Loaded());  // the other waits

  // Another library gets the same clips and decodes nothing again.
  std::vector<AudioClipPtr> again = Resources::LoadFolder(dir_.string());
  EXPECT_EQ(again[0], clips[0]);
  EXPECT_EQ(again[0]->Buffer(), clips[0]->Buffer());
  Resources::LoadAudioData(again);
  Resources::LoadAudioData(clips);
  EXPECT_EQ(Resources::DecodeCount(), before + 2);
}

TEST_F(ResourcesTest, ADecodeThatFindsTheDataShortWarnsAndPlaysSilenceOfTheListedLength) {
  // An OGG header promises its length; the stream is cut short after the listing.
  WriteWithSndfile(dir_ / "song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 44100);
  std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());
  ASSERT_EQ(clips.size(), 1u);
  const int listed = clips[0]->Samples();
  fs::resize_file(dir_ / "song.ogg", fs::file_size(dir_ / "song.ogg") / 3);
  LogCapture cap;
  std::shared_ptr<const ClipBuffer> b = clips[0]->Buffer();
  EXPECT_EQ(b->frames, listed);
  EXPECT_EQ(cap.Texts(LogLevel::Warning),
            std::vector<std::string>{"Couldn't load sound 'song.ogg': not a readable audio file"});
  std::vector<float> got(static_cast<size_t>(listed), 1.0f);
  ASSERT_TRUE(clips[0]->GetData(got.data(), 0, got.size()));
  EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](float x) { return x == 0.0f; }));
  EXPECT_TRUE(b->data.empty());  // the silence holds no samples
  EXPECT_EQ(b->validFrames.load(), 0);
}

// A sine written at one rate comes out of the listing at the output rate: the converted length
// from the header on, and the same tone at the new rate.
TEST_F(ResourcesTest, ClipsOfAnotherRateAreConvertedWhenDecoded) {
  struct Case {
    int fileRate, outputRate, channels, frames, expectFrames, expectRate;
    bool expect16;  // kept as the file's 16-bit samples: only when nothing was converted
  };
  const Case cases[] = {
      {44100, 48000, 1, 4410, 4800, 48000, false}, {22050, 48000, 2, 2205, 4800, 48000, false},
      {48000, 48000, 1, 480, 480, 48000, true},    {48000, 48000, 2, 480, 480, 48000, true},
      {44100, 0, 1, 441, 441, 44100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileRate) + " Hz to " + std::to_string(c.outputRate));
    const double tone = 1000;
    std::vector<int16_t> pcm(static_cast<size_t>(c.frames) * c.channels);
    for (int f = 0; f < c.frames; ++f)
      for (int ch = 0; ch < c.channels; ++ch)
        pcm[static_cast<size_t>(f) * c.channels + ch] =
            static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * tone * f / c.fileRate + ch)));
    Resources::ClearCache();
    Resources::SetOutputRate(c.outputRate);
    fs::remove(dir_ / "tone.wav");
    WriteWav(dir_ / "tone.wav", pcm, c.channels, c.fileRate);
    std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->Frequency(), c.expectRate);
    EXPECT_EQ(clips[0]->Samples(), c.expectFrames);
    std::shared_ptr<const ClipBuffer> b = clips[0]->Buffer();
    ASSERT_EQ(b->frames, c.expectFrames);
    EXPECT_EQ(b->frequency, c.expectRate);
    EXPECT_EQ(b->Is16(), c.expect16);
    EXPECT_EQ(b->Values(), static_cast<size_t>(c.expectFrames) * c.channels);
    double worst = 0;
    for (int f = 64; f < c.expectFrames - 64; ++f)  // away from the edges the filter sees silence
      for (int ch = 0; ch < c.channels; ++ch) {
        const double want = 0.5 * std::sin(2 * M_PI * tone * f / c.expectRate + ch);
        worst = std::max(worst, std::abs(b->Value(static_cast<size_t>(f) * c.channels + ch) - want));
      }
    EXPECT_LT(worst, 2e-3);
  }
}

// A 16-bit file at the output rate is kept as its 16-bit values, and every one of the 65536 reads
// back as exactly the float the decoder gives for it, in each container that holds 16-bit PCM.
TEST_F(ResourcesTest, Every16BitValueReadsBackAsTheDecodersFloat) {
  struct Case {
    const char* file;
    int format;  // 0: the plain WAV writer here
    int channels;
  };
  const Case cases[] = {{"all.wav", 0, 1},
                        {"all.wav", 0, 2},
                        {"all.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
                        {"all.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.channels));
    std::vector<int16_t> pcm(65536 * static_cast<size_t>(c.channels));
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(static_cast<int>(i % 65536) - 32768);
    Resources::ClearCache();
    Resources::SetOutputRate(48000);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    const fs::path path = dir_ / c.file;
    if (c.format == 0) {
      WriteWav(path, pcm, c.channels, 48000);
    } else {
      SF_INFO info{};
      info.samplerate = 48000;
      info.channels = c.channels;
      info.format = c.format;
      SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
      ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
      sf_writef_short(f, pcm.data(), 65536);
      sf_close(f);
    }
    std::vector<float> decoded(pcm.size());
    {
      SF_INFO info{};
      SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(sf_readf_float(f, decoded.data(), info.frames), info.frames);
      sf_close(f);
    }
    std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());
    ASSERT_EQ(clips.size(), 1u);
    ASSERT_TRUE(clips[0]->Buffer()->Is16());
    EXPECT_EQ(clips[0]->Buffer()->pcm16, pcm);
    std::vector<float> got(pcm.size());
    ASSERT_TRUE(clips[0]->GetData(got.data(), 0, got.size()));
    EXPECT_EQ(std::memcmp(got.data(), decoded.data(), got.size() * sizeof(float)), 0);
    for (size_t i = 0; i < pcm.size(); i += 4099) EXPECT_EQ(clips[0]->Buffer()->Value(i), decoded[i]) << i;
  }
}

TEST_F(ResourcesTest, AMissingOrEmptyFolderGivesAnEmptyLibraryQuietly) {
  LogCapture cap;
  EXPECT_TRUE(Resources::LoadFolder(dir_.string()).empty());
  EXPECT_TRUE(Resources::LoadFolder((dir_ / "nowhere").string()).empty());
  EXPECT_TRUE(cap.Lines().empty());
}

// Files made to hurt the loader: headers that claim absurd lengths, folders that would decode
// past the memory budget, samples that are not numbers, cut-off files, and many broken files
// decoding in parallel (the tsan preset runs these too).

// A 100-frame stereo FLAC whose STREAMINFO claims 2^27 frames (about 50 minutes, 1 GiB decoded).
void WriteLyingFlac(const fs::path& path) {
  WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, std::vector<float>(200, 0.1f));
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  // "fLaC", the block header, then STREAMINFO: the frame count is the low 36 bits of bytes 21..25.
  const uint64_t frames = uint64_t{1} << 27;
  char count[5];
  io.seekg(21);
  io.read(count, 5);
  count[0] = static_cast<char>((count[0] & 0xf0) | ((frames >> 32) & 0x0f));
  for (int i = 1; i < 5; ++i) count[i] = static_cast<char>((frames >> (8 * (4 - i))) & 0xff);
  io.seekp(21);
  io.write(count, 5);
}

size_t Count(const LogCapture& cap, const std::string& needle) {
  size_t n = 0;
  for (const std::string& t : cap.Texts(LogLevel::Warning)) n += t.find(needle) != std::string::npos;
  return n;
}

// Eight such files would take 8 GiB if the loader believed them; a child process loads the
// folder and reports its peak resident memory.
TEST_F(ResourcesTest, HugeHeadersAreRefusedBeforeTheMemoryIsTaken) {
  for (int i = 0; i < 8; ++i) WriteLyingFlac(dir_ / ("huge" + std::to_string(i) + ".flac"));
  int fd = -1;
  const pid_t pid = testing::ForkWithPipe(fd);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Log::SetConsoleEnabled(false);
    LogCapture cap;
    const size_t loaded = Resources::LoadFolder(dir_.string()).size();
    const size_t refused = Count(cap, "longer than the 600-second limit of a sound");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const long report[3] = {static_cast<long>(loaded), static_cast<long>(refused), usage.ru_maxrss};
    const bool ok = ::write(fd, report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::_exit(ok ? 0 : 1);
  }
  long report[3] = {-1, -1, -1};
  ASSERT_EQ(::read(fd, report, sizeof report), static_cast<ssize_t>(sizeof report));
  ::close(fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(report[0], 0);
  EXPECT_EQ(report[1], 8);
  EXPECT_LT(report[2], 256 * 1024) << "peak resident memory in KiB";
}

// The budget is taken by clips as they are decoded, not by the files a folder lists: long files
// nobody plays cost nothing, and the one clip that does not fit is refused, not those after it.
TEST_F(ResourcesTest, TheBudgetIsTakenWhenAClipIsDecodedAndOnlyTheClipThatDoesNotFitIsRefused) {
  // A 1 MiB budget: each long clip takes 800 000 bytes decoded (kept as 16-bit samples), so one
  // fits and a second does not.
  for (int i = 0; i < 3; ++i)
    WriteSound(dir_ / ("a_long" + std::to_string(i) + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000,
               std::vector<float>(400000, 0.25f));
  WriteSound(dir_ / "b_kick.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, std::vector<float>(1000, 0.5f));
  WriteSound(dir_ / "c_snare.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, std::vector<float>(1000, 0.5f));
  Resources::SetMemoryBudget(1 << 20);
  LogCapture cap;
  std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());
  EXPECT_EQ(Names(clips), (std::vector<std::string>{"a_long0", "a_long1", "a_long2", "b_kick", "c_snare"}));
  EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());  // listing takes no room
  ASSERT_EQ(clips.size(), 5u);

  // The short clips a screen plays decode whatever the long files would take.
  Resources::LoadAudioData({clips[3], clips[4]});
  float v = 0;
  ASSERT_TRUE(clips[3]->GetData(&v, 500, 1));
  EXPECT_NEAR(v, 0.5f, 1e-3);
  EXPECT_TRUE(cap.Texts(LogLevel::Warning).empty());

  // One long clip fits beside them; the next is refused by name and plays silence of its length.
  Resources::LoadAudioData({clips[0]});
  ASSERT_TRUE(clips[0]->GetData(&v, 100000, 1));
  EXPECT_NEAR(v, 0.25f, 1e-3);
  Resources::LoadAudioData({clips[1]});
  EXPECT_EQ(cap.Texts(LogLevel::Warning),
            std::vector<std::string>{"Couldn't load sound 'a_long1.wav': decoding it (0.8 MiB) would take the "
                                     "sounds past their memory budget of 1 MiB; it plays as silence"});
  EXPECT_EQ(clips[1]->Samples(), 400000);
  ASSERT_TRUE(clips[1]->GetData(&v, 100000, 1));
  EXPECT_EQ(v, 0.0f);

  // Room is given back when the samples are let go: the refused file decodes once listed again.
  clips.clear();
  Resources::ClearCache();
  std::vector<AudioClipPtr> again = Resources::LoadFolder(dir_.string());
  ASSERT_EQ(again.size(), 5u);
  Resources::LoadAudioData({again[1]});
  ASSERT_TRUE(again[1]->GetData(&v, 100000, 1));
  EXPECT_NEAR(v, 0.25f, 1e-3);
}

// A clip whose decode runs out of memory plays silence of its length, with a warning, and the
// silence itself takes no memory: a child with a small address space decodes a 111 MB clip.
TEST_F(ResourcesTest, AClipThatRunsOutOfMemoryIsASilentClipAndNothingThrows) {
  // Nearly ten minutes of 16-bit stereo at 48 kHz: 111 MB decoded, kept in 16 bits.
  testing::WriteSilentWav(dir_ / "long.wav", 580 * 48000, 2, 48000);
  const testing::ChildText child = testing::TextFromChild([&] {
    Log::SetConsoleEnabled(false);
    LogCapture cap;
    std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());
    // Room for the listing and a little more, far from what the clip would take decoded.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::getpagesize()) + (48 << 20);
    ::setrlimit(RLIMIT_AS, &limit);
    std::string report;
    try {
      Resources::LoadAudioData(clips);
      float v = 1;
      report = clips.size() == 1 && clips[0]->Samples() == 580 * 48000 && clips[0]->GetData(&v, 1000, 1) && v == 0
                   ? "silent"
                   : "wrong";
    } catch (const std::bad_alloc&) {
      report = "threw";
    }
    for (const std::string& t : cap.Texts(LogLevel::Warning)) report += "\n" + t;
    return report;
  });
  ASSERT_TRUE(child.exited) << "the child was killed";
  EXPECT_EQ(child.text, "silent\nCouldn't load sound 'long.wav': there is not enough memory to decode it");
}

TEST_F(ResourcesTest, SamplesThatAreNotNumbersPlayAsSilenceWithOneWarning) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  WriteSound(dir_ / "poison.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, {0.5f, nan, inf, -inf, 1e30f, -0.5f});
  LogCapture cap;
  std::vector<AudioClipPtr> clips = Resources::LoadFolder(dir_.string());
  Resources::LoadFolder(dir_.string());  // a second screen: no second warning
  ASSERT_EQ(clips.size(), 1u);
  std::vector<float> got(6);
  ASSERT_TRUE(clips[0]->GetData(got.data(), 0, got.size()));
  // 1e30 is a number: the limiter deals with loud, only what is not a number is removed here.
  EXPECT_EQ(got, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, 1e30f, -0.5f}));
  EXPECT_EQ(cap.Texts(LogLevel::Warning),
            std::vector<std::string>{
                "Sound 'poison.wav': 3 samples are not numbers (NaN or infinite); they play as silence"});
}

TEST_F(ResourcesTest, CutOffAiffAndAuFilesAreNamedAsForWav) {
  struct Case {
    const char* file;
    int format;
  };
  for (const Case& c :
       {Case{"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, Case{"cut.au", SF_FORMAT_AU | SF_FORMAT_PCM_16}}) {
    SCOPED_TRACE(c.file);
    Resources::ClearCache();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path path = dir_ / c.file;
    WriteSound(path, c.format, 1, 48000, std::vector<float>(1000, 0.25f));
    fs::resize_file(path, fs::file_size(path) - 1000);  // 500 frames cut off the end
    LogCapture cap;
    EXPECT_TRUE(Resources::LoadFolder(dir_.string()).empty());
    EXPECT_EQ(cap.Texts(LogLevel::Warning),
              std::vector<std::string>{"Couldn't load sound '" + std::string(c.file) +
                                       "': the header claims 1000 frames but the file holds 500"});
  }
}

// Root reads every file whatever its permissions, so as root the load runs in a child that
// has given up root for the "nobody" user.
TEST_F(ResourcesTest, AFileRefusedByPermissionsSaysSo) {
  WriteSound(dir_ / "locked.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, std::vector<float>(100, 0.25f));
  fs::permissions(dir_ / "locked.wav", fs::perms::none);
  int fd = -1;
  const pid_t pid = testing::ForkWithPipe(fd);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
    Log::SetConsoleEnabled(false);
    LogCapture cap;
    const bool empty = Resources::LoadFolder(dir_.string()).empty();
    std::string text = empty ? "" : "loaded";
    for (const std::string& t : cap.Texts(LogLevel::Warning)) text += t + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(ok ? 0 : 1);
  }
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not drop root";
  EXPECT_EQ(text, "Couldn't load sound 'locked.wav': it cannot be opened: Permission denied\n");
}

// Failing opens from the parallel decoders used to race on libsndfile's shared error text.
TEST_F(ResourcesTest, ManyBrokenFilesDecodeInParallelAndEachIsNamedOnce) {
  for (int i = 0; i < 24; ++i) {
    std::ofstream(dir_ / ("broken" + std::to_string(i) + ".ogg"), std::ios::binary)
        << "OggS" << std::string(64, char(i));
    WriteSound(dir_ / ("good" + std::to_string(i) + ".wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000,
               std::vector<float>(64, 0.1f));
  }
  LogCapture cap;
  EXPECT_EQ(Resources::LoadFolder(dir_.string()).size(), 24u);
  EXPECT_EQ(Count(cap, "Couldn't load sound 'broken"), 24u);
}

}  // namespace
}  // namespace mt
