// Playing the instrument screens from MIDI: scripted notes and MIDI files through the real binary,
// heard in the recorded output mix; the default maps, velocity, learn mode across a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/support/clip_match.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::kFrameSamples;
using apptest::Outcome;
using apptest::Session;

constexpr int kStopTail = 128 + 240;  // look-ahead and fade-out of a stopped voice

const std::vector<std::string> kKitClips = {"kit_kick",    "kit_kick_2",     "kit_snare",    "kit_rim",
                                            "kit_clap",    "kit_hat_closed", "kit_hat_open", "kit_tom_high",
                                            "kit_tom_mid", "kit_tom_low",    "kit_crash",    "kit_ride"};

class MidiSession : public Session {
 protected:
  struct Heard {
    std::string clip;
    double match = -2;
    int64_t lag = 0;
  };
  // Which of `clips` the mix holds best in the 50 ms after a press in frame `frame`, and where.
  static Heard BestClip(const std::vector<float>& mix, const std::vector<std::string>& clips, int frame) {
    Heard best;
    const int64_t lo = FrameStart(frame), hi = lo + kFrameSamples + 256;
    for (const std::string& name : clips) {
      const std::vector<float> clip = apptest::PackClip(name);
      double m = 0;
      const int64_t lag = apptest::BestLag(mix, clip, lo, hi, hi, hi + 2400, &m);
      if (m > best.match) best = {name, m, lag};
    }
    return best;
  }
  std::string Out() const { return "--record-output " + (dir / "out.wav").string(); }
};

// Every General MIDI drum note the kit knows, a note each 40 frames from frame 11, plays its drum;
// the ride waits behind its video lock, so its note plays nothing until it is unlocked.
TEST_F(MidiSession, TheDrumKitPlaysTheGeneralMidiDrumNotes) {
  const std::vector<std::pair<int, std::string>> notes = {{36, "kit_kick"},
                                                          {35, "kit_kick_2"},
                                                          {37, "kit_rim"},
                                                          {38, "kit_snare"},
                                                          {40, "kit_snare"},
                                                          {39, "kit_clap"},
                                                          {42, "kit_hat_closed"},
                                                          {44, "kit_hat_closed"},
                                                          {46, "kit_hat_open"},
                                                          {41, "kit_tom_low"},
                                                          {43, "kit_tom_low"},
                                                          {45, "kit_tom_mid"},
                                                          {47, "kit_tom_mid"},
                                                          {48, "kit_tom_high"},
                                                          {50, "kit_tom_high"},
                                                          {49, "kit_crash"},
                                                          {51, ""}};
  std::string script = "frames 10\n";
  for (const auto& [note, clip] : notes)
    script += "midi on " + std::to_string(note) + " 127\nframes 2\nmidi off " + std::to_string(note) + "\nframes 38\n";
  Outcome r = Play(script + "quit\n", "--scene drumkit " + Out());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  EXPECT_LT(Peak(mix, 0, FrameStart(11)), 1e-4f);
  for (size_t i = 0; i < notes.size(); ++i) {
    const int frame = 11 + 40 * static_cast<int>(i);
    if (notes[i].second.empty()) {  // locked: the ride is not heard (the crash before it still rings)
      EXPECT_LT(BestClip(mix, {"kit_ride"}, frame).match, 0.3) << "note " << notes[i].first;
      continue;
    }
    const Heard h = BestClip(mix, kKitClips, frame);
    EXPECT_EQ(h.clip, notes[i].second) << "note " << notes[i].first;
    EXPECT_GT(h.match, 0.7) << "note " << notes[i].first;
  }
}

// Notes from C1 (36) play the launchpad's visible pads as a pad controller has them, 36 bottom-left
// rising right and up: one-shots, and a held loop that the note-off stops. A note past the grid
// plays nothing and says so once.
TEST_F(MidiSession, TheLaunchpadPlaysItsGridFromC1AndANoteOffReleasesAHeldLoop) {
  Outcome r = Play(
      "frames 20\n"
      "midi on 48 127\nmidi off 48\n"  // frame 21: Kick, top left
      "frames 40\n"
      "midi on 47 127\nmidi off 47\n"  // frame 61: Yoi, second row right
      "frames 40\n"
      "midi on 40 127\n"  // frame 101: Half-time, third row left, held
      "frames 60\n"
      "midi off 40\n"  // frame 161: released
      "frames 20\n"
      "midi on 52 127\nmidi off 52\nframes 1\nmidi on 52 90\nmidi off 52\n"  // frames 181, 182
      "frames 40\nquit\n",
      "--scene launchpad " + Out());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  const std::vector<std::string> shots = {"dub_shot_01", "dub_shot_04", "dub_shot_08"};
  EXPECT_LT(Peak(mix, 0, FrameStart(21)), 1e-4f);
  for (const auto& [frame, clip] : {std::pair{21, "dub_shot_01"}, std::pair{61, "dub_shot_08"}}) {
    const Heard h = BestClip(mix, shots, frame);
    EXPECT_EQ(h.clip, clip) << frame;
    EXPECT_GT(h.match, 0.8) << frame;
  }
  const std::vector<float> loop = apptest::PackClip("dub_loop_01");
  EXPECT_GT(apptest::Match(mix, loop, FrameStart(101) + 96, FrameStart(140), FrameStart(160)), 0.9);
  EXPECT_LT(Peak(mix, FrameStart(161) + kStopTail, FrameStart(240)), 1e-4f);  // released, and 52 is silent
  const std::string err = Stderr();
  const std::string line = "MIDI note E2 (52) plays no pad on Launchpad; MIDI learn on the top bar can give it one";
  ASSERT_NE(err.find(line), std::string::npos) << err;
  EXPECT_EQ(err.find(line), err.rfind(line));  // said once
}

// A note's velocity is its one-shot's volume: half the velocity, half the level.
TEST_F(MidiSession, VelocitySetsTheOneShotsVolume) {
  Outcome r = Play(
      "frames 10\nmidi on 38 127\nmidi off 38\nframes 120\nmidi on 38 64\nmidi off 38\n"
      "frames 120\nclick DrumKit/Kit/Snare\nframes 120\nquit\n",
      "--scene drumkit " + Out());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  const std::vector<float> snare = apptest::PackClip("kit_snare");
  double level[3];
  const int frames[3] = {11, 131, 251};
  for (int i = 0; i < 3; ++i) {
    double m = 0;
    const int64_t lo = FrameStart(frames[i]);
    const int64_t lag = apptest::BestLag(mix, snare, lo, lo + kFrameSamples + 256, lo + kFrameSamples + 256,
                                         lo + kFrameSamples + 256 + 4800, &m);
    ASSERT_GT(m, 0.95) << i;
    level[i] = apptest::Gain(mix, snare, lag, lag, lag + static_cast<int64_t>(snare.size()) / 2);
  }
  EXPECT_NEAR(level[1] / level[0], 64.0 / 127.0, 0.01);
  EXPECT_NEAR(level[2] / level[0], 1.0, 0.01);  // a click strikes at full strength
  EXPECT_NEAR(Peak(mix, FrameStart(131), FrameStart(250)) / Peak(mix, FrameStart(11), FrameStart(130)), 64.0 / 127.0,
              0.02);
}

// Leaving the screen while a note holds a loop pad: the screen goes cleanly and the next one opens.
TEST_F(MidiSession, LeavingWhileANoteHoldsAPadGoesCleanly) {
  Outcome r = Play(
      "frames 40\nmidi on 40 127\nframes 10\nclick Launchpad/GameWindow/TopBar/Back\nframes 60\n"
      "midi off 40\nframes 2\nexpect Launchpad missing\nquit\n",
      "--scene launchpad");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// Drum pads that send no note-off strike again with every note-on.
TEST_F(MidiSession, ANoteStruckAgainBeforeItsNoteOffStrikesAgain) {
  Outcome r =
      Play("frames 10\nmidi on 38 127\nframes 60\nmidi on 38 127\nframes 60\nquit\n", "--scene drumkit " + Out());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  for (int frame : {11, 71}) {
    const Heard h = BestClip(mix, kKitClips, frame);
    EXPECT_EQ(h.clip, "kit_snare") << frame;
    EXPECT_GT(h.match, 0.9) << frame;
  }
}

// Learn mode: the toggle, a pad pressed on the screen, a note; the note plays that pad after a
// restart, the pad's old note plays nothing, and the other screen keeps its own map.
TEST_F(MidiSession, ALearnedNoteSurvivesARestartOnItsScreenOnly) {
  const std::string bar = "DrumKit/TopBar/MidiLearn";
  Outcome first = Play(
      "frames 10\n"
      "click " +
          bar +
          "\n"
          "expect DrumKit/MidiLearnStatus active\n"
          "dump\n"
          "tap 400 160\n"  // the rim
          "frames 2\n"
          "dump\n"
          "midi on 60 100\nmidi off 60\n"
          "frames 2\n"
          "dump\n"
          "click " +
          bar +
          "\n"
          "expect DrumKit/MidiLearnStatus inactive\n"
          "quit\n",
      "--scene drumkit");
  ASSERT_EQ(first.exitCode, 0) << Stderr();
  EXPECT_NE(Stderr().find("MIDI learn: note C3 (60) plays 'DrumKit/Kit/Rim'"), std::string::npos) << Stderr();
  // The learn line says each step, in lines broken to fit its box.
  std::string said = first.out;
  for (size_t at; (at = said.find("\\n")) != std::string::npos;) said.replace(at, 2, " ");
  for (const char* step : {"MIDI learn: press a pad on the screen, then a key on your controller",
                           "MIDI learn: now play the note for \\\"Rim\\\" on your controller",
                           "MIDI learn: \\\"Rim\\\" plays on note C3 (60). Press another pad, or switch learn off"})
    EXPECT_NE(said.find(std::string("DrumKit/MidiLearnStatus/Text active [Label] text=\"") + step + "\""),
              std::string::npos)
        << step << "\n"
        << first.out;

  Outcome second = Play(
      "frames 10\n"
      "expect DrumKit/MidiLearnStatus inactive\n"
      "midi on 60 127\nmidi off 60\n"  // frame 11: the rim
      "frames 60\n"
      "midi on 37 127\nmidi off 37\n"  // frame 71: the rim's own note no longer
      "frames 60\n"
      "load launchpad\n"
      "midi on 60 127\nmidi off 60\n"
      "frames 10\nquit\n",
      "--scene drumkit " + Out());
  ASSERT_EQ(second.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  const Heard h = BestClip(mix, kKitClips, 11);
  EXPECT_EQ(h.clip, "kit_rim");
  EXPECT_GT(h.match, 0.9);
  EXPECT_LT(Peak(mix, FrameStart(71), FrameStart(130)), 1e-4f);
  const std::string err = Stderr();
  EXPECT_NE(err.find("MIDI note C#1 (37) plays no pad on DrumKit"), std::string::npos) << err;
  EXPECT_NE(err.find("MIDI note C3 (60) plays no pad on Launchpad"), std::string::npos) << err;
}

// `--midi FILE` plays a file's notes as input from the first frame the screen can be played in; a
// file that is not one is refused before anything runs, with one line and exit code 2.
TEST_F(MidiSession, AMidiFilePlaysAsInputAndABadOneIsRefusedWithOneLine) {
  // 120 beats a minute, 96 ticks a beat: the snare (38) a beat in, at 0.5 s. The drum kit's pads
  // start in frame 1, so the file starts with frame 2 (at 2/60 s) and the snare falls in frame 32.
  const std::string track = std::string("\x60\x99\x26\x7F\x10\x89\x26\x00\x00\xFF\x2F\x00", 12);
  std::string smf = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21) + static_cast<char>(track.size()) + track;
  std::ofstream(dir / "snare.mid", std::ios::binary) << smf;
  Outcome r = Play("frames 90\nquit\n", "--scene drumkit --midi " + (dir / "snare.mid").string() + " " + Out());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  EXPECT_LT(Peak(mix, 0, FrameStart(32)), 1e-4f);
  const Heard h = BestClip(mix, kKitClips, 32);
  EXPECT_EQ(h.clip, "kit_snare");
  EXPECT_GT(h.match, 0.9);

  std::ofstream(dir / "bad.mid") << "not a song\n";
  Outcome bad = Play("frames 90\nquit\n", "--scene drumkit --midi " + (dir / "bad.mid").string());
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(Stderr(), "error: MIDI file '" + (dir / "bad.mid").string() +
                          "' can't be played: it is not a Standard MIDI File (it does not start with a MIDI header)\n");
}

// A format-0 file at 120 beats a minute, 1000 ticks a beat (a tick is half a millisecond): each
// note-on on channel 10 at its time in seconds, its note-off 10 ms later.
std::string TimedNotes(const std::vector<std::pair<double, int>>& notes) {
  auto vlq = [](uint32_t v) {
    std::string out(1, static_cast<char>(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    return out;
  };
  std::string track;
  uint32_t at = 0;
  for (const auto& [seconds, note] : notes) {
    const auto tick = static_cast<uint32_t>(seconds * 2000 + 0.5);
    track += vlq(tick - at) + "\x99" + static_cast<char>(note) + "\x7F";
    track += vlq(20) + "\x89" + static_cast<char>(note) + '\0';
    at = tick + 20;
  }
  track += std::string("\0\xFF\x2F\0", 4);
  std::string smf = std::string("MThd\0\0\0\6\0\0\0\1\x03\xE8MTrk", 18);
  for (int shift : {24, 16, 8, 0}) smf += static_cast<char>((track.size() >> shift) & 0xFF);
  return smf + track;
}

// Every note of a `--midi` file plays, at its time from the first, however early it falls: the
// file starts when the screen can first be played (the drum kit once its pads have started, the
// launchpad once its fade-in has laid out the pads), not in the frames before.
TEST_F(MidiSession, EveryNoteOfAMidiFilePlaysAtItsTimeFromTheScreensFirstPlayableFrame) {
  struct Case {
    const char* scene;
    std::vector<std::pair<double, int>> notes;
    std::vector<std::string> clips;
  };
  const Case cases[] = {
      {"drumkit", {{0.0, 38}, {1.0, 36}, {2.0, 42}}, {"kit_snare", "kit_kick", "kit_hat_closed"}},
      {"launchpad", {{0.1, 48}, {1.1, 47}}, {"dub_shot_01", "dub_shot_08"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    std::ofstream(dir / "notes.mid", std::ios::binary) << TimedNotes(c.notes);
    Outcome r = Play("frames 200\nquit\n",
                     std::string("--scene ") + c.scene + " --midi " + (dir / "notes.mid").string() + " " + Out());
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    const std::vector<float> mix = Recorded();
    int64_t first = 0;
    while (first < static_cast<int64_t>(mix.size()) && std::abs(mix[static_cast<size_t>(first)]) < 1e-3f) ++first;
    if (first >= FrameStart(40)) {
      ADD_FAILURE() << "the first note is not heard";
      continue;
    }
    for (size_t i = 0; i < c.notes.size(); ++i) {
      // Where the note falls counted from the first one, give or take a frame.
      const int64_t due = first + std::llround((c.notes[i].first - c.notes[0].first) * 48000);
      double match = 0;
      const int64_t lo = due - kFrameSamples, hi = due + kFrameSamples;
      const int64_t lag = apptest::BestLag(mix, apptest::PackClip(c.clips[i]), lo, hi, hi, hi + 2400, &match);
      EXPECT_GT(match, 0.9) << c.clips[i];
      EXPECT_LE(std::abs(lag - due), kFrameSamples) << c.clips[i];
    }
  }
}

// The DJ console's songs answer notes from C1 (36) and its beats from C2 (48): a note-on clicks the
// button, so a song starts on its note and the same note stops it again.
TEST_F(MidiSession, TheDjConsolesSongsAndBeatsAnswerNotes) {
  // Frames: the song's note at 31, the beat's at 93, the song's again at 155, the beat's at 217.
  Outcome r = Play(
      "frames 30\nmidi on 36 100\nframes 2\nmidi off 36\nframes 60\nmidi on 48 100\nframes 2\n"
      "midi off 48\nframes 60\nmidi on 36 100\nframes 2\nmidi off 36\nframes 60\n"
      "midi on 48 100\nframes 2\nmidi off 48\nframes 40\nquit\n",
      "--scene dj " + Out());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  EXPECT_LT(Peak(mix, 0, FrameStart(31)), 1e-4f);                 // nothing before the note
  EXPECT_GT(Rms(mix, FrameStart(40), FrameStart(90)), 0.01f);     // the song plays
  EXPECT_GT(Rms(mix, FrameStart(100), FrameStart(150)), 0.01f);   // with its beat
  EXPECT_GT(Rms(mix, FrameStart(165), FrameStart(210)), 0.005f);  // the song stopped, the beat goes on
  EXPECT_LT(Peak(mix, FrameStart(225), FrameStart(255)), 1e-4f);  // the beat's note again: silence
}

}  // namespace

}  // namespace musictoy
