// webclips on a folder of its own: FLAC clips that decode to the very samples of the WAV files,
// Vorbis clips of the same length, and a manifest whose headers are the written files'.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A 16-bit WAV of `frames` frames whose samples use the whole 16-bit range.
std::vector<short> WriteWav(const fs::path& path, int frames, int channels, int rate) {
  std::vector<short> samples(static_cast<size_t>(frames * channels));
  // Stepping by 7919, which shares no factor with 65536, repeats no value within 65536 samples, so
  // dropped, swapped or shifted samples show up in a comparison. The first values are -32768,
  // -24849 and -16930.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<short>((i * 7919) % 65536 - 32768);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_TRUE(f);
  if (f) {
    sf_writef_short(f, samples.data(), frames);
    sf_close(f);
  }
  return samples;
}

std::vector<short> ReadAll(const fs::path& path, SF_INFO* info) {
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, info);
  if (!f) return {};
  std::vector<short> samples(static_cast<size_t>(info->frames * info->channels));
  // The read returns frames, not samples, hence the multiplication. Shrinking to what was really
  // decoded makes a file that ends early differ in size instead of being padded with zeros.
  samples.resize(static_cast<size_t>(sf_readf_short(f, samples.data(), info->frames) * info->channels));
  sf_close(f);
  return samples;
}

struct Line {
  uintmax_t bytes = 0;
  long frames = 0;
  int channels = 0, rate = 0;
};

// Reads whitespace-separated fields and stops at the first entry that does not parse, so file
// names must hold no spaces. A missing manifest gives an empty map, which the size checks catch.
std::map<std::string, Line> Manifest(const fs::path& folder) {
  std::map<std::string, Line> lines;
  std::ifstream in(folder / ".manifest");
  std::string file;
  Line l;
  while (in >> file >> l.bytes >> l.frames >> l.channels >> l.rate) lines[file] = l;
  return lines;
}

// The arguments pass through the shell unquoted, so paths must be free of spaces and shell
// characters. The result is the raw status from std::system, good only for comparing with 0.
int RunTool(const std::string& args) { return std::system((std::string(WEBCLIPS_TOOL) + " --quiet " + args).c_str()); }

class WebclipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    dir_ = fs::temp_directory_path() / ("webclips_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
    // 9000 frames take the tool three blocks (4096 + 4096 + 808), so the joins and a partial last
    // block are covered; the 3000 of the other clip fit in one.
    stereo_ = WriteWav(dir_ / "in/loop.wav", 9000, 2, 48000);
    mono_ = WriteWav(dir_ / "in/shot.wav", 3000, 1, 44100);
    std::ofstream(dir_ / "in/.stamp") << "";
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::vector<short> stereo_, mono_;
};

TEST_F(WebclipsTest, FlacClipsHoldTheVerySamplesAndTheManifestTheirHeaders) {
  ASSERT_EQ(RunTool("--in " + (dir_ / "in").string() + " --out " + (dir_ / "out").string()), 0);
  SF_INFO info{};
  EXPECT_EQ(ReadAll(dir_ / "out/loop.flac", &info), stereo_);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_EQ(ReadAll(dir_ / "out/shot.flac", &info), mono_);
  EXPECT_EQ(info.samplerate, 44100);
  const std::map<std::string, Line> m = Manifest(dir_ / "out");
  ASSERT_EQ(m.size(), 2u);  // the dot file is no sound
  EXPECT_EQ(m.at("loop.flac").bytes, fs::file_size(dir_ / "out/loop.flac"));
  EXPECT_EQ(m.at("loop.flac").frames, 9000);
  EXPECT_EQ(m.at("loop.flac").channels, 2);
  EXPECT_EQ(m.at("loop.flac").rate, 48000);
  EXPECT_EQ(m.at("shot.flac").frames, 3000);
  EXPECT_EQ(m.at("shot.flac").channels, 1);
}

TEST_F(WebclipsTest, VorbisClipsKeepTheirLengthAndAnEarlierRunsClipsGo) {
  // The FLAC run only fills the folder, so that the second run has clips to clear away.
  ASSERT_EQ(RunTool("--in " + (dir_ / "in").string() + " --out " + (dir_ / "out").string()), 0);
  ASSERT_EQ(RunTool("--format vorbis --in " + (dir_ / "in").string() + " --out " + (dir_ / "out").string()), 0);
  EXPECT_FALSE(fs::exists(dir_ / "out/loop.flac"));
  SF_INFO info{};
  // Vorbis is lossy, so only the sample count can be compared: 9000 frames of 2 channels, 18000.
  EXPECT_EQ(ReadAll(dir_ / "out/loop.ogg", &info).size(), stereo_.size());
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_VORBIS);
  const std::map<std::string, Line> m = Manifest(dir_ / "out");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m.at("loop.ogg").frames, 9000);
  EXPECT_EQ(m.at("shot.ogg").frames, 3000);
}

TEST_F(WebclipsTest, AFolderWithoutSoundsOrABadFormatFails) {
  fs::create_directories(dir_ / "empty");
  EXPECT_NE(RunTool("--in " + (dir_ / "empty").string() + " --out " + (dir_ / "out").string()), 0);
  EXPECT_NE(RunTool("--format mp3 --in " + (dir_ / "in").string() + " --out " + (dir_ / "out").string()), 0);
  // Both runs stop before any manifest is written: one finds no files, the other is refused while
  // parsing its arguments.
  EXPECT_FALSE(fs::exists(dir_ / "out/.manifest"));
}

}  // namespace
