// Scripted sessions of the DJ console: what the recorded output mix holds, compared sample by
// sample with the pack's own clips placed where the console should have started them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

constexpr int kOutputRate = 48000;
const std::string kConsole = "DJ/Console/";
// From the menu to the console, as a user gets there.
const std::string kMenuToConsole =
    "frames 2\n"
    "click Menu/SelectContainer/Right\n"
    "click Menu/SelectContainer/Right\n"
    "click Menu/SelectContainer/Items/DJ/Play\n"
    "frames 3\n";

struct Clip {
  std::vector<float> left;
  int rate = 0;
};

Clip Load(const std::string& name) {
  Clip c;
  c.left = apptest::LeftChannel(std::string(MT_SOUNDS_DIR) + "/" + name + ".wav", &c.rate);
  return c;
}

float Hermite(float x0, float x1, float x2, float x3, float t) {
  const float c1 = 0.5f * (x2 - x0);
  const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
  const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
  return ((c3 * t + c2) * t + c1) * t + x1;
}

// Adds `clip` at `gain` to `out`, starting at output sample `start` from clip frame `offset`;
// a loop wraps, a one-shot ends.
void Place(std::vector<float>& out, const Clip& clip, int64_t start, double offset, float gain, bool loop) {
  const int64_t n = static_cast<int64_t>(clip.left.size());
  auto tap = [&](int64_t i) -> float {
    if (loop) return clip.left[static_cast<size_t>(((i % n) + n) % n)];
    return i >= 0 && i < n ? clip.left[static_cast<size_t>(i)] : 0.0f;
  };
  const double step = static_cast<double>(clip.rate) / kOutputRate;
  for (int64_t t = std::max<int64_t>(start, 0); t < static_cast<int64_t>(out.size()); ++t) {
    const double pos = offset + (t - start) * step;
    if (!loop && pos >= n) break;
    const int64_t i = static_cast<int64_t>(std::floor(pos));
    out[static_cast<size_t>(t)] +=
        gain * Hermite(tap(i - 1), tap(i), tap(i + 1), tap(i + 2), static_cast<float>(pos - i));
  }
}

// How far `heard` is from `expected` over [from, to): the residual's RMS over the heard RMS.
float Mismatch(const std::vector<float>& heard, const std::vector<float>& expected, int64_t from, int64_t to) {
  double r = 0, h = 0;
  for (int64_t i = from; i < to && i < static_cast<int64_t>(std::min(heard.size(), expected.size())); ++i) {
    const double d = heard[static_cast<size_t>(i)] - expected[static_cast<size_t>(i)];
    r += d * d;
    h += static_cast<double>(heard[static_cast<size_t>(i)]) * heard[static_cast<size_t>(i)];
  }
  return h > 0 ? static_cast<float>(std::sqrt(r / h)) : 1.0f;
}

// The master bus plays the voices' sum at half level, its look-ahead later.
constexpr float kBus = 0.5f;
// A loop fades in over its first 3 ms; comparisons start after it.
constexpr int kFadeIn = 240;

// `model` played `lag` samples later.
std::vector<float> Delayed(const std::vector<float>& model, int lag) {
  std::vector<float> out(model.size(), 0.0f);
  for (size_t i = static_cast<size_t>(lag); i < model.size(); ++i) out[i] = model[i - static_cast<size_t>(lag)];
  return out;
}

// The shift (in output samples, within ±range) at which `expected` matches `heard` best.
int BestLag(const std::vector<float>& heard, const std::vector<float>& expected, int64_t from, int64_t to, int range) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = -range; lag <= range; ++lag) {
    double score = 0;
    for (int64_t i = from; i < to; ++i) {
      const int64_t j = i - lag;
      if (j < 0 || j >= static_cast<int64_t>(expected.size()) || i >= static_cast<int64_t>(heard.size())) continue;
      score += heard[static_cast<size_t>(i)] * expected[static_cast<size_t>(j)];
    }
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

class DjSession : public Session {
 protected:
  std::vector<float> Record(const std::string& script) {
    Outcome r = Play(script, "--scene dj --record-output " + (dir / "out.wav").string());
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    return Recorded();
  }
  // `firstClip` from frame 6, replaced at frame 66 by `secondClip` from its beginning: each is heard
  // alone in its stretch, both after the same output latency. Returns that latency.
  static int ExpectSwitch(const std::vector<float>& s, const std::string& firstClip, const std::string& secondClip) {
    std::vector<float> first(s.size(), 0.0f), second(s.size(), 0.0f);
    Place(first, Load(firstClip), FrameStart(6), 0, kBus, true);
    const int latency = BestLag(s, first, FrameStart(10), FrameStart(40), 400);
    Place(second, Load(secondClip), FrameStart(66), 0, kBus, true);
    EXPECT_LT(Mismatch(s, Delayed(first, latency), FrameStart(6) + latency + kFadeIn, FrameStart(66)), 0.02f);
    EXPECT_LT(Mismatch(s, Delayed(second, latency), FrameStart(66) + latency + kFadeIn, FrameStart(126)), 0.02f);
    return latency;
  }
};

// A song at half volume from frame 6; in the first session a beat joins it at frame 76, off the
// song's beat grid.
std::string SongAndBeat(bool withBeat) {
  return "frames 5\n"
         "click " +
         kConsole +
         "SongVolume/Track\n"  // the value jumps to the middle: 0.5
         "click " +
         kConsole +
         "Songs/Song1\n"  // frame 6
         "frames 70\n" +
         (withBeat ? "click " + kConsole + "Beats/Beat1\n" : std::string()) +  // frame 76
         "frames 150\n"
         "quit\n";
}

TEST_F(DjSession, ABeatJoiningASongKeepsToItsBeatGrid) {
  const std::vector<float> together = Record(SongAndBeat(true));
  const std::vector<float> songAlone = Record(SongAndBeat(false));
  ASSERT_GE(together.size(), static_cast<size_t>(FrameStart(220)));
  ASSERT_EQ(together.size(), songAlone.size());

  // The song as the pack has it, from its beginning in frame 6, as the master bus plays it.
  std::vector<float> song(together.size(), 0.0f);
  Place(song, Load("dj_song_01"), FrameStart(6), 0, 0.5f * kBus, true);
  const int latency = BestLag(songAlone, song, FrameStart(10), FrameStart(40), 400);
  EXPECT_GE(latency, 0);
  EXPECT_LT(latency, 400);
  song = Delayed(song, latency);
  EXPECT_LT(Mismatch(songAlone, song, FrameStart(6) + latency + kFadeIn, FrameStart(220)), 0.02f);

  // What the beat added, heard from its press frame on.
  std::vector<float> beat(together.size());
  for (size_t i = 0; i < beat.size(); ++i) beat[i] = together[i] - songAlone[i];
  EXPECT_LT(Peak(beat, 0, FrameStart(76) + latency), 1e-6f);
  EXPECT_GT(Rms(beat, FrameStart(76) + latency, FrameStart(77) + latency), 0.005f);

  // The beat loop placed on the song's grid: as many whole beats after the song's start as it is.
  const Clip beatClip = Load("dj_beat_01");
  const int64_t start = FrameStart(76);
  const double into = std::fmod((start - FrameStart(6)) * static_cast<double>(beatClip.rate) / kOutputRate,
                                static_cast<double>(beatClip.left.size()));
  std::vector<float> onGrid(together.size(), 0.0f);
  Place(onGrid, beatClip, start, into, kBus, true);
  onGrid = Delayed(onGrid, latency);
  EXPECT_LT(Mismatch(beat, onGrid, start + latency + kFadeIn, FrameStart(220)), 0.02f);
  // And no other placement near it fits better: its onsets sit on the song's grid to the sample.
  EXPECT_EQ(BestLag(beat, onGrid, start + 4800, start + 4800 + 24000, 1200), 0);
}

TEST_F(DjSession, ASecondSongStartsFromItsBeginningAndTheSameSongStopsIt) {
  const std::vector<float> s = Record(
      "frames 5\n"
      "click " +
      kConsole +
      "Songs/Song1\n"  // frame 6
      "frames 60\n"
      "click " +
      kConsole +
      "Songs/Song2\n"  // frame 66
      "expect DJ/Console/Deck/Disc sprite dj_disc_1\n"
      "expect DJ/Console/NowPlaying active\n"
      "expect " +
      kConsole +
      "Songs/Song1 sprite pad\n"
      "expect " +
      kConsole +
      "Songs/Song2 sprite pad_lit\n"
      "frames 60\n"
      "click " +
      kConsole +
      "Songs/Song2\n"  // frame 126
      "expect DJ/Console/Deck/Disc sprite dj_disc_1\n"
      "expect DJ/Console/NowPlaying inactive\n"
      "expect " +
      kConsole +
      "Songs/Song2 sprite pad\n"
      "frames 20\n"
      "quit\n");
  const int latency = ExpectSwitch(s, "dj_song_01", "dj_song_02");
  EXPECT_LT(Peak(s, FrameStart(126) + latency + 240, FrameStart(145)), 1e-6f);  // after its short fade
}

TEST_F(DjSession, ASecondBeatReplacesTheFirstAndOnlyOneBeatLoopExists) {
  Outcome r = Play(
      "frames 5\n"
      "click " +
          kConsole +
          "Beats/Beat1\n"  // frame 6
          "frames 60\n"
          "key w\n"  // frame 66: the second beat, by its key
          "frames 2\n"
          "expect " +
          kConsole +
          "Beats/Beat1 sprite pad\n"
          "expect " +
          kConsole +
          "Beats/Beat2 sprite pad_lit\n"
          "expect " +
          kConsole +
          "Beats/Beat2/KeyHint text W\n"
          "dump\n"
          "frames 60\n"
          "quit\n",
      "--scene dj --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  size_t beatLoops = 0;
  for (size_t at = r.out.find("LoopSoundObject_beat"); at != std::string::npos;
       at = r.out.find("LoopSoundObject_beat", at + 1))
    ++beatLoops;
  EXPECT_EQ(beatLoops, 1u) << r.out;
  const std::vector<float> s = Recorded();
  // With no song the second beat starts from its beginning in the frame of its key.
  ExpectSwitch(s, "dj_beat_01", "dj_beat_02");
}

// A playlist song: locked, unlocked by a rewarded video, shown the next time the console checks its
// songs (the help window closing, the screen opening) but not when the playlist closes.
TEST_F(DjSession, APlaylistSongUnlockedByAVideoAppearsOnTheNextCheck) {
  const std::string slot = "DJ/Playlist/Panel/Slots/Slot2/";
  Outcome r = Play(
      "wait 2\n"  // the simulated network loads a video
      "click " +
          kConsole +
          "Songs/MoreSongs\n"
          "expect " +
          slot +
          "Locked active\n"
          "expect " +
          slot +
          "Song6 inactive\n"
          "click " +
          slot +
          "Locked\n"
          "expect DJ/Rewards/SimpleLockDialog active\n"
          "click DJ/Rewards/SimpleLockDialog/Panel/Yes\n"
          "wait 20\n"
          "click AdsView/AdRewarded/Close\n"
          "frames 2\n"
          "expect DJ/Rewards/SimpleLockDialog inactive\n"
          "expect " +
          slot +
          "Locked inactive\n"
          "expect " +
          slot +
          "Unlocked active\n"
          "expect " +
          slot +
          "Song6 inactive\n"
          "click DJ/Playlist/Panel/Close\n"
          "click " +
          kConsole +
          "Songs/MoreSongs\n"
          "expect " +
          slot +
          "Song6 inactive\n"  // closing the playlist did not check
          "click DJ/Playlist/Panel/Close\n"
          "click " +
          kConsole +
          "TopBar/Help\n"
          "click DJ/Help/Panel/Close\n"
          "click " +
          kConsole +
          "Songs/MoreSongs\n"
          "expect " +
          slot +
          "Song6 active\n"
          "frames 1\n"
          "expect " +
          slot +
          "Song6/KeyHint text 6\n"
          "click " +
          slot +
          "Song6\n"
          "expect DJ/Console/Deck/Disc sprite dj_disc_5\n"
          "quit\n",
      "--scene dj");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  // Unlocked for good: the next run shows it from the start, and only it.
  r = Play(
      "frames 3\n"
      "expect " +
          slot +
          "Song6 exists\n"
          "click " +
          kConsole +
          "Songs/MoreSongs\n"
          "expect " +
          slot +
          "Song6 active\n"
          "expect DJ/Playlist/Panel/Slots/Slot1/Song5 inactive\n"
          "quit\n",
      "--scene dj");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// Help hides the console, which turns vinyl off: the switch says so when the console is back.
TEST_F(DjSession, TheVinylSwitchSaysOffAfterHelpHasTurnedVinylOff) {
  Outcome r = Play(kMenuToConsole +
                   "click DJ/Console/Deck/Vinyl\n"
                   "expect DJ/Console/Deck/Vinyl/Text text \"Vinyl: on\"\n"
                   "click DJ/Console/TopBar/Help\n"
                   "click DJ/Help/Panel/Close\n"
                   "frames 2\n"
                   "expect DJ/Console/Deck/Vinyl/Text text \"Vinyl: off\"\n"
                   "click DJ/Console/Deck/Vinyl\n"  // one click turns it on again, as the switch says
                   "frames 1\n"
                   "expect DJ/Console/Deck/Vinyl/Text text \"Vinyl: on\"\n"
                   "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// Each number key and note belongs to its song: 6 (and F1, 41) plays the sixth song once it is
// unlocked, with the playlist closed, and 5 (a song still locked) plays nothing.
TEST_F(DjSession, NumberKeysAndNotesPlayTheirUnlockedSongsWithThePlaylistClosed) {
  const std::string slot = "DJ/Playlist/Panel/Slots/Slot2/";
  Outcome r = Play(kMenuToConsole +
                   "wait 2\n"
                   "click DJ/Console/Songs/MoreSongs\n"
                   "click " +
                   slot +
                   "Locked\n"
                   "click DJ/Rewards/SimpleLockDialog/Panel/Yes\n"
                   "wait 20\n"
                   "click AdsView/AdRewarded/Close\n"
                   "frames 2\n"
                   "click DJ/Playlist/Panel/Close\n"
                   "frames 1\n"
                   "key 5\n"
                   "frames 1\n"
                   "expect DJ/Console/NowPlaying inactive\n"
                   "expect Toast text \"Breaks is locked: unlock it under More songs\"\n"
                   "key 6\n"
                   "frames 1\n"
                   "expect DJ/Console/NowPlaying active\n"
                   "expect DJ/Console/Deck/Disc sprite dj_disc_5\n"
                   "key 6\n"  // again: it stops
                   "frames 1\n"
                   "expect DJ/Console/NowPlaying inactive\n"
                   "midi on 40 100\nmidi off 40\n"  // the fifth song's note
                   "frames 1\n"
                   "expect DJ/Console/NowPlaying inactive\n"
                   "midi on 41 100\nmidi off 41\n"
                   "frames 1\n"
                   "expect DJ/Console/NowPlaying active\n"
                   "midi on 41 100\nmidi off 41\n"
                   "frames 1\n"
                   "expect DJ/Console/NowPlaying inactive\n"
                   "click DJ/Console/TopBar/Help\n"
                   "key 2\n"  // nothing plays under the help window
                   "frames 1\n"
                   "expect DJ/Console/NowPlaying inactive\n"
                   "click DJ/Help/Panel/Close\n"
                   "click DJ/Console/Songs/MoreSongs\n"
                   "frames 1\n"
                   "expect " +
                   slot +
                   "Song6/KeyHint text 6\n"
                   "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// A finger on the record: 60 frames dragging down, then up. On the left half down is backward;
// the first drag event of a screen is backward in any case.
TEST_F(DjSession, DraggingTheRecordPlaysTheScratchSoundsAtTheirTimes) {
  std::string script = "frames 5\ntouch down 330 500\n";  // frame 6
  float y = 500;
  for (int i = 0; i < 60; ++i) script += "touch move 330 " + std::to_string(y -= 3) + "\n";   // frames 7..66
  for (int i = 0; i < 110; ++i) script += "touch move 330 " + std::to_string(y += 3) + "\n";  // frames 67..176
  script += "touch up 330 " + std::to_string(y) + "\nframes 60\nquit\n";                      // frame 177
  const std::vector<float> s = Record(script);
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(230)));
  EXPECT_LT(Peak(s, 0, FrameStart(7)), 1e-6f);  // nothing before the first drag (and its latency)

  // Backward at once, a 0.3 s pause, every 0.3 s; reversed, forward as soon as the delay allows,
  // then a pause of 1 s (a frame more on the game clock's float count-down), then every 0.3 s.
  const Clip forward = Load("dj_scratch_01"), backward = Load("dj_scratch_03");
  std::vector<float> expected(s.size(), 0.0f);
  for (int f : {7, 43, 61}) Place(expected, backward, FrameStart(f), 0, kBus, false);
  for (int f : {79, 158, 176}) Place(expected, forward, FrameStart(f), 0, kBus, false);
  const int latency = BestLag(s, expected, FrameStart(7), FrameStart(20), 400);
  EXPECT_LT(Mismatch(s, Delayed(expected, latency), 0, static_cast<int64_t>(s.size())), 0.02f);
}

// Vinyl on: a finger dragging the record backwards at its resting speed plays the song backwards.
TEST_F(DjSession, WithVinylOnABackwardDragPlaysTheSongReversed) {
  std::string script =
      "frames 5\n"
      "click " +
      kConsole +
      "Songs/Song1\n"  // frame 6
      "key v\n"        // frame 7: vinyl on
      "expect DJ/Console/Deck/Vinyl/Text text \"Vinyl: on\"\n"
      "frames 60\n"
      "touch down 330 500\n";  // frame 68
  // Down on the left half is backward: 200 px/s turns the record at its resting speed.
  char line[64];
  for (int i = 1; i <= 60; ++i) {  // frames 69..128
    std::snprintf(line, sizeof line, "touch move 330 %.6f\n", 500 - i * 10.0 / 3);
    script += line;
  }
  script += "touch up 330 300\nframes 30\nquit\n";
  const std::vector<float> s = Record(script);
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(160)));
  const Clip song = Load("dj_song_01");
  const int64_t n = static_cast<int64_t>(song.left.size());
  auto at = [&](double pos) {
    const int64_t i = static_cast<int64_t>(std::floor(pos));
    auto tap = [&](int64_t k) { return song.left[static_cast<size_t>(((k % n) + n) % n)]; };
    return Hermite(tap(i - 1), tap(i), tap(i + 1), tap(i + 2), static_cast<float>(pos - i));
  };
  // A stretch of the steady drag, read against the song running backwards (or forwards) from
  // position p, over its first `length` samples.
  const int64_t from = FrameStart(75), to = FrameStart(120);
  auto mismatch = [&](double p, double direction, int64_t length) {
    double r = 0, h = 0;
    for (int64_t t = from; t < from + length; ++t) {
      const double d = s[static_cast<size_t>(t)] - kBus * at(p + direction * (t - from));
      r += d * d;
      h += static_cast<double>(s[static_cast<size_t>(t)]) * s[static_cast<size_t>(t)];
    }
    return std::sqrt(r / h);
  };
  // Where the record is when the stretch begins: near where the song had got to when the finger
  // came down, minus what the drag has wound back since.
  const double guess = (FrameStart(68) - FrameStart(6)) - (from - FrameStart(69));
  auto fit = [&](double direction) {
    double best = guess, bestMismatch = 1e9;
    for (double p = guess - 3000; p <= guess + 3000; p += 1)
      if (const double m = mismatch(p, direction, 4800); m < bestMismatch) {
        bestMismatch = m;
        best = p;
      }
    double whole = 1e9;
    for (double p = best - 1; p <= best + 1; p += 0.05) whole = std::min(whole, mismatch(p, direction, to - from));
    return whole;
  };
  EXPECT_LT(fit(-1), 0.05);
  EXPECT_GT(fit(1), 0.5);  // forwards it fits nowhere near
  // Let go, the song plays on forwards.
  EXPECT_GT(Rms(s, FrameStart(140), FrameStart(160)), 0.01f);
}

TEST_F(DjSession, TheMenusDjCardOpensTheConsoleAndItsBackButtonReturns) {
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/Right\n"
      "click Menu/SelectContainer/Right\n"
      "expect Menu/SelectContainer/Items/DJ active\n"
      "expect Menu/SelectContainer/Items/DJ/ComingSoon missing\n"
      "click Menu/SelectContainer/Items/DJ/Play\n"
      "frames 3\n"
      "expect DJ exists\n"
      "expect Menu missing\n"
      "expect DJ/Console active\n"
      "expect DJ/Help inactive\n"
      "expect DJ/Playlist inactive\n"
      "expect DJ/Console/Songs/Song1/KeyHint text 1\n"
      "expect DJ/Console/Beats/Beat4/KeyHint text R\n"
      "click DJ/Console/TopBar/Back\n"
      "frames 3\n"
      "expect Menu exists\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
