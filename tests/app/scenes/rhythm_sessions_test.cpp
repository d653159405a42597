// The rhythm game played through the real binary: notes hit and missed in the game mode, a held
// pad in the blow mode with a microphone file, and the 3D pads turned by a drag.
#include <map>
#include <regex>

#include "../support/wav_write.h"
#include "engine/audio/mixer.h"
#include "tests/app/support/session.h"

namespace musictoy {

namespace {

using apptest::Outcome;
using apptest::Session;

// What the test's clips sound like in the output mix: their level through the master bus's headroom.
constexpr float kNoteLevel = 0.05f;
constexpr float kClickLevel = 0.03f;
constexpr float kHeard = mt::Mixer::kHeadroom;
const std::string kLanes = "Rhythm/Game/Mode2dGame/Ocean/Lane";

struct Planned {
  std::string pad;
  int frame;  // the press frame: the note is then at the middle of the hit zone
};

// The middle of the hit zone, in screen height (the lanes stand at 385, the zone at -170 below).
constexpr float kZone = 215;

// The dumps of a session's output, in order.
std::vector<std::string> Dumps(const std::string& out) {
  std::vector<std::string> dumps;
  for (size_t from = out.find("AdsView active"); from != std::string::npos;) {
    const size_t next = out.find("AdsView active", from + 1);
    dumps.push_back(out.substr(from, next == std::string::npos ? std::string::npos : next - from));
    from = next;
  }
  return dumps;
}

float LifeIn(const std::string& dump) {
  static const std::regex fill(R"(Rhythm/Game/Mode2dGame/Life/HPBar \w+ \[Sprite\] sprite="white" fill=([0-9.]+))");
  std::smatch m;
  return std::regex_search(dump, m, fill) ? std::stof(m[1]) : -1;
}

// A session with a sound folder of our own: every pad note a tenth of a second at one level, no
// backing tracks, so the recorded mix holds only what the pads played.
class RhythmSession : public Session {
 protected:
  std::filesystem::path sounds;
  void SetUp() override {
    Session::SetUp();
    sounds = dir / "sounds";
    std::filesystem::create_directories(sounds);
    for (int i = 1; i <= 16; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "hero_note_%02d.wav", i);
      apptest::WriteWav(sounds / name, std::vector<float>(4800, kNoteLevel), 48000);
    }
    apptest::WriteWav(sounds / "kit_rim.wav", std::vector<float>(2400, kClickLevel), 48000);  // the tap-along's click
  }
  Outcome PlayRhythm(const std::string& script, const std::string& extra = "") {
    return Play(script, "--scene rhythm --sounds " + sounds.string() + " --record-output " +
                            (dir / "out.wav").string() + " " + extra);
  }
  // The game ends by itself: five notes pass unpressed in the first ten seconds.
  static std::string LoseTheFirstGameAndOpen(const std::string& modeButton) {
    return "frames 600\n"
           "expect Rhythm/End active\n"
           "click Rhythm/End/Panel/Sets\n"
           "click Rhythm/Select/Container0/Next\n"
           "click Rhythm/Select/Container1/" +
           modeButton + "\n";
  }
  // Unjudged notes in a dump (a judged one shows the lost picture): pad path -> centre heights on
  // screen, in hierarchy order.
  static std::map<std::string, std::vector<float>> Notes(const std::string& dump) {
    std::map<std::string, std::vector<float>> out;
    static const std::regex line(R"((\S+/Pad)/Point active .*rect=(-?\d+),(-?\d+),(\d+),(\d+))");
    std::istringstream in(dump);
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
      if (l.find("hero_point_lost") == std::string::npos && std::regex_search(l, m, line))
        out[m[1]].push_back(std::stof(m[3]) + std::stof(m[5]) / 2);
    return out;
  }
  // The frame of the first look at a game, a little after its count-in (three seconds).
  static constexpr int kLook = 330;
  // Plans a game for one seed from two looks at it left alone (the same seed draws the same
  // lanes): the frame on which each early note reaches the middle of the hit zone, kept when the
  // note is then alone on its pad, and a lane whose notes
  // are all far above the zone a little later. False when the seed gives too little to play.
  bool PlanGame(std::vector<Planned>& hits, std::string& earlyPad, int& early) {
    Outcome look = PlayRhythm("frames " + std::to_string(kLook) + "\ndump\nframes 1\ndump\nquit\n");
    EXPECT_EQ(look.exitCode, 0) << Stderr();
    const std::vector<std::string> looks = Dumps(look.out);
    if (look.exitCode != 0 || looks.size() != 2) return false;
    auto atLook = Notes(looks[0]), atNext = Notes(looks[1]);
    std::vector<Planned> candidates;
    for (auto& [pad, ys] : atLook)
      for (size_t i = 0; i < ys.size() && i < atNext[pad].size(); ++i) {
        const float step = atNext[pad][i] - ys[i];  // per frame, downwards
        if (step >= 0) return false;
        const int frame = kLook + static_cast<int>(std::lround((kZone - ys[i]) / step));
        if (frame > kLook + 10) candidates.push_back({pad, frame});
      }
    std::sort(candidates.begin(), candidates.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
    if (candidates.size() < 2) return false;
    early = candidates.back().frame + 30;
    std::string probe;
    int at = 1;
    std::vector<int> probes;
    for (const Planned& c : candidates) probes.push_back(c.frame - 1);
    probes.push_back(early);
    for (int f : probes) {
      probe += "frames " + std::to_string(f - at) + "\ndump\n";
      at = f;
    }
    Outcome second = PlayRhythm(probe + "quit\n");
    std::vector<std::string> dumps = Dumps(second.out);
    if (dumps.size() != probes.size()) return false;
    hits.clear();
    for (size_t i = 0; i < candidates.size(); ++i)
      if (Notes(dumps[i])[candidates[i].pad].size() == 1) hits.push_back(candidates[i]);
    earlyPad.clear();
    for (auto& [pad, ys] : Notes(dumps.back()))
      if (!ys.empty() && *std::min_element(ys.begin(), ys.end()) > kZone + 120) earlyPad = pad;
    return hits.size() >= 2 && !earlyPad.empty();
  }
};

// Presses timed on the notes (planned from looks at the same seed's game left alone) score and
// sound; a press on a lane whose note is far above costs a life in silence; the notes left alone
// end the game with the score on the end screen.
TEST_F(RhythmSession, GameNotesPressedInTimeScoreAndSoundEarlyPressesCostLifeAndTheGameEnds) {
  std::vector<Planned> hits;
  std::string earlyPad;
  int early = 0;
  bool planned = false;
  for (seed = 1; seed <= 30 && !planned; ++seed) planned = PlanGame(hits, earlyPad, early);
  --seed;
  ASSERT_TRUE(planned);

  std::string script;
  int now = 1;
  for (const Planned& h : hits) {
    script += "frames " + std::to_string(h.frame - now) + "\npress " + h.pad + "\nframes 1\nrelease " + h.pad + "\n";
    now = h.frame + 1;
  }
  script += "expect Rhythm/Game/ScorePanel/Value text " + std::to_string(hits.size()) + "\n";
  script += "frames " + std::to_string(early - now) + "\ndump\npress " + earlyPad + "\ndump\nframes 1\nrelease " +
            earlyPad + "\n";
  script +=
      "frames 1200\n"
      "expect Rhythm/End active\n"
      "expect Rhythm/Game inactive\n"
      "expect Rhythm/End/Panel/Score text \"Score: " +
      std::to_string(hits.size()) +
      "\"\n"
      "expect Rhythm/End/Panel/Best text \"Best: " +
      std::to_string(hits.size()) +
      "\"\n"
      "expect Rhythm/End/Panel/NewBest active\n"
      "quit\n";
  Outcome r = PlayRhythm(script);
  ASSERT_EQ(r.exitCode, 0) << Stderr() << script;

  // The early press took one life (the bar's fill in the dumps before and after it).
  std::regex fill(R"(Rhythm/Game/Mode2dGame/Life/HPBar active \[Sprite\] sprite="white" fill=([0-9.]+))");
  std::vector<float> fills;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), fill), end; it != end; ++it)
    fills.push_back(std::stof((*it)[1]));
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_NEAR(fills[0] - fills[1], 0.2f, 1e-3f);  // one of five lives

  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(early + 20)));
  // After the count-in's ticks nothing sounds before the first hit.
  EXPECT_LT(Peak(s, FrameStart(200), FrameStart(hits[0].frame)), 1e-4f);
  for (const Planned& h : hits)
    EXPECT_NEAR(Rms(s, FrameStart(h.frame), FrameStart(h.frame) + 4000), kNoteLevel * kHeard, 0.01f)
        << h.pad << " " << h.frame;
  EXPECT_LT(Peak(s, FrameStart(early) - 1000, FrameStart(early + 10)), 1e-4f);  // a miss is silent
  // The next run keeps the set's best: a game left alone scores nothing and beats nothing.
  Outcome next = PlayRhythm(
      "frames 800\n"
      "expect Rhythm/End active\n"
      "expect Rhythm/End/Panel/Score text \"Score: 0\"\n"
      "expect Rhythm/End/Panel/Best text \"Best: " +
      std::to_string(hits.size()) +
      "\"\n"
      "expect Rhythm/End/Panel/NewBest inactive\n"
      "quit\n");
  EXPECT_EQ(next.exitCode, 0) << Stderr();
}

// A square wave of amplitude 0.5 (a level of 0.25, over the screen's threshold) at 44.1 kHz in
// the given spans of seconds, silence elsewhere: what the microphone hears from the moment it opens.
std::vector<float> Blows(double seconds, const std::vector<std::pair<double, double>>& spans) {
  const int rate = 44100;
  std::vector<float> mic(static_cast<size_t>(rate * seconds), 0.0f);
  for (auto [from, to] : spans)
    for (int i = static_cast<int>(from * rate); i < static_cast<int>(to * rate); ++i)
      mic[i] = (i / 50) % 2 ? 0.5f : -0.5f;
  return mic;
}

const std::string kBlowPad = "Rhythm/Game/Mode2d/Ocean/Slot0/Pad";

TEST_F(RhythmSession, BlowModeHeldPadSoundsOnlyWhileTheMicrophoneHearsABlow) {
  // The microphone opens with the blow mode (frame 601) and hears a blow from 2 to 3.5 s, then
  // from 5 to 6 s.
  apptest::WriteWav(dir / "mic.wav", Blows(10, {{2, 3.5}, {5, 6}}), 44100);
  Outcome r = PlayRhythm(LoseTheFirstGameAndOpen("Blow") +  // frame 601
                             "frames 1\n"
                             "expect Rhythm/Game/MicMeter active\n"
                             "press " +
                             kBlowPad +
                             "\n"           // frame 602: held from here on
                             "frames 58\n"  // 660: 1 s, before the blow
                             "expect Rhythm/Game/MicMeter/Caption text \"Blow into the microphone to play the pads\"\n"
                             "frames 90\n"  // 750: 2.5 s, blowing
                             "expect Rhythm/Game/MicMeter/Caption text \"Blowing: the pads play\"\n"
                             "frames 300\n"  // 1050: 7.5 s
                             "release " +
                             kBlowPad +
                             "\n"
                             "frames 30\n"
                             "quit\n",
                         "--mic " + (dir / "mic.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(1060)));
  const int64_t second = 48000, opened = FrameStart(601);
  EXPECT_LT(Peak(s, FrameStart(602), opened + 2 * second - 2400), 1e-4f);  // held, no blow: silent
  EXPECT_NEAR(Rms(s, opened + 2 * second + 2400, opened + 2 * second + 5400), kNoteLevel * kHeard, 0.01f);
  EXPECT_LT(Peak(s, opened + 7 * second / 2 + 9600, opened + 5 * second - 2400), 1e-4f);  // between the blows
  EXPECT_NEAR(Rms(s, opened + 5 * second + 2400, opened + 5 * second + 5400), kNoteLevel * kHeard, 0.01f);
  EXPECT_LT(Peak(s, opened + 5 * second + 9600, FrameStart(1080)), 1e-4f);
}

// A steady blow over many seconds (the microphone's own capture wraps every second) sounds a held
// pad once.
TEST_F(RhythmSession, ASteadyBlowSoundsAHeldPadOnce) {
  apptest::WriteWav(dir / "mic.wav", Blows(30, {{0, 30}}), 44100);
  Outcome r = PlayRhythm(LoseTheFirstGameAndOpen("Blow") + "frames 1\npress " + kBlowPad +  // frame 602
                             "\nframes 300\nrelease " + kBlowPad + "\nframes 10\nquit\n",
                         "--mic " + (dir / "mic.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(902)));
  EXPECT_GT(Peak(s, FrameStart(602), FrameStart(606)), kNoteLevel * kHeard / 2);  // it sounds at once
  EXPECT_LT(Peak(s, FrameStart(606) + 4800 + 400, FrameStart(902)), 1e-4f);       // and never again while held
}

// The microphone is open only while the blow mode is on the screen.
TEST_F(RhythmSession, TheMicrophoneIsOpenOnlyInTheBlowMode) {
  apptest::WriteWav(dir / "mic.wav", Blows(30, {}), 44100);
  const std::string mic = "Rhythm/Game/MicMeter ";
  Outcome r = PlayRhythm("frames 2\ndump\n" +                   // the game mode
                             LoseTheFirstGameAndOpen("Blow") +  // frame 602
                             "frames 2\ndump\n"
                             "click Rhythm/Game/BtnMenu\n"  // back to the sets
                             "frames 2\ndump\n"
                             "click Rhythm/Select/Container0/Next\n"
                             "click Rhythm/Select/Container1/Mode3d\n"
                             "frames 2\ndump\n"
                             "quit\n",
                         "--mic " + (dir / "mic.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::regex line(R"(Rhythm/Game/MicMeter (active|inactive) .*recording=(yes|no))");
  std::vector<std::string> seen;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), line), end; it != end; ++it)
    seen.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(seen, (std::vector<std::string>{"inactive no", "active yes", "inactive no", "inactive no"}));
}

TEST_F(RhythmSession, ThreeDPadsTurnUnderADragAndIgnorePressesWhileRotationIsOn) {
  const std::string pad = "Rhythm/Game/Mode3d/Items3d/Ocean/Slot0/Pad";
  Outcome r = PlayRhythm(LoseTheFirstGameAndOpen("Mode3d") +  // frame 601
                         "frames 2\n"                         // 603
                         "dump\n"
                         "click Rhythm/Game/BtnRotate\n"
                         "touch down 150 420\n"
                         "touch move 200 430\n"
                         "touch move 260 440\n"
                         "touch move 320 450\n"
                         "touch up 320 450\n"  // 607
                         "frames 2\n"
                         "dump\n"
                         "press " +
                         pad +
                         "\n"  // frame 609: ignored
                         "frames 1\nrelease " +
                         pad +
                         "\n"
                         "frames 20\n"
                         "click Rhythm/Game/BtnRotate\n"
                         "press " +
                         pad +
                         "\n"  // frame 630: sounds
                         "frames 1\nrelease " +
                         pad +
                         "\n"
                         "frames 20\n"
                         "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::regex rect(pad + R"( active .*rect=(-?\d+),(-?\d+),(\d+),(\d+))");
  std::vector<std::string> rects;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), rect), end; it != end; ++it) rects.push_back((*it)[0]);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_NE(rects[0], rects[1]);  // the drag turned the pads
  std::vector<float> s = Recorded();
  EXPECT_LT(Peak(s, FrameStart(603), FrameStart(630)), 1e-4f);
  EXPECT_NEAR(Rms(s, FrameStart(630), FrameStart(630) + 4000), kNoteLevel * kHeard, 0.01f);
}

TEST_F(RhythmSession, TheTapAlongStoresHowLateThePlayerTapsAndTheOffsetStays) {
  // The tap-along begins on frame 601 and clicks one second later, then every 0.6 s (36 frames);
  // each tap comes six frames (100 ms) after its click.
  std::string script =
      "frames 600\n"
      "click Rhythm/End/Panel/Sets\n"
      "click Rhythm/Select/Offset/Calibrate\n"
      "expect Rhythm/CalibratePanel active\n"
      "frames 66\n";  // 667: six frames after the first click
  for (int i = 0; i < 8; ++i) script += std::string(i ? "frames 36\n" : "") + "click Rhythm/CalibratePanel/Tap\n";
  script +=
      "frames 60\n"
      "dump\n"
      "click Rhythm/CalibratePanel/Close\n"
      "click Rhythm/Select/Offset/More\n"
      "dump\n"
      "quit\n";
  Outcome r = PlayRhythm(script);
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::regex value(R"(Rhythm/Select/Offset/Value active \[Label\] text="Audio offset: (-?\d+) ms")");
  std::regex status(R"(Rhythm/CalibratePanel/Status active \[Label\] text="Offset set to (-?\d+) ms")");
  std::vector<int> shown;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), value), end; it != end; ++it)
    shown.push_back(std::stoi((*it)[1]));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, status)) << r.out.substr(0, 2000);
  const int measured = std::stoi(m[1]);
  EXPECT_GE(measured, 83);  // 100 ms, give or take the frame a click lands on
  EXPECT_LE(measured, 117);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], measured);
  EXPECT_EQ(shown[1], measured + 10);  // the + step
  // The clicks went out.
  std::vector<float> s = Recorded();
  EXPECT_GT(Rms(s, FrameStart(661), FrameStart(663)), kClickLevel * kHeard / 2);
  // The next visit shows the stored offset.
  // (The stored offset counts in the first game: its notes pass for the player a little later.)
  Outcome again = PlayRhythm("frames 800\nclick Rhythm/End/Panel/Sets\nframes 1\ndump\nquit\n");
  ASSERT_EQ(again.exitCode, 0) << Stderr();
  ASSERT_TRUE(std::regex_search(again.out, m, value));
  EXPECT_EQ(std::stoi(m[1]), measured + 10);
}

// The notes of a game in a dump: how many there are, and each one's line (its place on screen).
std::vector<std::string> NoteLines(const std::string& dump) {
  std::vector<std::string> out;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);)
    if (l.find("/Pad/Point ") != std::string::npos) out.push_back(l);
  return out;
}

// A game lost with its notes still falling, then played again: the new game starts on an empty
// highway and keeps every life while nothing is pressed before its first notes arrive.
TEST_F(RhythmSession, PlayAgainStartsOnAnEmptyHighwayWithEveryLife) {
  Outcome r = PlayRhythm(
      "frames 600\n"
      "expect Rhythm/End active\n"
      "dump\n"
      "click Rhythm/End/Panel/PlayAgain\n"
      "frames 1\n"
      "dump\n"
      "frames 300\n"  // the count-in and two seconds: the new game's first note is still falling
      "dump\n"
      "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<std::string> dumps = Dumps(r.out);
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_FALSE(NoteLines(dumps[0]).empty());  // the lost game left notes on its lanes
  EXPECT_TRUE(NoteLines(dumps[1]).empty());
  EXPECT_FLOAT_EQ(LifeIn(dumps[2]), 1.0f);
  EXPECT_EQ(NoteLines(dumps[2]).size(), 3u) << dumps[2];  // the new game's own, one a second or so
}

// A game opens with "3", "2", "1" in the middle, a second of game time each, each with a tick;
// the first note comes after it.
TEST_F(RhythmSession, AGameCountsInThreeTwoOneWithATickBeforeItsFirstNote) {
  const std::string count = "Rhythm/Game/Mode2dGame/CountIn";
  Outcome r = PlayRhythm(
      "frames 30\n"
      "expect " +
      count +
      " active\n"
      "expect " +
      count +
      " text 3\n"
      "frames 60\n"  // 90
      "expect " +
      count +
      " text 2\n"
      "frames 60\n"  // 150
      "expect " +
      count +
      " text 1\n"
      "frames 25\n"  // 175
      "dump\n"
      "frames 10\n"  // 185
      "expect " +
      count +
      " inactive\n"
      "dump\n"
      "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<std::string> dumps = Dumps(r.out);
  ASSERT_EQ(dumps.size(), 2u);
  EXPECT_TRUE(NoteLines(dumps[0]).empty());
  EXPECT_EQ(NoteLines(dumps[1]).size(), 1u);
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(185)));
  for (int tick : {1, 61, 121}) {  // the tick of each number, from its frame on
    EXPECT_NEAR(Rms(s, FrameStart(tick + 2), FrameStart(tick + 2) + 1000), kClickLevel * kHeard, 0.005f) << tick;
    EXPECT_LT(Peak(s, FrameStart(tick + 10), FrameStart(tick + 58)), 1e-4f) << tick;
  }
  EXPECT_LT(Peak(s, FrameStart(170), FrameStart(185)), 1e-4f);  // no tick when the notes begin
}

// A backing track whose level tells how far it has played: 0.01 at its start, 0.01 more a second.
void WriteRampBacking(const std::filesystem::path& sounds) {
  std::vector<float> ramp(48000 * 20);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 0.01f + 0.01f * static_cast<float>(i) / 48000;
  for (const char* name : {"hero_backing_01.wav", "hero_backing_02.wav"}) apptest::WriteWav(sounds / name, ramp, 48000);
}

// Escape during a game opens the pause window: the notes stand still and the backing track holds
// where it is; Escape on the window resumes, the track going on from the same place.
TEST_F(RhythmSession, EscapePausesTheNotesAndTheBackingAndEscapeResumes) {
  WriteRampBacking(sounds);
  Outcome r = PlayRhythm(
      "frames 299\n"  // 300: five seconds in, notes falling
      "key escape\n"  // the pause
      "expect Rhythm/PauseWindow active\n"
      "expect Rhythm/Game/BtnPause inactive\n"
      "dump\n"        // 301
      "frames 120\n"  // 421
      "dump\n"
      "key escape\n"  // the window closes: the game goes on
      "expect Rhythm/PauseWindow inactive\n"
      "expect Rhythm/Game/BtnPause active\n"
      "frames 30\n"
      "dump\n"
      "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<std::string> dumps = Dumps(r.out);
  ASSERT_EQ(dumps.size(), 3u);
  ASSERT_FALSE(NoteLines(dumps[0]).empty());
  EXPECT_EQ(NoteLines(dumps[0]), NoteLines(dumps[1]));  // two seconds of pause: nothing moved
  EXPECT_NE(NoteLines(dumps[1]), NoteLines(dumps[2]));
  EXPECT_FLOAT_EQ(LifeIn(dumps[1]), 1.0f);
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(450)));
  const float before = Rms(s, FrameStart(290), FrameStart(299));
  EXPECT_GT(before, 0.05f * 0.45f * kHeard);                    // five seconds into the track
  EXPECT_LT(Peak(s, FrameStart(303), FrameStart(420)), 1e-4f);  // held while the window shows
  const float after = Rms(s, FrameStart(425), FrameStart(434));
  EXPECT_NEAR(after, before, before * 0.05f);  // going on from where it was held
}

// The pause button and the window's other ways out: its close button resumes; choose a set (the
// game is left: no music, and the next game starts afresh); go to the menu, where the clock runs.
TEST_F(RhythmSession, ThePauseWindowLeadsToTheSetsOrToTheMenu) {
  WriteRampBacking(sounds);
  Outcome r = PlayRhythm(
      "frames 298\n"
      "click Rhythm/Game/BtnPause\n"
      "expect Rhythm/PauseWindow active\n"
      "click Rhythm/PauseWindow/Panel/Close\n"  // the corner's close button resumes too
      "expect Rhythm/PauseWindow inactive\n"
      "frames 1\n"
      "click Rhythm/Game/BtnPause\n"
      "expect Rhythm/PauseWindow active\n"
      "click Rhythm/PauseWindow/Panel/Sets\n"
      "frames 1\n"  // 301
      "expect Rhythm/PauseWindow inactive\n"
      "expect Rhythm/Select active\n"
      "expect Rhythm/Game inactive\n"
      "frames 60\n"  // 361
      "click Rhythm/Select/Container0/Game\n"
      "frames 1\n"
      "expect Rhythm/Game/Mode2dGame/CountIn text 3\n"
      "dump\n"
      "frames 60\n"
      "click Rhythm/Game/BtnPause\n"
      "click Rhythm/PauseWindow/Panel/Menu\n"
      "frames 10\n"
      "expect Rhythm missing\n"
      "expect Menu exists\n"
      "click Menu/SelectContainer/Left\n"
      "click Menu/SelectContainer/Items/Rhythm/Play\n"
      "frames 100\n"
      "expect Rhythm/Game/Mode2dGame/CountIn text 2\n"  // the game clock runs
      "quit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<std::string> dumps = Dumps(r.out);
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_TRUE(NoteLines(dumps[0]).empty());
  EXPECT_FLOAT_EQ(LifeIn(dumps[0]), 1.0f);
  std::vector<float> s = Recorded();
  EXPECT_LT(Peak(s, FrameStart(305), FrameStart(360)), 1e-4f);  // the left game's music stopped
}

// A press in time for a lane's lower note, with a newer note above it on the same lane, scores
// that one and costs no life: the note above falls on untouched.
TEST_F(RhythmSession, APressJudgesOnlyTheLowerOfTwoNotesOnItsLane) {
  std::string pad;
  int middle = 0;
  for (seed = 1; seed <= 30 && pad.empty(); ++seed) {
    Outcome look = PlayRhythm("frames " + std::to_string(kLook) + "\ndump\nframes 1\ndump\nquit\n");
    const std::vector<std::string> looks = Dumps(look.out);
    ASSERT_EQ(looks.size(), 2u);
    auto atLook = Notes(looks[0]), atNext = Notes(looks[1]);
    for (auto& [p, ys] : atLook) {
      if (ys.size() != 2 || atNext[p].size() != 2) continue;
      const size_t lower = ys[0] < ys[1] ? 0 : 1;
      const float step = atNext[p][lower] - ys[lower];
      const int frame = kLook + static_cast<int>(std::lround((kZone - ys[lower]) / step));
      if (step < 0 && frame > kLook + 10 && ys[1 - lower] > kZone + 100) {
        pad = p;
        middle = frame;
      }
    }
  }
  --seed;
  ASSERT_FALSE(pad.empty()) << "no lane with two notes";
  Outcome r = PlayRhythm("frames " + std::to_string(middle - 1) + "\npress " + pad + "\nframes 1\nrelease " + pad +
                         "\nexpect Rhythm/Game/ScorePanel/Value text 1\ndump\nquit\n");
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  const std::vector<std::string> after = Dumps(r.out);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FLOAT_EQ(LifeIn(after[0]), 1.0f);
  EXPECT_EQ(Notes(after[0])[pad].size(), 1u);  // the note above, still unjudged
}

// The offset stored on the select screen counts in the game the screen opens on next time: a
// press 400 ms after the note passed the middle of the zone, with 400 ms stored, is a hit.
TEST_F(RhythmSession, TheStoredOffsetCountsInTheFirstGameOfTheNextVisit) {
  std::string store = "frames 600\nexpect Rhythm/End active\nclick Rhythm/End/Panel/Sets\n";
  for (int i = 0; i < 40; ++i) store += "click Rhythm/Select/Offset/More\n";
  Outcome stored = PlayRhythm(store + "expect Rhythm/Select/Offset/Value text \"Audio offset: 400 ms\"\nquit\n");
  ASSERT_EQ(stored.exitCode, 0) << Stderr();
  // When the first note is in the middle of the zone, from two looks at it.
  Outcome look = PlayRhythm("frames 200\ndump\nframes 1\ndump\nquit\n");
  const std::vector<std::string> looks = Dumps(look.out);
  ASSERT_EQ(looks.size(), 2u);
  auto first = Notes(looks[0]), next = Notes(looks[1]);
  ASSERT_EQ(first.size(), 1u);
  const std::string pad = first.begin()->first;
  const float y = first[pad][0], step = next[pad][0] - y;
  ASSERT_LT(step, 0);
  const int middle = 200 + static_cast<int>(std::lround((kZone - y) / step));
  ASSERT_GT(middle, 210);
  Outcome r = PlayRhythm("frames " + std::to_string(middle + 24 - 1) + "\npress " + pad + "\nframes 1\nrelease " + pad +
                         "\nexpect Rhythm/Game/ScorePanel/Value text 1\nquit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

// Escape closes the topmost thing, one a press: the end screen and a free mode go back to the
// sets, the tap-along panel closes, the second page goes back to the first, the first to the menu.
TEST_F(RhythmSession, EscapeClosesWhatIsOnTopOfTheRhythmScreenOneAPress) {
  Outcome r = PlayRhythm(
      "frames 600\n"
      "expect Rhythm/End active\n"
      "frames 1\nkey escape\n"
      "expect Rhythm/Select active\n"
      "expect Rhythm/End inactive\n"
      "click Rhythm/Select/Offset/Calibrate\n"
      "expect Rhythm/CalibratePanel active\n"
      "frames 1\nkey escape\n"
      "expect Rhythm/CalibratePanel inactive\n"
      "expect Rhythm/Select active\n"
      "click Rhythm/Select/Container0/Next\n"
      "click Rhythm/Select/Container1/Press\n"
      "frames 1\n"
      "expect Rhythm/Game active\n"
      "frames 1\nkey escape\n"
      "expect Rhythm/Game inactive\n"
      "expect Rhythm/Select/Container1 active\n"
      "frames 1\nkey escape\n"
      "expect Rhythm/Select/Container0 active\n"
      "expect Rhythm/Select/Container1 inactive\n"
      "frames 1\nkey escape\n"
      "frames 10\n"
      "expect Rhythm missing\n"
      "expect Menu exists\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

TEST_F(RhythmSession, TheMenuCardOpensTheGameAndBackLeadsPageByPageToTheMenu) {
  Outcome r = Play(
      "frames 3\n"
      "click Menu/SelectContainer/Left\n"
      "expect Menu/SelectContainer/Items/Rhythm active\n"
      "click Menu/SelectContainer/Items/Rhythm/Play\n"
      "frames 10\n"
      "expect Rhythm/Game active\n"
      "expect Rhythm/Game/Mode2dGame active\n"
      "frames 600\n"
      "click Rhythm/End/Panel/Sets\n"
      "click Rhythm/Select/Container0/Next\n"
      "click Rhythm/Select/Back\n"
      "expect Rhythm/Select/Container0 active\n"
      "expect Rhythm/Select/Container1 inactive\n"
      "click Rhythm/Select/Back\n"
      "frames 10\n"
      "expect Rhythm missing\n"
      "expect Menu exists\n"
      "quit\n");
  EXPECT_EQ(r.exitCode, 0) << Stderr();
}

}  // namespace

}  // namespace musictoy
