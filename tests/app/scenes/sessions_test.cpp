// Scripted headless sessions of the real app: what the user does, what is on screen, and what the
// output mix holds, sample by sample.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/app/support/clip_match.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

namespace fs = std::filesystem;

using apptest::kFrameSamples;
using apptest::Outcome;
using apptest::Session;

// A stopped voice is silent this many samples after its frame: the master bus's look-ahead (at
// most 128 frames) and the voice's fade-out (at most 5 ms).
constexpr int kStopTail = 128 + 240;

// Commands after "frames N" run N frames after the frame the previous ones ran in; the first
// commands run in frame 1.
TEST_F(Session, LaunchpadPadsSoundInTheirFramesAndAReleasedHoldFallsSilent) {
  const std::string pad = "Launchpad/GameWindow/Grid/Set0_Pad";
  Outcome r = Play(
      "frames 40\n"  // frame 1 -> 41
      "press " +
          pad +
          "09\n"         // frame 41: the held loop starts
          "frames 60\n"  // -> 101
          "release " +
          pad +
          "09\n"         // frame 101: it stops
          "frames 30\n"  // -> 131
          "click " +
          pad +
          "01\n"  // frame 131: a kick
          "frames 60\n"
          "quit\n",
      "--scene launchpad --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(190)));
  EXPECT_LT(Peak(s, 0, FrameStart(41)), 1e-4f);                             // nothing before the press
  EXPECT_GT(Rms(s, FrameStart(41), FrameStart(41) + 4800), 0.02f);          // the loop from its frame on
  EXPECT_GT(Rms(s, FrameStart(95), FrameStart(101)), 0.005f);               // still looping while held
  EXPECT_LT(Peak(s, FrameStart(101) + kStopTail, FrameStart(131)), 1e-4f);  // silence after the release
  EXPECT_GT(Rms(s, FrameStart(131), FrameStart(131) + 2400), 0.02f);        // the kick
}

// The pad keyboard after a trip through the menu: the screen's clips are decoded while it is built,
// and a key plays its pad from the first sample of the key's frame, also after the screen is
// built a second time.
TEST_F(Session, KeysPlayTheLaunchpadInTheirFramesAfterTheScreenIsOpenedFromTheMenu) {
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "click Menu/SelectContainer2/Sets/Set0/Play\n"
      "frames 40\n"
      "expect Launchpad exists\n"
      "frames 20\n"  // frame 63
      "keydown 1\n"  // the first pad: a kick
      "frames 40\n"
      "keyup 1\n"
      "key escape\n"  // back to the menu
      "frames 30\n"
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "click Menu/SelectContainer2/Sets/Set0/Play\n"
      "frames 40\n"
      "expect Launchpad exists\n"
      "frames 20\n"
      "keydown 1\n"
      "frames 40\n"
      "quit\n",
      "--record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  // Where each kick begins: the first sample above the noise floor after a silence.
  auto onsetFrom = [&](int64_t from) {
    for (int64_t i = from; i < static_cast<int64_t>(s.size()); ++i)
      if (std::abs(s[i]) > 1e-4f) return i;
    return int64_t{-1};
  };
  const int first = 63;  // the frame the first key went down in, as the script counts them
  const int64_t a = onsetFrom(FrameStart(first - 10));  // the menu's music has stopped by then
  EXPECT_LT(a - FrameStart(first), 96 + 48);            // from the start of the key's frame, after the 2 ms look-ahead
  EXPECT_GE(a, FrameStart(first));
  EXPECT_GT(Rms(s, a, a + 2400), 0.02f);
  // The second: once the screen was built again and the menu's music stopped.
  const int64_t quiet = FrameStart(180);
  const int64_t b = onsetFrom(quiet);
  ASSERT_GT(b, quiet + 800);
  EXPECT_EQ(b % kFrameSamples, a - FrameStart(first));  // the same place in its frame
  EXPECT_GT(Rms(s, b, b + 2400), 0.02f);
}

TEST_F(Session, DrumKitTogglesLoopSideBySideAndAHoldStopsOnRelease) {
  const std::string kit = "DrumKit/Kit/";
  Outcome r = Play(
      "frames 10\n"
      "click " +
          kit +
          "LoopGroove\n"  // frame 11: groove on
          "frames 40\n"
          "click " +
          kit +
          "LoopShaker\n"  // frame 51: shaker on beside it
          "frames 40\n"
          "click " +
          kit +
          "LoopGroove\n"  // frame 91: groove off, shaker on
          "frames 40\n"
          "click " +
          kit +
          "LoopShaker\n"  // frame 131: all off
          "frames 20\n"
          "press " +
          kit +
          "LoopBass\n"  // frame 151: held bass
          "frames 40\n"
          "release " +
          kit +
          "LoopBass\n"  // frame 191
          "frames 30\n"
          "expect " +
          kit +
          "LoopGroove/LoopMark active\n"
          "quit\n",
      "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  EXPECT_LT(Peak(s, 0, FrameStart(11)), 1e-4f);
  const float groove = Rms(s, FrameStart(11), FrameStart(51));
  const float both = Rms(s, FrameStart(51), FrameStart(91));
  const float shaker = Rms(s, FrameStart(91), FrameStart(131));
  EXPECT_GT(groove, 0.01f);
  EXPECT_GT(shaker, 0.002f);
  EXPECT_GT(both, groove);  // the second loop adds to the first
  EXPECT_LT(Peak(s, FrameStart(131) + kStopTail, FrameStart(151)), 1e-4f);
  EXPECT_GT(Rms(s, FrameStart(151), FrameStart(191)), 0.01f);
  EXPECT_LT(Peak(s, FrameStart(191) + kStopTail, FrameStart(220)), 1e-4f);
}

using apptest::BestLag;
using apptest::Gain;
using apptest::Match;
using apptest::PackClip;

// Two loops of one tempo pressed at arbitrary frames: the first starts from its beginning, the
// second from the place in its own loop the first has reached, so both keep frame 0 on one bar grid.
// Each loop is found in the recorded mix by matching its clip at every lag near where it should be.
TEST_F(Session, ALoopJoiningARunningLoopStartsOnItsBarGrid) {
  struct Case {
    std::string scene, first, second;  // pad paths
    std::string firstClip, secondClip;
    int64_t barFrames;
    int firstFrame, secondFrame;
  };
  const std::string grid = "Launchpad/GameWindow/Grid/", kit = "DrumKit/Kit/";
  const Case cases[] = {
      // "Four" and "Hats", one bar each at 140 BPM; the second comes in 38 frames later.
      {"launchpad", grid + "Set0_Pad12", grid + "Set0_Pad11", "dub_loop_04", "dub_loop_03", 4 * 20571, 23, 61},
      // Two-bar drum loops at 120 BPM; the shaker joins in the groove's second bar.
      {"drumkit", kit + "LoopGroove", kit + "LoopShaker", "kit_loop_groove", "kit_loop_shaker", 96000, 17, 131},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string script = "frames " + std::to_string(c.firstFrame - 1) + "\npress " + c.first + "\n" + "frames " +
                               std::to_string(c.secondFrame - c.firstFrame) + "\npress " + c.second +
                               "\nframes 90\nquit\n";
    Outcome r = Play(script, "--scene " + c.scene + " --record-output " + (dir / "out.wav").string());
    ASSERT_EQ(r.exitCode, 0) << Stderr();
    const std::vector<float> mix = Recorded();
    const std::vector<float> first = PackClip(c.firstClip);
    const std::vector<float> second = PackClip(c.secondClip);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const int64_t firstPress = FrameStart(c.firstFrame), secondPress = FrameStart(c.secondFrame);
    ASSERT_GE(static_cast<int64_t>(mix.size()), secondPress + 48000 + 4000);

    // The first loop alone: found at its press (plus the output's latency), from its frame 0.
    double firstMatch = 0;
    const int64_t firstLag =
        BestLag(mix, first, firstPress - 200, firstPress + 1500, firstPress + 2000, secondPress, &firstMatch);
    EXPECT_GT(firstMatch, 0.95);

    // The second loop, over a second of both together: on the first loop's bar grid, to the sample.
    const int64_t latency = firstLag - firstPress;
    const auto secondLength = static_cast<int64_t>(second.size());
    const int64_t onGrid = firstLag + ((secondPress + latency - firstLag) / secondLength) * secondLength;
    double secondMatch = 0;
    const int64_t secondLag =
        BestLag(mix, second, onGrid - 1500, onGrid + 1500, secondPress + 2000, secondPress + 50000, &secondMatch);
    EXPECT_GT(secondMatch, 0.3);
    EXPECT_LE(std::abs(secondLag - onGrid), 3) << secondLag - onGrid;
    EXPECT_EQ((((secondLag - firstLag) % c.barFrames) + c.barFrames + 3) % c.barFrames <= 6, true)
        << "the two loops' bars do not line up";
    // Started from its beginning at the press instead, it would match far worse.
    EXPECT_LT(Match(mix, second, secondPress + latency, secondPress + 2000, secondPress + 50000), secondMatch / 2);
  }
}

// The metronome on the drum kit, heard in the output mix: a session with it on less the same session
// with it off leaves the clicks alone. Each click begins on a beat of the loop that runs, to the
// sample, the first of each bar louder; switched off, the clicks still scheduled go with it.
TEST_F(Session, MetronomeClicksOnTheLoopsBeatGridWithTheDownbeatAccented) {
  const std::string kit = "DrumKit/Kit/";
  const int loopFrame = 17, offFrame = 200, lastFrame = 300;
  auto run = [&](const std::string& metronome) {
    const std::string script = "frames 9\n" + metronome + "frames " + std::to_string(loopFrame - 10) + "\nclick " +
                               kit + "LoopGroove\nframes " + std::to_string(offFrame - loopFrame) + "\n" + metronome +
                               "frames " + std::to_string(lastFrame - offFrame) + "\nquit\n";
    Outcome r = Play(script, "--scene drumkit --record-output " + (dir / "out.wav").string());
    EXPECT_EQ(r.exitCode, 0) << Stderr();
    return Recorded();
  };
  // Off throughout; on from frame 10 and off again at offFrame (the same click toggles it).
  const std::vector<float> plain = run("");
  const std::vector<float> clicked = run("click DrumKit/Metronome\n");
  ASSERT_EQ(plain.size(), clicked.size());
  ASSERT_GE(static_cast<int64_t>(plain.size()), FrameStart(lastFrame));
  std::vector<float> clicks(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) clicks[i] = clicked[i] - plain[i];

  const std::vector<float> groove = PackClip("kit_loop_groove");
  ASSERT_FALSE(groove.empty());
  double match = 0;
  const int64_t press = FrameStart(loopFrame);
  const int64_t loopStart = BestLag(plain, groove, press - 200, press + 1500, press + 2000, press + 40000, &match);
  EXPECT_GT(match, 0.95);

  const int64_t beat = 24000;  // 120 BPM at 48 kHz
  const std::vector<int64_t> onsets = apptest::Session::Onsets(clicks, beat / 10);
  // A click is heard from its clip's first sample above the floor (one-shots fade in over 0.5 ms).
  const std::vector<float> click = PackClip("ui_click_accent");
  int64_t lead = 0;
  while (lead < static_cast<int64_t>(click.size()) && std::abs(click[static_cast<size_t>(lead)]) < 1e-3f) ++lead;
  ASSERT_LT(lead, 48);
  // Every beat from the loop's first to the switch-off, and none after it.
  const int64_t off = FrameStart(offFrame);
  const int64_t expected = (off - loopStart + beat - 1) / beat;
  ASSERT_EQ(static_cast<int64_t>(onsets.size()), expected) << "loop at " << loopStart;
  for (size_t k = 0; k < onsets.size(); ++k)
    EXPECT_LE(std::abs(onsets[k] - (loopStart + static_cast<int64_t>(k) * beat + lead)), 1) << "beat " << k;
  EXPECT_LT(Peak(clicks, off + kStopTail, static_cast<int64_t>(clicks.size())), 1e-4f);

  // The downbeats (beats 1 and 5) stand above the other beats.
  auto peakAt = [&](size_t k) { return Peak(clicks, onsets[k], onsets[k] + 2400); };
  ASSERT_GE(onsets.size(), 6u);
  for (size_t k : {1u, 2u, 3u}) {
    EXPECT_GT(peakAt(0), 1.5f * peakAt(k)) << "beat " << k;
    EXPECT_GT(peakAt(4), 1.5f * peakAt(k)) << "beat " << k;
  }
  EXPECT_GT(peakAt(1), 0.01f);
}

// With the metronome on and no loop playing, the record button counts a bar in: four clicks on
// the kit's tempo from the press, the first accented, "Count-in 1" to "Count-in 4" on the recorder
// bar, and the take starts with the downbeat after them. With it off the take starts at once.
TEST_F(Session, RecordingWithTheMetronomeOnStartsAfterABarOfCountIn) {
  const std::string rec = "DrumKit/TopBar/RecorderBar/";
  const int press = 3;  // a beat is 30 frames at 120 BPM and 60 frames a second
  const std::string script = "click DrumKit/Metronome\nclick " + rec +
                             "Source\n"  // what you hear: a headless run has no microphone
                             "frames 2\nclick " +
                             rec + "StartRecord\n" +                                      // frame 3
                             "frames 2\nexpect " + rec + "Time text \"Count-in 1\"\n" +   // 5
                             "frames 30\nexpect " + rec + "Time text \"Count-in 2\"\n" +  // 35
                             "frames 60\nexpect " + rec + "Time text \"Count-in 4\"\n" +  // 95
                             "expect " + rec + "StopRecord inactive\n" + "frames 30\nexpect " + rec +
                             "StopRecord active\n" +  // 125: the take runs
                             "expect " + rec + "StartRecord inactive\nframes 20\nquit\n";
  Outcome r = Play(script, "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> s = Recorded();
  // The clicks alone are in the mix: their onsets, a beat apart from the press's first frame on.
  const std::vector<int64_t> onsets = apptest::Session::Onsets(s, 2400);
  ASSERT_EQ(onsets.size(), 4u);
  EXPECT_GE(onsets[0], FrameStart(press));
  EXPECT_LT(onsets[0], FrameStart(press) + 96 + 48);
  for (size_t k = 1; k < onsets.size(); ++k) EXPECT_EQ(onsets[k] - onsets[0], static_cast<int64_t>(k) * 24000);
  auto peakAt = [&](size_t k) { return Peak(s, onsets[k], onsets[k] + 2400); };
  for (size_t k : {1u, 2u, 3u}) EXPECT_GT(peakAt(0), 1.5f * peakAt(k)) << "beat " << k;

  // Off (the switch was left on: a click turns it off), the same press starts the take at once.
  r = Play("click DrumKit/Metronome\nclick " + rec + "Source\nframes 2\nclick " + rec +
               "StartRecord\nframes 1\nexpect " + rec + "StopRecord active\nquit\n",
           "--scene drumkit");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// While loops play, the count-in is the loops' next whole bar: the press waits for its downbeat
// ("Count-in…"), counts it, and the take of what you hear begins on the next downbeat, to the
// sample: the saved file is the output mix from that frame on.
TEST_F(Session, ACountInOverRunningLoopsIsTheirNextBarAndTheTakeStartsOnTheDownbeat) {
  const std::string rec = "DrumKit/TopBar/RecorderBar/";
  // The groove starts at frame 17; its bars (120 frames) begin at frames 17, 137, 257.
  const std::string script = "click DrumKit/Metronome\nclick " + rec + "Source\n" +  // frame 1
                             "frames 16\nclick DrumKit/Kit/LoopGroove\n" +           // 17
                             "frames 43\nclick " + rec + "StartRecord\n" +           // 60
                             "frames 2\nexpect " + rec + "Time text \"Count-in…\"\n" + "frames 60\nexpect " + rec +
                             "Time text \"Count-in…\"\n" +                                // 122
                             "frames 20\nexpect " + rec + "Time text \"Count-in 1\"\n" +  // 142
                             "frames 90\nexpect " + rec + "Time text \"Count-in 4\"\n" +  // 232
                             "frames 60\nclick " + rec + "StopRecord\n" +                 // 292
                             "frames 2\nclick " + rec + "Save\nframes 5\nquit\n";
  Outcome r = Play(script, "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<float> mix = Recorded();
  const std::vector<float> groove = PackClip("kit_loop_groove");
  ASSERT_FALSE(groove.empty());
  double match = 0;
  const int64_t loopPress = FrameStart(17);
  const int64_t loopStart =
      BestLag(mix, groove, loopPress - 200, loopPress + 1500, loopPress + 2000, loopPress + 40000, &match);
  EXPECT_GT(match, 0.95);
  const int64_t downbeat = loopStart + 2 * 96000;  // the bar after the counted one

  std::vector<fs::path> saved;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(dir / "music", ec))
    if (e.path().extension() == ".wav") saved.push_back(e.path());
  ASSERT_EQ(saved.size(), 1u) << Stderr();
  const std::vector<float> take = apptest::LeftChannel(saved[0]);
  ASSERT_GT(take.size(), 24000u);
  ASSERT_GE(static_cast<int64_t>(mix.size()), downbeat + 24001);
  // Both files are 16-bit: the same mix gives the same samples.
  auto worst = [&](int64_t at) {
    float w = 0;
    for (size_t i = 0; i < 24000; ++i) w = std::max(w, std::abs(take[i] - mix[static_cast<size_t>(at) + i]));
    return w;
  };
  EXPECT_LT(worst(downbeat), 1.5f / 32768) << "the take does not begin on the downbeat";
  EXPECT_GT(worst(downbeat + 1), 10.0f / 32768);
  EXPECT_GT(worst(downbeat - 1), 10.0f / 32768);
}

// The metronome's switch is the screen's own and is kept: on for the drum kit, it is on when the
// kit opens again and still off on the launchpad.
TEST_F(Session, TheMetronomeSwitchIsKeptPerScreen) {
  Outcome r = Play(
      "frames 3\nclick DrumKit/Metronome\nexpect DrumKit/Metronome/Text text \"Metronome: on\"\n"
      "expect Toast text \"The metronome clicks while a loop plays, and counts in a recording\"\nquit\n",
      "--scene drumkit");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  r = Play("frames 3\nexpect DrumKit/Metronome/Text text \"Metronome: on\"\nquit\n", "--scene drumkit");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
  r = Play("frames 30\nexpect Launchpad/GameWindow/LoopControls/Metronome/Text text \"Metronome: off\"\nquit\n",
           "--scene launchpad");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// One mouse on the launchpad: latched hold pads loop after the click, a solo pad stops every loop
// and plays its own from the beginning, and "stop all" silences the screen.
TEST_F(Session, LaunchpadLatchSoloPadsAndStopAll) {
  const std::string pad = "Launchpad/GameWindow/Grid/Set0_Pad", side = "Launchpad/GameWindow/LoopControls/";
  Outcome r = Play(
      "frames 40\n"
      "expect " +
          side +
          "Latch/Text text \"Latch: off\"\n"
          "click " +
          pad +
          "09\n"  // frame 41: latch off, a click is a tap
          "frames 20\n"
          "click " +
          side +
          "Latch\n"  // frame 61
          "expect " +
          side +
          "Latch/Text text \"Latch: on\"\n"
          "click " +
          pad +
          "09\n"  // frame 61: Half-time keeps looping
          "frames 40\n"
          "click " +
          pad +
          "11\n"  // frame 101: Hats joins it
          "frames 40\n"
          "click " +
          pad +
          "09\n"  // frame 141: Half-time off, Hats on
          "frames 40\n"
          "press " +
          pad +
          "10\n"  // frame 181: a second finger holds Heavy
          "frames 20\n"
          "click " +
          pad +
          "16\n"  // frame 201: the solo pad stops both
          "frames 60\n"
          "release " +
          pad +
          "10\n"  // frame 261: nothing more to stop
          "frames 20\n"
          "click " +
          side +
          "StopAll\n"  // frame 281: silence
          "frames 30\n"
          "quit\n",
      "--scene launchpad --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(310)));
  EXPECT_LT(Peak(s, FrameStart(44), FrameStart(61)), 1e-4f);  // unlatched, the click's loop stopped at once
  const std::vector<float> halfTime = PackClip("dub_loop_01");
  const std::vector<float> hats = PackClip("dub_loop_03");
  double alone = 0;
  const int64_t anchor =
      BestLag(s, halfTime, FrameStart(61), FrameStart(61) + 1500, FrameStart(62), FrameStart(101), &alone);
  EXPECT_GT(alone, 0.95);  // latched: Half-time loops on after the click, alone
  const double withHats = Match(s, halfTime, anchor, FrameStart(103), FrameStart(141));
  EXPECT_LT(withHats, 0.97);  // Hats joined it...
  EXPECT_GT(withHats, 0.3);   // ...beside it
  EXPECT_GT(Match(s, hats, anchor, FrameStart(103), FrameStart(141)), 0.2);
  // The second click stopped Half-time: Hats alone, in time with where Half-time started.
  EXPECT_GT(Match(s, hats, anchor, FrameStart(143), FrameStart(181)), 0.95);
  // After the solo pad only Growl plays, from its beginning at its press.
  const std::vector<float> growl = PackClip("dub_loop_08");
  double match = 0;
  BestLag(s, growl, FrameStart(201), FrameStart(201) + 400, FrameStart(201) + 1000, FrameStart(261), &match);
  EXPECT_GT(match, 0.95);
  EXPECT_GT(Rms(s, FrameStart(262), FrameStart(281)), 0.005f);  // releasing Heavy left Growl alone
  EXPECT_LT(Peak(s, FrameStart(283), FrameStart(310)), 1e-4f);  // stop all
}

TEST_F(Session, DrumKitStopAllEndsEveryLoopAndTheBeatLightGoesOut) {
  const std::string kit = "DrumKit/Kit/", light = "DrumKit/TopBar/BeatLight/Position";
  Outcome r = Play(
      "frames 10\n"
      "expect " +
          light +
          " text \"No loop playing\"\n"
          "click " +
          kit +
          "LoopGroove\n"  // frame 11
          "frames 30\n"
          "click " +
          kit +
          "LoopBreak\n"  // frame 41
          "frames 15\n"
          "expect " +
          light +
          " text \"Bar 1, beat 2\"\n"  // 0.75 s in: a beat and a half at 120 BPM
          "frames 15\n"
          "click DrumKit/TopBar/StopAll\n"  // frame 71
          "frames 2\n"
          "expect " +
          light +
          " text \"No loop playing\"\n"
          "frames 28\n"
          "quit\n",
      "--scene drumkit --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr() << r.out;
  std::vector<float> s = Recorded();
  EXPECT_GT(Rms(s, FrameStart(45), FrameStart(71)), 0.01f);
  EXPECT_LT(Peak(s, FrameStart(73), FrameStart(100)), 1e-4f);
}

// The master mute and volume of the top bar: heard at once, and kept for the next run and screen;
// the menu's music switched off stays off.
TEST_F(Session, MuteVolumeAndMenuMusicAreKeptAcrossRuns) {
  const std::string controls = "Launchpad/GameWindow/TopBar/SoundControls/";
  const std::string pad = "Launchpad/GameWindow/Grid/Set0_Pad09";
  Outcome r = Play(
      "frames 40\n"
      "press " +
          pad +
          "\n"  // frame 41: a loop
          "frames 30\n"
          "click " +
          controls +
          "Mute\n"  // frame 71: silence
          "expect " +
          controls +
          "Mute/Icon sprite icon_speaker_off\n"
          "expect " +
          controls +
          "Level text Muted\n"
          "frames 30\n"
          "click " +
          controls +
          "Mute\n"  // frame 101: heard again
          "frames 30\n"
          "touch down 179 688\n"  // frame 131: a quarter of the way
          "touch up 179 688\n"
          "expect " +
          controls +
          "Level text \"Volume 25%\"\n"
          "frames 30\n"
          "click " +
          controls +
          "Mute\n"  // frame 163: muted for the next run
          "quit\n",
      "--scene launchpad --record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  const std::vector<float> loop = PackClip("dub_loop_01");
  double match = 0;
  const int64_t lag = BestLag(s, loop, FrameStart(41), FrameStart(41) + 1500, FrameStart(42), FrameStart(71), &match);
  ASSERT_GT(match, 0.95);
  const double full = Gain(s, loop, lag, FrameStart(42), FrameStart(71));
  EXPECT_GT(full, 0.1);
  EXPECT_LT(Peak(s, FrameStart(73), FrameStart(101)), 1e-4f);
  EXPECT_NEAR(Gain(s, loop, lag, FrameStart(103), FrameStart(131)) / full, 1.0, 0.05);
  EXPECT_NEAR(Gain(s, loop, lag, FrameStart(133), FrameStart(162)) / full, 0.25, 0.03);

  // The next run opens muted, at a quarter, on every screen; the menu's music goes off and stays off.
  r = Play(
      "frames 5\n"
      "expect Menu/TopBar/SoundControls/Level text Muted\n"
      "click Menu/TopBar/SoundControls/Mute\n"
      "expect Menu/TopBar/SoundControls/Level text \"Volume 25%\"\n"
      "frames 20\n"
      "click Menu/TopBar/MusicSwitch\n"  // frame 26
      "expect Menu/TopBar/MusicSwitch/Text text \"Menu music: off\"\n"
      "frames 20\n"
      "quit\n",
      "--record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  s = Recorded();
  EXPECT_GT(Rms(s, FrameStart(8), FrameStart(26)), 1e-3f);    // the music, unmuted
  EXPECT_LT(Peak(s, FrameStart(28), FrameStart(46)), 1e-4f);  // switched off
  r = Play("frames 20\nexpect Menu/TopBar/MusicSwitch/Text text \"Menu music: off\"\nquit\n",
           "--record-output " + (dir / "out.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  EXPECT_LT(Peak(Recorded(), 0, FrameStart(20)), 1e-4f);
  // A click in the menu's very first frame flips the stored state: the music comes back on.
  r = Play(
      "click Menu/TopBar/MusicSwitch\nframes 2\nexpect Menu/TopBar/MusicSwitch/Text text \"Menu music: on\"\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(Session, MenuPicksASetOpensTheLaunchpadGoesBackAndOpensTheDrumKit) {
  Outcome r = Play(
      "frames 2\n"
      "click Menu/SelectContainer/Items/Launchpad/Play\n"
      "expect Menu/SelectContainer2 active\n"
      "expect Menu/SelectContainer inactive\n"
      "click Menu/SelectContainer2/Right\n"
      "expect Menu/SelectContainer2/Sets/Set1 active\n"
      "expect Menu/SelectContainer2/Sets/Set0 inactive\n"
      // Set 1 is bought first, with the coins of the first run.
      "expect Menu/SelectContainer2/Sets/Set1/Play inactive\n"
      "click Menu/Rewards/ShopLock/Unlock\n"
      "click Menu/Rewards/ShopLockDialog/Panel/Yes\n"
      "frames 1\n"
      "click Menu/SelectContainer2/Sets/Set1/Play\n"
      "frames 1\n"
      "expect LoadingScreen/Overlay active\n"
      "expect LoadingScreen/Overlay/Label text Loading\n"
      "frames 1\n"
      "expect Launchpad exists\n"
      "expect Menu missing\n"
      "frames 40\n"
      "expect LoadingScreen/Overlay inactive\n"
      "expect Launchpad/GameWindow/Grid/Set1_Pad01 active\n"
      "expect Launchpad/GameWindow/Grid/Set0_Pad01 inactive\n"
      "expect Launchpad/Backgrounds/Background1 active\n"
      "expect Launchpad/Backgrounds/Background0 inactive\n"
      "key escape\n"
      "frames 3\n"
      "expect Menu exists\n"
      "click Menu/SelectContainer/Right\n"
      "click Menu/SelectContainer/Items/DrumKit/Play\n"
      "frames 1\n"
      "expect LoadingScreen/Overlay active\n"
      "frames 2\n"
      "expect DrumKit exists\n"
      "dump\n"
      "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr() << r.out;
  // One overlay and one advert facade across all three screens.
  size_t overlays = 0, facades = 0;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("LoadingScreen ", 0) == 0) ++overlays;
    if (line.rfind("Ads ", 0) == 0) ++facades;
  }
  EXPECT_EQ(overlays, 1u);
  EXPECT_EQ(facades, 1u);
}

TEST_F(Session, TheStoredSetSurvivesARestart) {
  ASSERT_EQ(Play("frames 2\nclick Menu/SelectContainer/Items/Launchpad/Play\n"
                 "click Menu/SelectContainer2/Right\nclick Menu/Rewards/ShopLock/Unlock\n"
                 "click Menu/Rewards/ShopLockDialog/Panel/Yes\nframes 1\n"
                 "click Menu/SelectContainer2/Sets/Set1/Play\nframes 3\nquit\n")
                .exitCode,
            0);
  Outcome r = Play(
      "frames 40\nexpect Launchpad/Backgrounds/Background1 active\n"
      "expect Launchpad/GameWindow/Grid/Set1_Pad16 active\nquit\n",
      "--scene launchpad");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(Session, CommandLineListsScenesAndRefusesWhatItDoesNotKnow) {
  struct Case {
    std::string args;
    int exitCode;
    std::string stdoutHas, stderrHas;
  };
  const Case cases[] = {
      {"--list-scenes", 0, "menu\nlaunchpad\ndrumkit\n", ""},
      {"--bogus", 2, "", "The following argument was not expected: --bogus"},
      {"--frames many", 2, "", "--frames"},
      {"--headless --scene nowhere", 2, "", "there is no scene named 'nowhere'"},
      {"--headless --frames 3", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string cmd = std::string(MT_MUSICTOY_BIN) + " --data-dir " + (dir / "data").string() + " " + c.args + " 2>" +
                      (dir / "stderr.txt").string();
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode);
    EXPECT_NE(out.find(c.stdoutHas), std::string::npos) << out;
    EXPECT_NE(Stderr().find(c.stderrHas), std::string::npos) << Stderr();
    if (c.exitCode == 0) {
      EXPECT_EQ(Stderr(), "");  // a plain run says nothing alarming
    }
  }
}

}  // namespace

}  // namespace musictoy
