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
  // Plans a game for one seed from two looks at it left alone (the same seed draws the same
  // lanes): the frame on which each early note reaches the middle of the hit zone, kept when the
  // note is then alone on its pad (a press judges every note on its pad), and a lane whose notes
  // are all far above the zone a little later. False when the seed gives too little to play.
  bool PlanGame(std::vector<Planned>& hits, std::string& earlyPad, int& early) {
    Outcome look = PlayRhythm("frames 150\ndump\nframes 1\ndump\nquit\n");
    EXPECT_EQ(look.exitCode, 0) << Stderr();
    const size_t split = look.out.find("AdsView active", 1);
    if (look.exitCode != 0 || split == std::string::npos) return false;
    auto at150 = Notes(look.out.substr(0, split)), at151 = Notes(look.out.substr(split));
    std::vector<Planned> candidates;
    for (auto& [pad, ys] : at150)
      for (size_t i = 0; i < ys.size() && i < at151[pad].size(); ++i) {
        const float step = at151[pad][i] - ys[i];  // per frame, downwards
        if (step >= 0) return false;
        const int frame = 150 + static_cast<int>(std::lround((kZone - ys[i]) / step));
        if (frame > 160) candidates.push_back({pad, frame});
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
    std::vector<std::string> dumps;
    for (size_t from = 0; from < second.out.size();) {
      size_t next = second.out.find("AdsView active", from + 1);
      dumps.push_back(second.out.substr(from, next == std::string::npos ? std::string::npos : next - from));
      from = next == std::string::npos ? second.out.size() : next;
    }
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
  EXPECT_LT(Peak(s, 0, FrameStart(hits[0].frame)), 1e-4f);  // nothing sounds before the first hit
  for (const Planned& h : hits)
    EXPECT_NEAR(Rms(s, FrameStart(h.frame), FrameStart(h.frame) + 4000), kNoteLevel * kHeard, 0.01f)
        << h.pad << " " << h.frame;
  EXPECT_LT(Peak(s, FrameStart(early) - 1000, FrameStart(early + 10)), 1e-4f);  // a miss is silent
}

TEST_F(RhythmSession, BlowModeHeldPadSoundsOnlyWhileTheMicrophoneHearsABlow) {
  // 44.1 kHz: silence, a blow from 12 to 13.5 s, silence, a second blow from 15 to 16 s, silence.
  const int rate = 44100;
  std::vector<float> mic(static_cast<size_t>(rate * 20), 0.0f);
  for (int i = 12 * rate; i < 27 * rate / 2; ++i) mic[i] = (i / 50) % 2 ? 0.5f : -0.5f;
  for (int i = 15 * rate; i < 16 * rate; ++i) mic[i] = (i / 50) % 2 ? 0.5f : -0.5f;
  apptest::WriteWav(dir / "mic.wav", mic, rate);
  const std::string pad = "Rhythm/Game/Mode2d/Ocean/Slot0/Pad";
  Outcome r = PlayRhythm(LoseTheFirstGameAndOpen("Blow") +  // frame 601
                             "frames 1\n"
                             "expect Rhythm/Game/MicMeter active\n"
                             "press " +
                             pad +
                             "\n"           // frame 602: held from here on
                             "frames 58\n"  // 660: 11 s, before the blow
                             "expect Rhythm/Game/MicMeter/Caption text \"Blow into the microphone to play the pads\"\n"
                             "frames 90\n"  // 750: 12.5 s, blowing
                             "expect Rhythm/Game/MicMeter/Caption text \"Blowing: the pads play\"\n"
                             "frames 300\n"  // 1050: 17.5 s
                             "release " +
                             pad +
                             "\n"
                             "frames 30\n"
                             "quit\n",
                         "--mic " + (dir / "mic.wav").string());
  ASSERT_EQ(r.exitCode, 0) << Stderr();
  std::vector<float> s = Recorded();
  ASSERT_GE(s.size(), static_cast<size_t>(FrameStart(1060)));
  const int64_t second = 48000;
  EXPECT_LT(Peak(s, FrameStart(602), 12 * second - 2400), 1e-4f);                           // held, no blow: silent
  EXPECT_NEAR(Rms(s, 12 * second + 2400, 12 * second + 5400), kNoteLevel * kHeard, 0.01f);  // the blow begins
  EXPECT_LT(Peak(s, 27 * second / 2 + 9600, 15 * second - 2400), 1e-4f);                    // between the blows
  EXPECT_NEAR(Rms(s, 15 * second + 2400, 15 * second + 5400), kNoteLevel * kHeard, 0.01f);  // the next blow: again
  EXPECT_LT(Peak(s, 15 * second + 9600, FrameStart(1080)), 1e-4f);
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
  Outcome again = PlayRhythm("frames 600\nclick Rhythm/End/Panel/Sets\nframes 1\ndump\nquit\n");
  ASSERT_EQ(again.exitCode, 0) << Stderr();
  ASSERT_TRUE(std::regex_search(again.out, m, value));
  EXPECT_EQ(std::stoi(m[1]), measured + 10);
}

TEST_F(RhythmSession, TheMenuCardOpensTheGameAndBackLeadsPageByPageToTheMenu) {
  Outcome r = Play(
      "frames 3\n"
      "click Menu/SelectContainer/Left\n"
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
