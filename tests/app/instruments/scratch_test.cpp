// The turntable disc under touches: rest, hold, drag, fingers that slide off it, and the timing of
// the scratch sounds.
#include "app/instruments/scratch.h"
#include "app/sound/pack_tempo.h"
#include "engine/input/camera.h"
#include "engine/input/physics.h"
#include "engine/ui/ui_input.h"
#include "instrument_fixture.h"

namespace musictoy {

namespace {

using apptest::Key;
using mt::TouchPhase;

constexpr float kSpeed = 90;

struct Turntable : apptest::InstrumentFixture {
  Scratch* scratch = nullptr;
  mt::GameObject* disc = nullptr;
  mt::Vec2 finger;

  Turntable() {
    folder.Add("fwd", 0.05f, 600);
    folder.Add("unused", 0.3f, 600);
    folder.Add("back", 0.01f, 600);
    mt::Resources::ClearCache();
    mt::UiInput::Install(engine);
    mt::AudioEngine::EnsureAttached();  // the output runs from the first frame, not the first sound
    engine.BeginBuild();
    mt::GameObject* root = mt::GameObject::Create("DJ");
    mt::GameObject* cam = mt::GameObject::Create("Camera", root);
    cam->tag = "MainCamera";
    cam->AddComponent<mt::Camera>()->FitCanvas(true);
    AddPlayer(root);
    root->AddComponent<GameDJ>()->scratchSounds = {Key("fwd"), Key("unused"), Key("back")};
    disc = mt::GameObject::Create("Disc", root);
    disc->tag = "Disc";
    disc->transform.SetPosition({640, 360, 0});
    disc->AddComponent<mt::SphereCollider>()->radius = 200;
    scratch = disc->AddComponent<Scratch>();
    scratch->speed = kSpeed;
    // Another collider beside the disc, nearer the camera.
    mt::GameObject* other = mt::GameObject::Create("Other", root);
    other->transform.SetPosition({1000, 360, -10});
    other->AddComponent<mt::BoxCollider>()->size = {300, 300, 10};
    engine.EndBuild();
    Frames(1);
  }

  void Touch(TouchPhase phase, mt::Vec2 at, int fingerId = 0) {
    mt::Input::FeedTouch(fingerId, phase, at);
    if (fingerId == 0) finger = at;
    Frames(1);
  }
  void Move(mt::Vec2 by) { Touch(TouchPhase::Moved, finger + by); }
  // Where the disc's local +x axis points now (its spin, as seen on the canvas).
  mt::Vec3 Marker() const { return disc->transform.Rotation() * mt::Vec3::Right(); }
  float Angle() const { return std::atan2(Marker().y, Marker().x) * mt::kRad2Deg; }
  // The scratch sound that began in the last frame: 'f', 'b' or ' '.
  static char SoundThisFrame() {
    const float v = apptest::HeadlessAudio::Left(mt::AudioEngine::SamplesRendered() - apptest::kFrameSamples + 100);
    if (std::abs(v - 0.05f) < 2e-3f) return 'f';
    if (std::abs(v - 0.01f) < 2e-3f) return 'b';
    EXPECT_LT(std::abs(v), 1e-4f) << "an unexpected mix";
    return ' ';
  }
};

TEST_F(Turntable, AtRestItTurnsClockwiseWithoutASound) {
  const float before = Angle();
  bool silent = true;
  for (int i = 0; i < 30; ++i) {
    Frames(1);
    silent = silent && SoundThisFrame() == ' ';
  }
  // 2 × speed × (−1) × 1 degrees a second: clockwise as seen.
  EXPECT_NEAR(Angle() - before, -2 * kSpeed * 0.5f, 0.05f);
  EXPECT_TRUE(silent);
  EXPECT_EQ(scratch->sign, 1);
  EXPECT_EQ(scratch->moveSpeed, 1.0f);
}

// In a window the idle spin is decoration: it turns in steps of the pace at the same speed, rests
// once nobody has touched the app for a while, and a drag still follows every frame.
TEST_F(Turntable, PacedTheIdleSpinStepsKeepsItsSpeedAndRestsWhileADragFollowsEveryFrame) {
  mt::Time::SetDecorativePace(20, 6);
  float last = Angle();
  const float start = last;
  int turns = 0;
  for (int i = 0; i < 30; ++i) {  // half a second: 10 steps of the pace (and the first frame's)
    Frames(1);
    turns += Angle() != last;
    last = Angle();
  }
  EXPECT_GE(turns, 10);
  EXPECT_LE(turns, 11);
  // Within one step of half a second's turn.
  EXPECT_NEAR(Angle() - start, -2 * kSpeed * 0.5f, 2 * kSpeed / 20 + 0.05f);

  Frames(60 * 6);
  EXPECT_TRUE(mt::Time::DecorativeResting());
  const float rested = Angle();
  Frames(30);
  EXPECT_NEAR(Angle(), rested, 1e-3f);

  Touch(TouchPhase::Began, {800, 400});
  for (int i = 0; i < 5; ++i) {
    const float before = Angle();
    Move({0, -10});
    EXPECT_GT(std::abs(Angle() - before), 1e-3f) << "drag frame " << i;
  }
  Touch(TouchPhase::Ended, finger);
  mt::Time::NoteActivity();
  Frames(30);
  EXPECT_GT(std::abs(Angle() - rested), 1.0f);
}

TEST_F(Turntable, AStillFingerHoldsTheDiscACancelKeepsItHeldAndLiftingRestoresTheSpin) {
  Touch(TouchPhase::Began, {700, 400});
  Frames(1);  // no move: the finger is stationary on the disc
  EXPECT_EQ(scratch->sign, 0);
  EXPECT_EQ(scratch->moveSpeed, 0.0f);
  const float held = Angle();
  Touch(TouchPhase::Canceled, finger);
  Frames(10);
  EXPECT_EQ(scratch->sign, 0);
  EXPECT_EQ(scratch->moveSpeed, 0.0f);
  EXPECT_NEAR(Angle(), held, 1e-3f);

  Touch(TouchPhase::Began, {700, 400});
  Frames(1);
  Touch(TouchPhase::Ended, finger);
  EXPECT_EQ(scratch->sign, 1);
  EXPECT_EQ(scratch->moveSpeed, 1.0f);
  EXPECT_FALSE(scratch->isMoving);
  const float a = Angle();
  Frames(1);
  EXPECT_NEAR(Angle() - a, -2 * kSpeed / 60, 1e-2f);
}

TEST_F(Turntable, ACancelledDragGoesOnTurningAtTheLastDragSpeed) {
  Touch(TouchPhase::Began, {800, 400});
  Move({0, -10});
  Move({0, -10});  // 600 px/s down on the right half: forward at 3× the resting speed
  EXPECT_TRUE(scratch->isMoving);
  EXPECT_EQ(scratch->sign, 1);
  EXPECT_NEAR(scratch->moveSpeed, 3.0f, 1e-3f);
  Touch(TouchPhase::Canceled, finger);
  Frames(1);
  const float a = Angle();
  Frames(1);
  EXPECT_TRUE(scratch->isMoving);
  EXPECT_NEAR(scratch->moveSpeed, 3.0f, 1e-3f);
  EXPECT_NEAR(Angle() - a, -2 * kSpeed * 3 / 60, 1e-2f);
}

TEST_F(Turntable, TwoFingersChangeNothing) {
  Touch(TouchPhase::Began, {800, 400});
  Move({0, -10});
  Move({0, -10});
  Touch(TouchPhase::Began, {300, 600}, 1);  // a second finger anywhere
  Move({0, 40});                            // the first drags the other way, four times as fast
  Frames(3);                                // and then rests
  EXPECT_TRUE(scratch->isMoving);
  EXPECT_EQ(scratch->sign, 1);
  EXPECT_NEAR(scratch->moveSpeed, 3.0f, 1e-3f);
}

TEST_F(Turntable, AFingerThatSlidesOntoAnotherColliderLosesTheDiscButKeepsItsLastSpeed) {
  Touch(TouchPhase::Began, {800, 400});
  Move({0, -10});
  Move({0, -10});
  Touch(TouchPhase::Moved, {1000, 380});  // onto the other collider
  EXPECT_NEAR(scratch->moveSpeed, 3.0f, 1e-3f);
  Move({0, 30});
  Move({0, 30});
  EXPECT_TRUE(scratch->isMoving);
  EXPECT_EQ(scratch->sign, 1);
  EXPECT_NEAR(scratch->moveSpeed, 3.0f, 1e-3f);
  Frames(1);  // resting on the other collider: the disc goes back to its own spin
  EXPECT_FALSE(scratch->isMoving);
  EXPECT_EQ(scratch->sign, 1);
  EXPECT_EQ(scratch->moveSpeed, 1.0f);
}

TEST_F(Turntable, AFingerOverEmptySpaceKeepsTheDiscButOneThatNeverTouchedItChangesNothing) {
  Touch(TouchPhase::Began, {800, 400});
  Move({0, -10});
  Touch(TouchPhase::Moved, {800, 100});  // off the disc, over nothing: still scratching
  Move({0, -20});
  EXPECT_NEAR(scratch->moveSpeed, 6.0f, 1e-3f);
  Touch(TouchPhase::Ended, finger);

  Touch(TouchPhase::Began, {100, 650});
  Move({0, -30});
  Move({0, -30});
  EXPECT_FALSE(scratch->isMoving);
  EXPECT_EQ(scratch->moveSpeed, 1.0f);
  EXPECT_EQ(scratch->sign, 1);
}

TEST_F(Turntable, TheFirstDragAfterOpeningIsBackwardAndSoundsAtOnce) {
  Touch(TouchPhase::Began, {800, 400});
  Move({0, -10});  // down on the right half, which is forward, but the stored touch is all zero
  EXPECT_EQ(scratch->sign, -1);
  EXPECT_EQ(SoundThisFrame(), 'b');
  Move({0, -10});
  EXPECT_EQ(scratch->sign, 1);  // from the first event's touch on
}

TEST_F(Turntable, TheMiddleColumnUsesTheLeftHalfRule) {
  // The second event's direction comes from the first one's touch: moving up at x.
  struct Case {
    float x;
    int sign;
  };
  for (Case c : {Case{640, 1}, Case{641, -1}, Case{500, 1}, Case{780, -1}}) {
    SCOPED_TRACE(c.x);
    Touch(TouchPhase::Began, {c.x, 300});
    Move({0, 10});
    Move({0, 10});
    EXPECT_EQ(scratch->sign, c.sign);
    Touch(TouchPhase::Ended, finger);
  }
}

TEST_F(Turntable, AReversalSoundsAtOnceThenPausesBeforeRepeating) {
  Touch(TouchPhase::Began, {750, 450});
  std::vector<std::pair<int, char>> sounds;  // (frame of the drag, sound)
  for (int i = 0; i < 260; ++i) {
    Move({0, i < 140 ? -5.0f : 5.0f});  // down (forward) on the right half, then up (backward)
    if (char s = SoundThisFrame(); s != ' ') sounds.push_back({i, s});
  }
  // The first event is backward (the stored touch is empty), then forward: it sounds at once,
  // pauses 1 s after its first step, and repeats every 0.3 s. Reversed, the backward sound comes as
  // soon as the delay allows, pauses 0.3 s and repeats every 0.3 s.
  const std::vector<std::pair<char, int>> expected = {{'b', 0},  {'f', 18}, {'f', 78}, {'f', 18}, {'f', 18},
                                                      {'b', 18}, {'b', 36}, {'b', 18}, {'b', 18}};
  ASSERT_GE(sounds.size(), expected.size());
  EXPECT_EQ(sounds[0].first, 0);
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sounds[k].second, expected[k].first);
    if (k == 0) continue;
    const int gap = sounds[k].first - sounds[k - 1].first;
    EXPECT_GE(gap, expected[k].second);
    EXPECT_LE(gap, expected[k].second + 1);  // a float count-down may need one frame more
  }
}

// Vinyl: the record carries the playing song. Its rate follows the disc and no scratch sound plays.
struct Vinyl : Turntable {
  mt::AudioSource* song = nullptr;
  Vinyl() {
    player->transport.emplace(pack::kDj);
    player->PlayLoopSound(Key("s0"), 0, "");
    song = player->loopSoundSource.Get();
    Frames(1);
  }
};

TEST_F(Vinyl, OffByDefaultTheDragScratchesWithSoundsAndTheSongKeepsItsSpeed) {
  EXPECT_FALSE(scratch->vinyl);
  Touch(TouchPhase::Began, {800, 400});
  Move({0, -10});
  EXPECT_EQ(song->rate, 1.0f);
  EXPECT_NEAR(LastFrameLevel(), 0.10f + 0.01f, 1e-3f);  // the song and the backward scratch
}

TEST_F(Vinyl, TheSongTurnsWithTheDiscForwardsBackwardsHeldAndBackToNormal) {
  scratch->SetVinyl(true);
  EXPECT_EQ(song->rate, 1.0f);  // at rest the song plays at its own speed
  Touch(TouchPhase::Began, {800, 400});
  Move({0, -10});  // the first event of a screen is backward: 600 px/s is three times normal speed
  EXPECT_NEAR(song->rate, -3.0f, 1e-3f);
  Move({0, -10});  // down on the right half: forwards
  EXPECT_NEAR(song->rate, 3.0f, 1e-3f);
  Move({0, -100});  // faster than the song may go
  EXPECT_EQ(song->rate, Scratch::kMaxVinylRate);
  Frames(1);  // a resting finger holds the record, and the song with it
  EXPECT_EQ(song->rate, 0.0f);
  Touch(TouchPhase::Ended, finger);
  EXPECT_EQ(song->rate, 1.0f);
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.10f, 1e-3f);  // never a scratch sound

  Touch(TouchPhase::Began, {800, 400});
  Move({0, 10});  // up on the right half: backwards
  Move({0, 10});
  EXPECT_NEAR(song->rate, -3.0f, 1e-3f);
  scratch->SetVinyl(false);  // switched off mid-drag: the song plays on normally
  EXPECT_EQ(song->rate, 1.0f);
  Move({0, 10});
  EXPECT_EQ(song->rate, 1.0f);
}

TEST_F(Vinyl, ALoopThatJoinsAfterAScratchKeepsToWhereTheSongNowIs) {
  scratch->SetVinyl(true);
  Frames(20);
  Touch(TouchPhase::Began, {800, 400});
  for (int i = 0; i < 12; ++i) Move({0, 7});  // backwards for a while, at 2.1 times normal speed
  Touch(TouchPhase::Ended, finger);
  Frames(5);
  mt::AudioSource* beat = player->PlayLoopSound(Key("l0"), 0, "beat");
  ASSERT_NE(beat, nullptr);
  Frames(1);
  EXPECT_EQ(beat->TimeSamples(), song->TimeSamples() % 4800);
  Frames(30);
  EXPECT_EQ(beat->TimeSamples(), song->TimeSamples() % 4800);
}

}  // namespace

}  // namespace musictoy
