// The drum kit's settable tempo in headless sessions of the real app, heard in the recorded output
// mix: the loops go over to the new tempo at the next bar, in phase and with their pitch kept; the
// one-shots stay as they are; the metronome and the count-in follow; the take and "Last 60 s" hold
// what was heard; the choice is kept, and a bad stored one falls back.
//
// The stretch runs on a worker beside the frames, so the bar it is heard from depends on how fast
// the machine is: each session reads that frame from the log ("from output frame N") and measures
// from it. `await` runs frames until the label says the tempo is in force.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/platform/player_prefs.h"
#include "tests/app/support/clip_match.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

namespace fs = std::filesystem;

using apptest::BestLag;
using apptest::FrameStartOf;
using apptest::Outcome;
using apptest::PackClip;
using apptest::Session;

const std::string kKit = "DrumKit/Kit/";
const std::string kLabel = "DrumKit/TempoRow/Tempo";
constexpr int64_t kOldBeat = 24000, kOldBar = 96000;  // the pack's 120 BPM at 48 kHz
// One step of a 16-bit file, the output recording's format.
constexpr float kLsb = 1.0f / 32768;

int64_t BeatOf(int bpm) { return std::llround(48000 * 60.0 / bpm); }

// The script lines that take the tempo from the pack's 120 BPM to `bpm` (steps of 5) with its keys,
// a key a frame, and wait until the label says it is in force.
std::string TempoTo(int bpm) {
  std::string s;
  const int steps = (bpm - 120) / 5;
  for (int k = 0; k < std::abs(steps); ++k) s += std::string("key ") + (steps < 0 ? "-" : "=") + "\nframes 1\n";
  return s + "expect " + kLabel + " text \"" + std::to_string(bpm) + " BPM…\"\nawait " + kLabel + " text \"" +
         std::to_string(bpm) + " BPM\"\n";
}

// The output frame the log says the new tempo is heard from; -1 when it says none.
int64_t SwapFrame(const std::string& log, int bpm) {
  const std::regex line("Drum kit tempo: " + std::to_string(bpm) + " BPM from output frame ([0-9]+)");
  std::smatch m;
  return std::regex_search(log, m, line) ? std::stoll(m[1]) : -1;
}

// A session that opens at the pack's tempo: no choice kept from an earlier run.
class TempoSession : public Session {
 protected:
  Outcome Fresh(const std::string& script, const std::string& extra) {
    std::error_code ec;
    fs::remove_all(dir / "data", ec);
    return Play(script, extra);
  }
};

int64_t Wrap(int64_t v, int64_t m) { return ((v % m) + m) % m; }

// The largest difference between a[from + i] and b[bFrom + i] over `n` samples.
float Worst(const std::vector<float>& a, int64_t from, const std::vector<float>& b, int64_t bFrom, int64_t n) {
  float w = 0;
  for (int64_t i = 0; i < n; ++i)
    w = std::max(w, std::abs(a[static_cast<size_t>(from + i)] - b[static_cast<size_t>(bFrom + i)]));
  return w;
}

// How far (in frames, within +-10 ms) the first 50 ms of a beat in `b` lie from the same beat in
// `a`: the shift with the best match of their envelopes (the energy of 16-frame hops, which a
// stretch keeps where it changes the waveform's phases).
int64_t BeatShift(const std::vector<float>& a, int64_t aAt, const std::vector<float>& b, int64_t bAt) {
  constexpr int64_t kHop = 16, kHops = 150, kMost = 30;
  auto envelope = [](const std::vector<float>& s, int64_t at, int64_t hops) {
    std::vector<double> e(static_cast<size_t>(hops));
    for (int64_t h = 0; h < hops; ++h)
      for (int64_t i = at + h * kHop; i < at + (h + 1) * kHop; ++i)
        e[static_cast<size_t>(h)] += static_cast<double>(s[static_cast<size_t>(i)]) * s[static_cast<size_t>(i)];
    return e;
  };
  const std::vector<double> ea = envelope(a, aAt, kHops);
  const std::vector<double> eb = envelope(b, bAt - kMost * kHop, kHops + 2 * kMost);
  double best = -2;
  int64_t shift = 0;
  for (int64_t d = -kMost; d <= kMost; ++d) {
    double ab = 0, aa = 0, bb = 0;
    for (int64_t h = 0; h < kHops; ++h) {
      const double x = ea[static_cast<size_t>(h)], y = eb[static_cast<size_t>(h + d + kMost)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    const double r = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    if (r > best) {
      best = r;
      shift = d * kHop;
    }
  }
  return shift;
}

// The period of the tone over [from, from + n): the lag in [lo, hi] with the best normalised
// autocorrelation.
int64_t Period(const std::vector<float>& s, int64_t from, int64_t n, int64_t lo, int64_t hi) {
  int64_t best = lo;
  double bestR = -2;
  for (int64_t lag = lo; lag <= hi; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (int64_t i = from; i < from + n; ++i) {
      const double a = s[static_cast<size_t>(i)], b = s[static_cast<size_t>(i + lag)];
      ab += a * b;
      aa += a * a;
      bb += b * b;
    }
    const double r = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
    if (r > bestR) {
      bestR = r;
      best = lag;
    }
  }
  return best;
}

// The groove from frame 17 (the metronome switched on at frame 10 when asked), the tempo set at
// frame 60, then `after` frames once it is in force.
std::string GrooveAt(int bpm, int after, bool metronome = false) {
  return std::string(metronome ? "frames 9\nclick DrumKit/Metronome\nframes 7\n" : "frames 16\n") + "click " + kKit +
         "LoopGroove\nframes 43\n" + (bpm == 120 ? "" : TempoTo(bpm)) + "frames " + std::to_string(after) + "\nquit\n";
}

// At 100 and 160 BPM: the groove plays on unchanged up to a downbeat of its own (every sample of
// the bar before is the run without a change), and from that downbeat on it is the stretched
// loop: exactly periodic with two bars of the new tempo (round(48000 * 60 / BPM) frames a beat),
// not with the old two bars, and the sound of each beat (its first 50 ms) at its new beat within
// 300 frames (6.25 ms) of where the original has it at its old one (a stretch moves the sounds to
// the new beats and keeps each sound's own shape; measured: within 1 ms at 100 BPM, the kicks up
// to 5.7 ms early at 160 BPM, where the loop is squeezed).
TEST_F(TempoSession, TheLoopGoesOverToTheNewTempoAtTheNextBarInPhase) {
  for (int bpm : {100, 160}) {
    SCOPED_TRACE(bpm);
    const int64_t beat = BeatOf(bpm), loop = 8 * beat;
    Outcome r = Fresh(GrooveAt(bpm, 900), "--scene drumkit --record-output " + (dir / "out.wav").string());
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    const std::string log = Stderr();
    const int64_t swap = SwapFrame(log, bpm);
    ASSERT_GT(swap, 0) << log;
    EXPECT_NE(log.find("loops ("), std::string::npos);
    const std::vector<float> changed = Recorded();
    ASSERT_GE(static_cast<int64_t>(changed.size()), swap + 2 * loop + 100);

    // The same session without the change, as long.
    const int frames = static_cast<int>(changed.size() / apptest::kFrameSamples) - 59;
    r = Fresh(GrooveAt(120, frames), "--scene drumkit --record-output " + (dir / "out.wav").string());
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    const std::vector<float> plain = Recorded();
    ASSERT_GE(plain.size(), static_cast<size_t>(swap + 2 * kOldBar));

    const std::vector<float> groove = PackClip("kit_loop_groove");
    double match = 0;
    const int64_t press = FrameStart(17);
    const int64_t start = BestLag(plain, groove, press - 200, press + 1500, press + 2000, press + 40000, &match);
    EXPECT_GT(match, 0.95);
    EXPECT_EQ(Wrap(swap - start, kOldBar), 0) << "the swap is not on a downbeat of the loop";
    // Unchanged before the swap, the bar before it included; changed from its first frame on.
    EXPECT_LE(Worst(changed, 0, plain, 0, swap), kLsb) << "heard before its bar";
    EXPECT_GT(Worst(changed, swap, plain, swap, beat / 8), 50 * kLsb) << "not heard from its bar";
    // The new loop repeats to the sample every two bars of the new tempo, not of the old.
    EXPECT_LE(Worst(changed, swap, changed, swap + loop, loop), kLsb);
    EXPECT_GT(Worst(changed, swap, changed, swap + 2 * kOldBar, loop), 100 * kLsb);
    // Its beats where the original's are, on the new grid: the loop's bar at the swap is its first
    // or its second.
    const int64_t phase = Wrap(swap - start, 2 * kOldBar) / kOldBar;
    for (int64_t k = 0; k < 8; ++k)
      EXPECT_LE(std::abs(BeatShift(plain, start + phase * kOldBar + k * kOldBeat, changed, swap + k * beat)), 300)
          << "beat " << k << ": " << BeatShift(plain, start + phase * kOldBar + k * kOldBeat, changed, swap + k * beat);
  }
}

// The bass loop's pitch is kept: the period of its first note (A1, 55 Hz) after the swap is within
// 2% of the same note's before it. Resampled to the new tempo instead, it would be 20% longer at
// 100 BPM and a third shorter at 160.
TEST_F(TempoSession, TheStretchedLoopKeepsItsPitch) {
  for (int bpm : {100, 160}) {
    SCOPED_TRACE(bpm);
    const std::string script = "frames 16\npress " + kKit + "LoopBass\nframes 43\n" + TempoTo(bpm) +
                               "frames 900\nrelease " + kKit + "LoopBass\nframes 2\nquit\n";
    Outcome r = Fresh(script, "--scene drumkit --record-output " + (dir / "out.wav").string());
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    const int64_t swap = SwapFrame(Stderr(), bpm);
    ASSERT_GT(swap, 0) << Stderr();
    const std::vector<float> mix = Recorded();
    const std::vector<float> bass = PackClip("kit_loop_bass");
    double match = 0;
    const int64_t press = FrameStart(17);
    const int64_t start = BestLag(mix, bass, press - 200, press + 1500, press + 2000, press + 40000, &match);
    EXPECT_GT(match, 0.95);
    // The loop's first note before (its first round) and after (the first round at the new tempo).
    const int64_t beat = BeatOf(bpm);
    const int64_t firstRound = Wrap(swap - start, 2 * kOldBar) == 0 ? swap : swap + 4 * beat;
    // Periods from 37 to 86 Hz: the fundamental alone, and what resampling would have made of it.
    const int64_t before = Period(mix, start + 2400, 9600, 560, 1300);
    const int64_t after = Period(mix, firstRound + 2400, 9600, 560, 1300);
    EXPECT_NEAR(static_cast<double>(after), static_cast<double>(before), 0.02 * static_cast<double>(before))
        << "before " << before << ", after " << after;
    EXPECT_NEAR(static_cast<double>(before), 48000.0 / 55.0, 0.03 * 48000.0 / 55.0);
  }
}

// One-shots are untouched: a kick before the change and one after it are the same, sample for
// sample. The change, with no loop running, is in force at once.
TEST_F(TempoSession, OneShotsAreTheSameBeforeAndAfterAChange) {
  const std::string script = "frames 9\nclick " + kKit + "Kick\nframes 50\n" + TempoTo(90) + "frames 5\nclick " + kKit +
                             "Kick\nframes 60\nquit\n";
  Outcome r = Fresh(script, "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_NE(Stderr().find("Drum kit tempo: 90 BPM from output frame"), std::string::npos) << Stderr();
  EXPECT_NE(Stderr().find("(no loop runs)"), std::string::npos);
  const std::vector<float> mix = Recorded();
  const std::vector<int64_t> kicks = apptest::Session::Onsets(mix, 4800);
  ASSERT_EQ(kicks.size(), 2u);
  const std::vector<float> kick = PackClip("kit_kick");
  ASSERT_GE(static_cast<int64_t>(mix.size()), kicks[1] + static_cast<int64_t>(kick.size()));
  EXPECT_EQ(Worst(mix, kicks[0], mix, kicks[1], static_cast<int64_t>(kick.size())), 0.0f);
}

// The metronome follows the swap: a session with it on less the same session with it off leaves
// the clicks, one on every beat of the old grid up to the swap and of the new grid from it, each
// within a sample of its beat. The two sessions swap at bars of their own: after its swap, the
// session without clicks is the stretched loop, repeating every two bars, and is read at the same
// place of that loop.
TEST_F(TempoSession, TheMetronomeClicksOnTheNewGridFromTheSwap) {
  const int bpm = 100;
  const int64_t beat = BeatOf(bpm), loop = 8 * beat;
  auto run = [&](bool metronome, int64_t* swap) {
    Outcome r = Fresh(GrooveAt(bpm, 900, metronome), "--scene drumkit --record-output " + (dir / "out.wav").string());
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    *swap = SwapFrame(Stderr(), bpm);
    return Recorded();
  };
  int64_t swapOn = 0, swapOff = 0;
  const std::vector<float> on = run(true, &swapOn), off = run(false, &swapOff);
  ASSERT_GT(swapOn, 0);
  ASSERT_GT(swapOff, 0);
  ASSERT_GE(static_cast<int64_t>(on.size()), swapOn + 4 * 4 * beat);
  ASSERT_GE(static_cast<int64_t>(off.size()), swapOff + loop + 4 * 4 * beat);

  const std::vector<float> groove = PackClip("kit_loop_groove");
  double match = 0;
  const int64_t press = FrameStart(17);
  const int64_t start = BestLag(off, groove, press - 200, press + 1500, press + 2000, press + 40000, &match);
  EXPECT_GT(match, 0.95);
  const std::vector<float> click = PackClip("ui_click_accent");
  int64_t lead = 0;
  while (lead < static_cast<int64_t>(click.size()) && std::abs(click[static_cast<size_t>(lead)]) < 1e-3f) ++lead;
  ASSERT_LT(lead, 48);

  // Before both swaps: the clicks on the old grid.
  const int64_t both = std::min(swapOn, swapOff);
  std::vector<float> clicks(on.size(), 0.0f);
  for (int64_t t = 0; t < both; ++t)
    clicks[static_cast<size_t>(t)] = on[static_cast<size_t>(t)] - off[static_cast<size_t>(t)];
  // From its swap on: the session with clicks less the loop at the same place in the other.
  const int64_t phaseOn = Wrap(swapOn - start, 2 * kOldBar) / kOldBar * 4 * beat;
  const int64_t phaseOff = Wrap(swapOff - start, 2 * kOldBar) / kOldBar * 4 * beat;
  const int64_t span = 4 * 4 * beat;
  for (int64_t u = 0; u < span; ++u)
    clicks[static_cast<size_t>(swapOn + u)] =
        on[static_cast<size_t>(swapOn + u)] - off[static_cast<size_t>(swapOff + Wrap(u + phaseOn - phaseOff, loop))];

  const std::vector<int64_t> early = apptest::Session::Onsets(clicks, start, both, kOldBeat / 10);
  ASSERT_EQ(static_cast<int64_t>(early.size()), (both - start + kOldBeat - 1) / kOldBeat);
  for (size_t k = 0; k < early.size(); ++k)
    EXPECT_LE(std::abs(early[k] - (start + static_cast<int64_t>(k) * kOldBeat + lead)), 1) << "old beat " << k;
  const std::vector<int64_t> late = apptest::Session::Onsets(clicks, swapOn, swapOn + span, beat / 10);
  ASSERT_EQ(static_cast<int64_t>(late.size()), 16);
  for (size_t k = 0; k < late.size(); ++k)
    EXPECT_LE(std::abs(late[k] - (swapOn + static_cast<int64_t>(k) * beat + lead)), 1) << "new beat " << k;
  // The bar's first click is the accented one.
  EXPECT_GT(apptest::Session::Peak(clicks, late[4], late[4] + 2400),
            1.5f * apptest::Session::Peak(clicks, late[5], late[5] + 2400));
}

// With no loop playing, the count-in before a take is a bar of the new tempo: four clicks 100 BPM
// apart, and the take begins after them.
TEST_F(TempoSession, TheCountInIsABarOfTheNewTempo) {
  const std::string rec = "DrumKit/TopBar/RecorderBar/";
  const std::string script = "click DrumKit/Metronome\nclick " + rec + "Source\nframes 2\n" + TempoTo(100) +
                             "frames 2\nclick " + rec + "StartRecord\nframes 2\nexpect " + rec +
                             "Time text \"Count-in 1\"\nframes 200\nexpect " + rec + "StopRecord active\nquit\n";
  Outcome r = Fresh(script, "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> s = Recorded();
  const std::vector<int64_t> onsets = apptest::Session::Onsets(s, 2400);
  ASSERT_EQ(onsets.size(), 4u);
  for (size_t k = 1; k < onsets.size(); ++k) EXPECT_EQ(onsets[k] - onsets[0], static_cast<int64_t>(k) * BeatOf(100));
}

// Every 16-bit value of a WAV file, interleaved.
std::vector<int16_t> Shorts(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<int16_t> v(static_cast<size_t>(info.frames) * info.channels);
  sf_read_short(f, v.data(), static_cast<sf_count_t>(v.size()));
  sf_close(f);
  return v;
}

std::vector<fs::path> WavsIn(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.path().extension() == ".wav") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Where the saved file's frames lie in the recorded output: the frame-aligned place (a frame is
// 800 output frames) where all of it matches, within two 16-bit steps (the two files round
// floats apart); -1 when there is none.
int64_t PlaceIn(const std::vector<int16_t>& saved, const std::vector<int16_t>& output) {
  for (int64_t from = 0; 2 * from + static_cast<int64_t>(saved.size()) <= static_cast<int64_t>(output.size());
       from += apptest::kFrameSamples) {
    bool all = true;
    for (size_t i = 0; i < saved.size() && all; ++i)
      all = std::abs(saved[i] - output[static_cast<size_t>(2 * from) + i]) <= 2;
    if (all) return from;
  }
  return -1;
}

// What you hear is what is recorded across a change: a take that runs over the swap, and "Last
// 60 s" after it, each hold the output mix at their place, the swap included.
TEST_F(TempoSession, TheTakeAndTheLastMinuteHoldWhatWasHeardAcrossTheSwap) {
  const std::string rec = "DrumKit/TopBar/RecorderBar/";
  const std::string script = "click " + rec + "Source\nframes 16\nclick " + kKit + "LoopGroove\nframes 20\nclick " +
                             rec + "StartRecord\nframes 23\n" + TempoTo(110) + "frames 400\nclick " + rec +
                             "StopRecord\nframes 2\nclick " + rec + "Save\nframes 5\nclick " + rec +
                             "LastMinute\nframes 5\nquit\n";
  Outcome r = Fresh(script, "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const int64_t swap = SwapFrame(Stderr(), 110);
  ASSERT_GT(swap, 0) << Stderr();
  const std::vector<fs::path> saved = WavsIn(dir / "music");
  ASSERT_EQ(saved.size(), 2u) << Stderr();
  const std::vector<int16_t> output = Shorts(dir / "out.wav");
  for (const fs::path& file : saved) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<int16_t> s = Shorts(file);
    ASSERT_GT(s.size(), 2u * 48000);
    const int64_t from = PlaceIn(s, output);
    ASSERT_GE(from, 0) << "not found in the output";
    EXPECT_LT(from, swap);  // it runs over the swap
    EXPECT_GT(from + static_cast<int64_t>(s.size() / 2), swap + 48000);
  }
}

// The choice is kept: a second run on the same data folder opens at 100 BPM ("100 BPM…" while its
// loops are stretched), and its groove repeats every two bars of 100 BPM. The launchpad keeps its
// own 140 BPM. A stored value out of the range or not a number falls back to 120 BPM with a
// warning in the log.
TEST_F(TempoSession, TheTempoIsKeptAndABadStoredOneFallsBack) {
  Outcome r = Fresh("frames 2\n" + TempoTo(100) + "quit\n", "--scene drumkit");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  r = Play("frames 2\nexpect " + kLabel + " text \"100 BPM…\"\nawait " + kLabel + " text \"100 BPM\"\nclick " + kKit +
               "LoopGroove\nframes 800\nquit\n",
           "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_NE(Stderr().find("stretched to 100 BPM"), std::string::npos) << Stderr();
  const std::vector<float> mix = Recorded();
  const int64_t loop = 8 * BeatOf(100);
  ASSERT_GT(static_cast<int64_t>(mix.size()), 3 * loop);
  const int64_t at = static_cast<int64_t>(mix.size()) - 2 * loop - 100;
  EXPECT_LE(Worst(mix, at, mix, at + loop, loop), kLsb);
  EXPECT_GT(apptest::Session::Rms(mix, at, at + loop), 0.01f);

  r = Play("frames 30\nexpect Launchpad/GameWindow/LoopControls/Tempo text \"140 BPM\"\nquit\n", "--scene launchpad");
  EXPECT_EQ(r.exitCode, 0) << Stderr();

  const std::string store = (dir / "data" / "prefs.sqlite").string();
  struct Bad {
    const char* shown;
    bool text;
    int number;
  };
  for (const Bad& bad : {Bad{"'fast'", true, 0}, Bad{"200", false, 200}, Bad{"79", false, 79}}) {
    SCOPED_TRACE(bad.shown);
    ASSERT_TRUE(mt::PlayerPrefs::Open(store));
    if (bad.text)
      mt::PlayerPrefs::SetString("DrumKitTempo", "fast");
    else
      mt::PlayerPrefs::SetInt("DrumKitTempo", bad.number);
    mt::PlayerPrefs::Close();
    r = Play("frames 3\nexpect " + kLabel + " text \"120 BPM\"\nquit\n", "--scene drumkit");
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    EXPECT_NE(Stderr().find("warning: Drum kit tempo: the stored DrumKitTempo " + std::string(bad.shown) +
                            " is not a tempo from 80 to 160 BPM; the pack's 120 BPM is used"),
              std::string::npos)
        << Stderr();
  }
}

}  // namespace

}  // namespace musictoy
