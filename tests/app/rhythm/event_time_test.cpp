// Presses are judged at the moment the user pressed, whatever the frame rate, shifted by the
// audio offset; and the tap-along's estimate of that offset.
#include <cmath>
#include <ostream>

#include "app/scenes/screen_behaviours.h"
#include "rhythm_fixture.h"

namespace musictoy {

namespace apptest {
namespace {

constexpr float kFall = 3.9f;  // seconds; its frame grid does not land on the window's edges
constexpr float kSpeed = (RhythmFixture::kFrom - RhythmFixture::kTo) / kFall;

struct Verdict {
  bool hit = false;
  float frameX = 0;  // where the note stood when the frame that handled the press began
};

class EventTime : public RhythmFixture {
 protected:
  // Opens the game with one lane and one note, and presses the lane with an event at the moment
  // the note stands at `x` (shifted by `heardLate` seconds), delivered by the next frame.
  Verdict PressWhenNoteAt(double fps, float x, double heardLate = 0, bool byKey = false) {
    frame = 1.0 / fps;
    Build(1);
    if (byKey) {
      engine.BeginBuild();
      auto* keys = Obj("Keys", nullptr)->AddComponent<PadKeyboard>();
      keys->keys = {"a"};
      keys->pads.emplace_back(lanes[0]->GetGameObject());
      engine.EndBuild();
    }
    hero->startSpeed = hero->maxSpeed = kFall;
    hero->OpenGame(0, 4);
    Frames(1);  // the note spawns
    NoSpawning();
    Frames(1);  // its fall begins
    std::vector<Point*> notes = Notes(lanes[0]);
    EXPECT_EQ(notes.size(), 1u);
    if (notes.size() != 1) return {};
    Point* note = notes[0];
    // The fall is a straight line: x(t) = from - speed × (t − t0).
    const double t0 = mt::Time::TimeSinceStart() - (kFrom - note->GetTransform().localPosition.x) / kSpeed;
    const double press = t0 + (kFrom - x) / kSpeed + heardLate;
    while (mt::Time::RealtimeSinceStartup() + frame < press) engine.Step(frame);
    Verdict v;
    v.frameX = note->GetTransform().localPosition.x;
    const mt::Ref<Point> judgedNote(note);  // a hit note is gone after the frame
    if (byKey)
      mt::Input::FeedKey("a", true, press);
    else
      mt::Input::FeedTouch(0, mt::TouchPhase::Began, {240, 200}, press);
    engine.Step(frame);
    EXPECT_GE(mt::Time::RealtimeSinceStartup(), press);
    EXPECT_TRUE(!judgedNote || judgedNote->judged());
    v.hit = hero->scoreGame == 1;
    EXPECT_EQ(hero->curHP, v.hit ? 3 : 2);
    return v;
  }
};

struct Case {
  double fps;
  float x;
  bool hit;
};
std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.fps << " fps, note at " << c.x; }

class EventTimeCases : public EventTime, public ::testing::WithParamInterface<Case> {};

TEST_P(EventTimeCases, TheVerdictFollowsThePressNotTheFrame) {
  const Case c = GetParam();
  const Verdict v = PressWhenNoteAt(c.fps, c.x);
  EXPECT_EQ(v.hit, c.hit);
  // The frame that handled it began up to one frame's fall earlier.
  EXPECT_GE(v.frameX, c.x - 1e-3f);
  EXPECT_LE(v.frameX, c.x + kSpeed / c.fps + 1e-3f);
}

// Just inside the window's top and bottom, and just outside on each side, at 30, 60 and 144 fps.
INSTANTIATE_TEST_SUITE_P(Rates, EventTimeCases,
                         ::testing::Values(Case{30, -20.5f, true}, Case{144, -20.5f, true}, Case{60, -20.5f, true},
                                           Case{30, -19.5f, false}, Case{144, -19.5f, false}, Case{30, -59.5f, true},
                                           Case{144, -59.5f, true}));

TEST_F(EventTime, AKeyOfTheKeyboardIsJudgedAtItsOwnTime) { EXPECT_TRUE(PressWhenNoteAt(30, -20.5f, 0, true).hit); }

TEST_F(EventTime, AKeyJustBeforeTheWindowIsEarlyAtAnyRate) { EXPECT_FALSE(PressWhenNoteAt(144, -19.5f, 0, true).hit); }

TEST_F(EventTime, AtThirtyFramesASecondTheFrameAloneWouldHaveCalledThisHitEarly) {
  const Verdict v = PressWhenNoteAt(30, -20.5f);
  EXPECT_TRUE(v.hit);
  EXPECT_GT(v.frameX, static_cast<float>(kMax));  // judged by the frame's position: an early miss
}

TEST_F(EventTime, TheAudioOffsetJudgesAPressAsMuchEarlier) {
  AudioOffset::Store(100);
  // The note stands 5 units below the window when the key goes down, but the player pressed to a
  // sound heard 100 ms late, when it stood inside.
  const Verdict v = PressWhenNoteAt(60, -56.0f, 0.1);
  EXPECT_TRUE(v.hit);
  EXPECT_EQ(mt::PlayerPrefs::GetInt(AudioOffset::kKey), 100);
}

TEST_F(EventTime, WithAnOffsetANoteCountsAsPassedOnlyOnceThePlayerHasHeardItPass) {
  AudioOffset::Store(200);
  Build(1);
  hero->startSpeed = hero->maxSpeed = 4;  // 50 units a second: 200 ms is 10 units
  hero->OpenGame(0, 4);
  Frames(1);
  NoSpawning();
  std::vector<Point*> notes = Notes(lanes[0]);
  ASSERT_EQ(notes.size(), 1u);
  Point* note = notes[0];
  while (note->GetTransform().localPosition.x >= kMin - 9) {
    EXPECT_FALSE(note->judged()) << note->GetTransform().localPosition.x;
    Frames(1);
  }
  EXPECT_EQ(hero->curHP, 3);
  while (note->GetTransform().localPosition.x >= kMin - 10.5f) Frames(1);
  EXPECT_TRUE(note->judged());
  EXPECT_EQ(hero->curHP, 2);
}

TEST_F(EventTime, WithoutTheOffsetThatPressIsLate) {
  const Verdict v = PressWhenNoteAt(60, -56.0f, 0.1);
  EXPECT_FALSE(v.hit);
}

TEST(AudioOffsetEstimate, MedianDelayOfTapsNearTheirBeats) {
  std::vector<double> beats, taps;
  for (int i = 0; i < 8; ++i) beats.push_back(1.0 + 0.6 * i);
  const double delays[] = {0.07, 0.09, 0.08, 0.085, 0.075, 0.08};
  for (int i = 0; i < 6; ++i) taps.push_back(beats[i + 1] + delays[i]);
  taps.push_back(beats[7] + 0.4);  // nearer the next (missing) beat than its own: dropped
  int ms = 0;
  ASSERT_TRUE(AudioOffset::Estimate(beats, taps, 0.6, 4, ms));
  EXPECT_EQ(ms, 80);
  EXPECT_FALSE(AudioOffset::Estimate(beats, {beats[0] + 0.05, beats[1] + 0.05}, 0.6, 4, ms));
  EXPECT_FALSE(AudioOffset::Estimate(beats, {}, 0.6, 0, ms));
}

TEST(AudioOffsetStore, ClampsAndPersists) {
  EXPECT_EQ(AudioOffset::Store(900), AudioOffset::kMaxMs);
  EXPECT_EQ(mt::PlayerPrefs::GetInt(AudioOffset::kKey), AudioOffset::kMaxMs);
  mt::PlayerPrefs::SetInt(AudioOffset::kKey, -5000);
  EXPECT_EQ(AudioOffset::Load(), AudioOffset::kMinMs);
  AudioOffset::Store(0);
}

}  // namespace
}  // namespace apptest

}  // namespace musictoy
