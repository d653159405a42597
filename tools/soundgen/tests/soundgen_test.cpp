// The sound pack as the app sees it: every name present, loops exact to the sample and seamless,
// one-shots faded, levels balanced by loudness, files written as 16-bit 48 kHz WAV, output
// reproducible.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/soundgen/loudness.h"
#include "tools/soundgen/pack.h"
#include "tools/soundgen/wav_file.h"

namespace soundgen {
namespace {

bool StartsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<std::string> ExpectedNames() {
  std::vector<std::string> names;
  auto numbered = [&](const char* prefix, int count) {
    for (int i = 1; i <= count; ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s%02d", prefix, i);
      names.push_back(buf);
    }
  };
  numbered("dub_shot_", 16);
  numbered("dub_loop_", 16);
  for (const char* n : {"kit_kick", "kit_kick_2", "kit_snare", "kit_rim", "kit_clap", "kit_hat_closed", "kit_hat_open",
                        "kit_tom_high", "kit_tom_mid", "kit_tom_low", "kit_crash", "kit_ride", "kit_loop_groove",
                        "kit_loop_break", "kit_loop_shaker", "kit_loop_bass"})
    names.push_back(n);
  numbered("dj_song_", 8);
  numbered("dj_beat_", 4);
  numbered("dj_scratch_", 3);
  numbered("hero_note_", 16);
  numbered("hero_backing_", 2);
  names.push_back("ui_success");
  names.push_back("ui_deny");
  names.push_back("ui_click");
  names.push_back("ui_click_accent");
  return names;
}

// What each family of loops must be: its beat length in frames and the bar counts it may have.
struct LoopRule {
  const char* prefix;
  int64_t framesPerBeat;
  std::vector<int> bars;
  bool stereo;
};

const std::vector<LoopRule>& LoopRules() {
  static const std::vector<LoopRule> rules = {
      {"dub_loop_", 20571, {1, 2, 4}, false},                                       // 140 BPM
      {"kit_loop_", 24000, {2}, false},                                             // 120 BPM
      {"dj_song_", 22857, {8}, true},                                               // 126 BPM
      {"dj_beat_", 22857, {2}, false},        {"hero_backing_", 28800, {8}, true},  // 100 BPM
  };
  return rules;
}

const LoopRule* LoopRuleFor(const std::string& name) {
  for (const LoopRule& r : LoopRules())
    if (StartsWith(name, r.prefix)) return &r;
  return nullptr;
}

struct LengthRule {
  const char* prefix;
  double minSeconds, maxSeconds;
};

const LengthRule* OneShotRuleFor(const std::string& name) {
  static const LengthRule rules[] = {
      {"dub_shot_", 0.2, 2.0}, {"dj_scratch_", 0.3, 1.0}, {"hero_note_", 1.2, 2.0},
      {"kit_", 0.1, 2.5},      {"ui_", 0.1, 1.0},
  };
  for (const LengthRule& r : rules)
    if (StartsWith(name, r.prefix)) return &r;
  return nullptr;
}

const Signal& Channel(const Clip& c, int ch) { return ch == 0 ? c.left : c.right; }

double Rms(const Signal& s, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to; ++i) e += double(s[i]) * s[i];
  return std::sqrt(e / double(std::max<size_t>(1, to - from)));
}

TEST(Pack, HasEveryNameExactlyOnce) {
  std::map<std::string, int> seen;
  for (const Sound& s : Pack()) ++seen[s.name];
  for (const std::string& name : ExpectedNames()) {
    EXPECT_EQ(seen[name], 1) << name;
    ASSERT_NE(FindSound(name), nullptr) << name;
    EXPECT_EQ(FindSound(name)->name, name);
  }
  // Nothing the scenes do not know about: the loader would try to play it.
  EXPECT_EQ(seen.size(), ExpectedNames().size());
  EXPECT_EQ(FindSound("dub_shot_17"), nullptr);
}

TEST(Pack, LoopsAndOneShotsAreKindedByFamily) {
  for (const Sound& s : Pack()) {
    if (LoopRuleFor(s.name)) {
      EXPECT_EQ(s.kind, Kind::Loop) << s.name;
    } else {
      EXPECT_EQ(s.kind, Kind::OneShot) << s.name;
      EXPECT_NE(OneShotRuleFor(s.name), nullptr) << s.name;
    }
  }
}

class EverySound : public ::testing::TestWithParam<std::string> {};

TEST_P(EverySound, IsWellFormed) {
  const Sound* sound = FindSound(GetParam());
  ASSERT_NE(sound, nullptr);
  Clip clip = Render(*sound);
  ASSERT_TRUE(clip.channels == 1 || clip.channels == 2);
  ASSERT_GT(clip.Frames(), 0);
  if (clip.channels == 2) {
    ASSERT_EQ(clip.right.size(), clip.left.size());
  }

  // Level: clear of clipping, clearly audible, and not a lone spike in silence.
  for (int ch = 0; ch < clip.channels; ++ch) {
    for (float v : Channel(clip, ch)) ASSERT_TRUE(std::isfinite(v));
  }
  float peak = clip.PeakLevel();
  EXPECT_LT(peak, 0.9f);
  EXPECT_GT(peak, 0.1f);
  EXPECT_GT(Rms(clip.left, 0, clip.left.size()), 0.01);
  std::vector<int16_t> pcm = ToPcm16(clip);
  int pcmPeak = 0;
  for (int16_t v : pcm) pcmPeak = std::max(pcmPeak, std::abs(int(v)));
  EXPECT_LT(pcmPeak, int(0.9 * 32767));
  // Loudness: in its group's band, measured on what is written.
  EXPECT_EQ(LoudnessProblem(sound->name, IntegratedLoudness(clip)), "");

  if (const LoopRule* rule = LoopRuleFor(sound->name)) {
    const int64_t bar = 4 * rule->framesPerBeat;
    ASSERT_EQ(clip.Frames() % bar, 0) << "not a whole number of bars";
    int bars = static_cast<int>(clip.Frames() / bar);
    EXPECT_NE(std::find(rule->bars.begin(), rule->bars.end(), bars), rule->bars.end()) << bars << " bars";
    if (rule->stereo) {
      // Songs are mixed wide: the two sides must actually differ.
      ASSERT_EQ(clip.channels, 2);
      double diff = 0.0, level = 0.0;
      for (size_t i = 0; i < clip.left.size(); ++i) {
        diff += std::abs(double(clip.left[i]) - clip.right[i]);
        level += std::abs(double(clip.left[i]));
      }
      EXPECT_GT(diff, 0.05 * level);
    }

    // The wrap must sound like any other moment around it: the jump from the last sample to the
    // first is compared with the sample-to-sample change in 10 ms either side of the loop point.
    const size_t window = 480;
    for (int ch = 0; ch < clip.channels; ++ch) {
      const Signal& s = Channel(clip, ch);
      const size_t n = s.size();
      double sum = 0.0;
      size_t count = 0;
      for (size_t i = n - window + 1; i < n; ++i, ++count) sum += std::pow(double(s[i]) - s[i - 1], 2);
      for (size_t i = 1; i < window; ++i, ++count) sum += std::pow(double(s[i]) - s[i - 1], 2);
      double local = std::sqrt(sum / double(count));
      double jump = std::abs(double(s[0]) - s[n - 1]);
      EXPECT_LE(jump, 3.0 * local + 1e-4) << "click at the loop point, channel " << ch;
    }
  } else {
    const LengthRule* length = OneShotRuleFor(sound->name);
    ASSERT_NE(length, nullptr);
    EXPECT_GE(clip.Seconds(), length->minSeconds);
    EXPECT_LE(clip.Seconds(), length->maxSeconds);
    for (int ch = 0; ch < clip.channels; ++ch) {
      const Signal& s = Channel(clip, ch);
      EXPECT_LT(std::abs(s.front()), 0.01f) << "starts on a jump";
      EXPECT_EQ(s.back(), 0.0f) << "does not end on silence";
      // Inside the closing 5 ms fade the last millisecond is at most a fifth of full level.
      float tail = 0.0f;
      for (size_t i = s.size() - 48; i < s.size(); ++i) tail = std::max(tail, std::abs(s[i]));
      EXPECT_LE(tail, 0.2f * peak + 1e-6f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pack, EverySound, ::testing::ValuesIn(ExpectedNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Pack, RenderingTwiceGivesTheSameSamples) {
  // One sound from every generator family, noise-heavy ones included.
  for (const char* name : {"dub_shot_04", "dub_loop_06", "dub_loop_14", "kit_crash", "kit_loop_break", "dj_song_03",
                           "dj_scratch_02", "hero_note_09", "ui_deny"}) {
    const Sound* s = FindSound(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(ToPcm16(Render(*s)), ToPcm16(Render(*s))) << name;
  }
}

TEST(Pack, BeatLoopsStartWithTheDownbeat) {
  // Loops line up when started together only if their first hit sits on frame 0.
  for (const char* name : {"dub_loop_01", "dub_loop_04", "kit_loop_groove", "dj_beat_01", "dj_beat_04", "dj_song_02"}) {
    Clip c = Render(*FindSound(name));
    size_t onset = 0;
    float best = 0.0f;
    const size_t searched = static_cast<size_t>(FramesFor(0.1));
    for (size_t i = 0; i < searched; ++i) {
      if (std::abs(c.left[i]) > best) {
        best = std::abs(c.left[i]);
        onset = i;
      }
    }
    EXPECT_LT(onset, static_cast<size_t>(FramesFor(0.02))) << name;
    EXPECT_GT(best, 0.45f * c.PeakLevel()) << name;  // a real hit, about as strong as any in the loop
  }
}

double Goertzel(const Signal& s, double hz, size_t from, size_t n) {
  double c = 2.0 * std::cos(kTwoPi * hz / kSampleRate), s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < from + n; ++i) {
    double s0 = s[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

TEST(Pack, HeroNotesClimbCMinorFromMiddleC) {
  const int steps[] = {0, 2, 3, 5, 7, 8, 10};
  for (int i = 0; i < 16; ++i) {
    std::string name = Numbered("hero_note_", i + 1);
    Clip c = Render(*FindSound(name));
    double hz = 261.6256 * std::pow(2.0, (12 * (i / 7) + steps[i % 7]) / 12.0);
    const size_t from = static_cast<size_t>(FramesFor(0.05)), n = static_cast<size_t>(FramesFor(0.3));
    double on = Goertzel(c.left, hz, from, n);
    double below = Goertzel(c.left, hz * std::pow(2.0, -1.0 / 12.0), from, n);
    double above = Goertzel(c.left, hz * std::pow(2.0, 1.0 / 12.0), from, n);
    EXPECT_GT(on, 20.0 * below) << name;
    EXPECT_GT(on, 20.0 * above) << name;
  }
}

Clip Sine(int channels, float amplitude, double seconds) {
  Signal s(static_cast<size_t>(FramesFor(seconds)));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = amplitude * static_cast<float>(std::sin(kTwoPi * 997.0 * TimeOf(int64_t(i))));
  Clip c = MonoClip(s);
  if (channels == 2) {
    c.channels = 2;
    c.right = s;
  }
  return c;
}

TEST(Loudness, MeasuresClipsAsTheOutputPlaysThem) {
  // A 997 Hz tone of amplitude 0.1 on both sides reads -20 LUFS; a mono clip plays on both sides,
  // so it reads the same. A short hit is measured with the silence heard after it.
  struct Case {
    Clip clip;
    double lufs;
  };
  const Case cases[] = {
      {Sine(2, 0.1f, 2.0), -20.0},
      {Sine(1, 0.1f, 2.0), -20.0},
      {Sine(1, 0.1f, 0.2), -23.0},  // 0.2 s of tone in a 0.4 s block: half the energy
  };
  for (const Case& c : cases) EXPECT_NEAR(IntegratedLoudness(c.clip), c.lufs, 0.1) << c.clip.Frames();
  EXPECT_FALSE(std::isfinite(IntegratedLoudness(MonoClip(Signal(48000, 0.0f)))));
}

TEST(Loudness, GainReachesTheTargetUnlessThePeakWouldPassTheCeiling) {
  EXPECT_NEAR(LoudnessGain(-20.0, 0.1f, -14.0), 2.0f, 0.01f);  // +6 dB
  EXPECT_NEAR(LoudnessGain(-10.0, 0.5f, -16.0), 0.5f, 0.01f);  // -6 dB
  EXPECT_FLOAT_EQ(LoudnessGain(-30.0, 0.5f, -14.0), kPeakCeiling / 0.5f);
  EXPECT_FLOAT_EQ(LoudnessGain(-HUGE_VAL, 0.0f, -14.0), 1.0f);  // silence stays as it is
}

TEST(Loudness, TheBandCheckNamesTheClipThatLeavesIt) {
  EXPECT_EQ(LoudnessProblem("kit_snare", -18.0), "");
  EXPECT_EQ(LoudnessProblem("kit_snare", -16.1), "");
  EXPECT_NE(LoudnessProblem("kit_crash", -14.9).find("kit_crash measures -14.9 LUFS, outside the drums band"),
            std::string::npos);
  EXPECT_NE(LoudnessProblem("dub_loop_03", -20.5).find("launchpad loops"), std::string::npos);
  EXPECT_NE(LoudnessProblem("mystery", -18.0).find("no loudness group"), std::string::npos);
  // Drum loops are their own group, not drums.
  EXPECT_EQ(LevelGroupOf("kit_loop_bass")->name, std::string("drum loops"));
  EXPECT_EQ(LevelGroupOf("kit_kick")->name, std::string("drums"));
}

TEST(Loudness, EveryGroupOfThePackSitsWithinTwoLuOfItsTarget) {
  // Loudest minus quietest of each group, as the pads of one screen are heard side by side.
  std::map<std::string, std::pair<double, double>> range;
  for (const Sound& s : Pack()) {
    double l = IntegratedLoudness(Render(s));
    auto [it, fresh] = range.try_emplace(LevelGroupOf(s.name)->name, l, l);
    it->second.first = std::min(it->second.first, l);
    it->second.second = std::max(it->second.second, l);
  }
  EXPECT_EQ(range.size(), LevelGroups().size());
  for (const auto& [group, lr] : range) EXPECT_LE(lr.second - lr.first, 2 * kLoudnessBand) << group;
  // The drum kit's anchors sit on its target.
  for (const char* anchor : {"kit_kick", "kit_snare"})
    EXPECT_NEAR(IntegratedLoudness(Render(*FindSound(anchor))), LevelGroupOf(anchor)->targetLufs, 0.1) << anchor;
}

class WavFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(MT_BINARY_DIR) / "test_soundgen_tmp" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(WavFile, RoundTripsAs16BitPcmAt48000) {
  for (const char* name : {"kit_rim", "dub_loop_16"}) {
    Clip clip = Render(*FindSound(name));
    std::string path = (dir_ / (std::string(name) + ".wav")).string();
    std::string error;
    ASSERT_TRUE(WriteWav(path, clip, &error)) << error;

    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, clip.channels);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(info.frames, clip.Frames());
    std::vector<int16_t> back(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(f, back.data(), info.frames), info.frames);
    sf_close(f);
    EXPECT_EQ(back, ToPcm16(clip)) << name;
  }
  // Only the finished files are left: no half-written dot files for the loader to trip over.
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"dub_loop_16.wav", "kit_rim.wav"}));
}

TEST_F(WavFile, ReportsAFolderThatCannotBeWritten) {
  std::string error;
  EXPECT_FALSE(WriteWav((dir_ / "missing" / "x.wav").string(), MonoClip(Signal(100, 0.1f)), &error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace soundgen
