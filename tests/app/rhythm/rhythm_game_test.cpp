// The rhythm game's controller, notes, pads and carousel on a small headless screen.
#include <cmath>
#include <ostream>

#include "rhythm_fixture.h"

namespace musictoy {

namespace apptest {
namespace {

using Rhythm = RhythmFixture;

// OpenGame is called before any frame has run, so lives, panel and music must be set by the call
// itself, while the first note waits for the first frame.
TEST_F(Rhythm, GameModeOnAFreshScreenSpawnsOnTheFirstFrameAndRestartsTheTimer) {
  Build();
  hero->OpenGame(0, 4);
  EXPECT_EQ(hero->curHP, 3);
  EXPECT_TRUE(scorePanel->ActiveSelf());
  EXPECT_FALSE(hero->btnMenu->ActiveSelf());
  EXPECT_TRUE(music->IsPlaying());
  Frames(1);
  int notes = 0;
  for (SoundButton* lane : lanes) notes += static_cast<int>(Notes(lane).size());
  EXPECT_EQ(notes, 1);
  // The frame that spawns a note sets the timer without also taking its own time off: 1 - 0.4 / 4
  // is exactly 0.9, not 0.9 less a sixtieth.
  EXPECT_NEAR(hero->curTimeSpawn, 1 - 0.4f / 4, 1e-5f);  // 0.9 s at a fall time of 4 s
}

// The bar shows lives left over lives at the start, so with three lives the fills run 2/3, 1/3, 0.
// The mistake that brings it to 0 ends the game within the same call, with no frame in between.
TEST_F(Rhythm, ThreeMistakesEmptyTheBarAndShowTheEndWithTheScore) {
  Build(3, true);
  Frames(1);  // the carousel opens item 0 in the game mode
  ASSERT_EQ(hero->mode, Mode::mode_2d_game);
  hero->AddScore(7);
  const float expected[] = {2 / 3.0f, 1 / 3.0f, 0};
  for (float fill : expected) {
    // Checked before each mistake, so the game is shown to be still running with one life left.
    EXPECT_TRUE(hero->gameStarted);
    hero->Mistake();
    EXPECT_NEAR(hero->HPBar->fillAmount, fill, 1e-6f);
  }
  EXPECT_FALSE(hero->gameStarted);
  EXPECT_TRUE(endContainer->ActiveSelf());
  EXPECT_FALSE(gameContainer->ActiveSelf());
  EXPECT_FALSE(selectContainer->ActiveSelf());
  EXPECT_EQ(hero->scoreEndGameUI->text, "Score: 7");
  EXPECT_FALSE(music->IsPlaying());
  // Nothing spawns and the lights stay once the game has ended.
  std::vector<bool> lit;
  for (auto& l : hero->lights) lit.push_back(l->ActiveSelf());
  int notes = 0;
  for (SoundButton* lane : lanes) notes += static_cast<int>(Notes(lane).size());
  Frames(400);
  int after = 0;
  for (SoundButton* lane : lanes) after += static_cast<int>(Notes(lane).size());
  // At most rather than equal: a note left on a lane may still be removed during these 400 frames,
  // but a higher count would mean a spawn after the end.
  EXPECT_LE(after, notes);
  for (size_t i = 0; i < lit.size(); ++i) EXPECT_EQ(hero->lights[i]->ActiveSelf(), lit[i]);
}

// Each game counts its own score and starts on an empty highway; the containers earlier openings
// showed stay shown.
TEST_F(Rhythm, ASecondGameStartsFromZeroOnAnEmptyHighwayAndKeepsEarlierContainers) {
  Build();
  hero->OpenGame(0, 4);
  hero->AddScore(3);
  Frames(1);
  // A second note beside the one the first frame spawned, so the new game has more than its
  // predecessor's own spawn to clear.
  PlaceNote(lanes[1], 50);
  hero->OpenGame(0, 2);
  hero->AddScore(5);  // no score outside the game mode
  // Still the 3 of the first game: opening the press mode leaves the score alone, and the 5 is
  // dropped. The score goes back to 0 when the game mode is opened again.
  EXPECT_EQ(hero->scoreGame, 3);
  EXPECT_TRUE(mode2d->ActiveSelf());
  EXPECT_TRUE(mode2dGame->ActiveSelf());
  hero->OpenGame(0, 4);
  EXPECT_EQ(hero->scoreGame, 0);
  EXPECT_EQ(hero->scoreGameUI->text, "0");
  hero->AddScore(2);
  EXPECT_EQ(hero->scoreGame, 2);
  EXPECT_EQ(hero->scoreGameUI->text, "2");
  EXPECT_TRUE(mode2d->ActiveSelf());
  EXPECT_TRUE(hero->gameItems[0]->ActiveSelf());
  // Otherwise the new game would spawn its own first note in the next frame, and the lanes could
  // not be seen to be empty.
  NoSpawning();
  Frames(1);
  for (SoundButton* lane : lanes) EXPECT_TRUE(Notes(lane).empty()) << lane->GetGameObject()->Path();
}

// A mode number that is not known changes nothing about the mode: 9 after 2 stays in the press
// mode, with its two flat pads collected and the game started.
TEST_F(Rhythm, AnUnknownModeLogsErrorAndOpensTheCurrentItem) {
  Build();
  hero->OpenGame(0, 2);
  hero->OpenGame(0, 9);
  EXPECT_TRUE(log.Contains(mt::LogLevel::Error, "error"));
  EXPECT_EQ(hero->mode, Mode::mode_2d_press);
  EXPECT_TRUE(hero->gameStarted);
  EXPECT_EQ(hero->soundButtonsAll.size(), 2u);
}

TEST_F(Rhythm, FallTimeShrinksFromFourToOneSecondOverAMinuteWithoutAClamp) {
  Build();
  // Nobody plays here, so each note that passes costs a life; the large number keeps the game
  // going for the whole minute.
  hero->maxHP = 100000;
  hero->maxSpeed = 1.003f;  // not a multiple of the frame's step, so the last step overshoots
  hero->OpenGame(0, 4);
  Frames(60 * 30);
  // The fall time drops by 0.05 s each second, so 30 s take it from 4 to 2.5.
  EXPECT_NEAR(hero->curSpeed, 2.5f, 0.01f);
  Frames(60 * 31);
  const float step = 0.05f / 60;
  // The step is taken whenever the fall time is still above maxSpeed, and the result is not
  // clamped. 3597 steps of 0.05 / 60 give about 1.0025, the first value below 1.003, and there it
  // stays. The lower bound is one step under maxSpeed, with a little room for float rounding.
  EXPECT_LT(hero->curSpeed, 1.003f);
  EXPECT_GT(hero->curSpeed, 1.003f - step - 1e-4f);
  const float settled = hero->curSpeed;
  Frames(60);
  EXPECT_EQ(hero->curSpeed, settled);
  // Each note keeps the fall time it had on its first frame; new ones fall in about a second.
  hero->curTimeSpawn = 0;
  // The first frame spawns and restarts the timer, the second takes one frame off it; the timer
  // check below adds that frame back.
  Frames(2);
  // Whichever note the loop visits last will do: the fall time settled about two seconds ago,
  // longer than a note now takes to fall, so the notes left share it.
  float newest = 0;
  for (SoundButton* lane : lanes)
    for (Point* p : Notes(lane)) newest = p->GetComponent<mt::TweenPosition>()->duration;
  EXPECT_NEAR(newest, settled, 1e-6f);
  EXPECT_NEAR(hero->curTimeSpawn + 1 * frame, 1 - 0.4f / settled, 1e-3f);  // about 0.6 s
}

// A lane counts as busy by its children, whatever they are: three plain objects block it, and with
// one of them gone it takes a note again. With no lane to choose, the spawn is counted as skipped
// and the timer restarts as usual, so the next try comes 0.9 s later rather than in the next
// frame.
TEST_F(Rhythm, WithEveryLaneBusyTheNoteIsSkippedAndTheFrameEnds) {
  Build(3);
  for (SoundButton* lane : lanes)
    for (int i = 0; i < 3; ++i) mt::GameObject::Create("Busy", lane->GetGameObject());
  hero->OpenGame(0, 4);
  Frames(1);
  EXPECT_EQ(hero->skippedSpawns(), 1);
  for (SoundButton* lane : lanes) EXPECT_TRUE(Notes(lane).empty());
  EXPECT_NEAR(hero->curTimeSpawn, 0.9f, 1e-5f);
  // One lane freed: the next note goes there.
  mt::GameObject::Destroy(lanes[1]->GetGameObject()->Child(0));
  // Lets the destroyed child leave the lane before the timer is forced to zero, so the spawn sees
  // two children there.
  Frames(1);
  hero->curTimeSpawn = 0;
  Frames(1);
  EXPECT_EQ(Notes(lanes[1]).size(), 1u);
  EXPECT_TRUE(Notes(lanes[0]).empty());
  EXPECT_TRUE(Notes(lanes[2]).empty());
}

// One note position, as a local x on the pad, and whether a press there is a hit. Notes fall
// towards lower x.
struct BoundCase {
  float x;
  bool hit;
};
// GoogleTest prints the parameter through this, so a failing case names its position.
std::ostream& operator<<(std::ostream& o, const BoundCase& c) {
  return o << "note at " << c.x << (c.hit ? ": hit" : ": miss");
}

class RhythmBounds : public RhythmFixture, public ::testing::WithParamInterface<BoundCase> {};

// A hit scores one, removes the note, shows the good popup at the pad's origin and sounds the pad.
// A press too early costs one life, leaves the note on the lane with the "lost" sprite, shows the
// miss popup and stays silent.
TEST_P(RhythmBounds, APressJudgesTheNoteByItsPlaceInTheWindow) {
  Build(1);
  hero->OpenGame(0, 4);
  NoSpawning();
  Frames(1);
  Point* note = PlaceNote(lanes[0], GetParam().x);
  Frames(1);
  ASSERT_TRUE(mt::UiInput::Press(lanes[0]->GetGameObject()));
  Frames(1);
  if (GetParam().hit) {
    EXPECT_EQ(hero->scoreGame, 1);
    EXPECT_EQ(hero->curHP, 3);
    EXPECT_TRUE(Notes(lanes[0]).empty());  // removed at once
    EXPECT_EQ(Popups(lanes[0], true), 1);
    auto popups = lanes[0]->GetGameObject()->GetComponentsInChildren<GoodAndMiss>();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]->GetTransform().localPosition, mt::Vec3::Zero());
    EXPECT_NEAR(PadLevel(), 0.01f, 1e-4f);  // the pad sounds for the hit
  } else {
    EXPECT_EQ(hero->scoreGame, 0);
    EXPECT_EQ(hero->curHP, 2);
    EXPECT_EQ(note->GetComponent<mt::Sprite>()->spriteName, "lost");
    EXPECT_EQ(Popups(lanes[0], false), 1);
    EXPECT_LT(PadLevel(), 1e-4f);
  }
}

// The window runs from -60 to -20 with both ends included, and -19.5 is just outside. There is no
// case below -60, because a note there is missed by itself before a press can judge it; the
// passive miss test covers that with -61.
INSTANTIATE_TEST_SUITE_P(Window, RhythmBounds,
                         ::testing::Values(BoundCase{-60, true}, BoundCase{-20, true}, BoundCase{-40, true},
                                           BoundCase{-19.5f, false}, BoundCase{30, false}));

TEST_F(Rhythm, AnEarlyPressCostsOneLifeOnceAndTheNoteCostsNothingMore) {
  Build(1);
  hero->OpenGame(0, 4);
  NoSpawning();
  Frames(1);
  Point* note = PlaceNote(lanes[0], 50);
  Frames(1);
  mt::UiInput::Press(lanes[0]->GetGameObject());
  mt::UiInput::Release(lanes[0]->GetGameObject());
  // No frame has run since the press, so the judging happens in the press itself and not in a
  // later update.
  EXPECT_EQ(hero->curHP, 2);
  // Leaving the window would cost a life for a note not yet judged. This one was judged by the
  // early press, so neither passing nor the second press charges for it again.
  note->GetTransform().localPosition.x = -80;  // it passes the window
  Frames(3);
  mt::UiInput::Press(lanes[0]->GetGameObject());
  Frames(2);
  EXPECT_EQ(hero->curHP, 2);
  EXPECT_EQ(Popups(lanes[0], false), 1);  // only the first press showed one
}

// One unit below the window is enough. The three frames show that the judged flag stops the life
// from being taken again in each of them, and unlike a wrong press, a passed note shows no popup.
TEST_F(Rhythm, APassiveMissCostsOneLifeAndShowsNoPopup) {
  Build(1);
  hero->OpenGame(0, 4);
  NoSpawning();
  Frames(1);
  Point* note = PlaceNote(lanes[0], -61);
  Frames(3);
  EXPECT_EQ(hero->curHP, 2);
  EXPECT_TRUE(note->judged());
  EXPECT_EQ(note->GetComponent<mt::Sprite>()->spriteName, "lost");
  EXPECT_TRUE(lanes[0]->GetGameObject()->GetComponentsInChildren<GoodAndMiss>().empty());
}

TEST_F(Rhythm, AFallingNoteIsMissedOnceWhenItLeavesTheWindowAndRemovedWhenItsTweenEnds) {
  Build(1);
  // Set before OpenGame, which fills curHP from it.
  hero->maxHP = 10;
  hero->OpenGame(0, 4);
  NoSpawning();
  hero->curTimeSpawn = 0;  // one note now
  Frames(1);
  ASSERT_EQ(Notes(lanes[0]).size(), 1u);
  hero->curTimeSpawn = 1e6f;
  // Five seconds, longer than the fall of four, so the tween has ended and taken the note with it.
  Frames(60 * 5);
  EXPECT_EQ(hero->curHP, 9);
  EXPECT_TRUE(Notes(lanes[0]).empty());
}

TEST_F(Rhythm, PressModePadSoundsOncePerPress) {
  Build();
  hero->OpenGame(0, 2);
  Frames(1);
  mt::UiInput::Press(flat[0]->GetGameObject());
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.01f, 1e-3f);
  Frames(10);  // held: the tenth-second clip has ended and is not started again
  EXPECT_LT(LastFrameLevel(), 1e-6f);
  mt::UiInput::Release(flat[0]->GetGameObject());
  // The release has to reach the pad before the next press, or that press would count as the same
  // hold and make no sound.
  Frames(2);
  mt::UiInput::Press(flat[0]->GetGameObject());
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.01f, 1e-3f);
  EXPECT_EQ(hero->scoreGame, 0);  // the held-pad clock scores nothing outside the game
}

// The pad has to remember a press that is already over when the frame comes, otherwise a quick tap
// would be lost.
TEST_F(Rhythm, ATapReleasedBeforeTheFrameStillSoundsOnce) {
  Build(1);
  hero->OpenGame(0, 2);
  Frames(1);
  mt::UiInput::Click(flat[0]->GetGameObject());  // down and up between two frames
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.01f, 1e-3f);
  Frames(10);
  EXPECT_LT(LastFrameLevel(), 1e-6f);
  EXPECT_FALSE(flat[0]->playLoopFlag);  // released on the next frame, ready for the next tap
  mt::UiInput::Click(flat[0]->GetGameObject());
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.01f, 1e-3f);
  Frames(10);
  // A hit tapped that way sounds too.
  hero->OpenGame(0, 4);
  NoSpawning();
  Frames(1);
  PlaceNote(lanes[0], -40);
  Frames(1);
  mt::UiInput::Click(lanes[0]->GetGameObject());
  Frames(1);
  EXPECT_EQ(hero->scoreGame, 1);
  EXPECT_NEAR(PadLevel(), 0.01f, 1e-4f);
}

// Button16 stands for index 15, while four sounds give the indices 0 to 3. The pad is reported by
// its path once the mode is opened, and pressing it must not read past the list.
TEST_F(Rhythm, APadPastTheEndOfTheSoundsIsReportedAndStaysSilent) {
  Build();
  flat[1]->value = ButtonValue::Button16;  // the screen has four sounds
  hero->OpenGame(0, 2);
  Frames(1);
  EXPECT_TRUE(log.Contains(mt::LogLevel::Warning, "Pad Rhythm/Game/Mode2d/Flat/Pad1 has no sound at 15"));
  mt::UiInput::Press(flat[1]->GetGameObject());
  Frames(1);
  EXPECT_LT(LastFrameLevel(), 1e-6f);
}

TEST_F(Rhythm, GameModePressWithNoNoteIsSilentAndFree) {
  Build(1);
  hero->OpenGame(0, 4);
  NoSpawning();
  Frames(1);
  mt::UiInput::Press(lanes[0]->GetGameObject());
  Frames(2);
  EXPECT_LT(PadLevel(), 1e-4f);
  EXPECT_EQ(hero->curHP, 3);
  EXPECT_EQ(hero->scoreGame, 0);
}

struct TwoNotes {
  float first, last;  // in the pad's hierarchy order
  bool hit;           // the lower note is in the window
};
std::ostream& operator<<(std::ostream& o, const TwoNotes& c) {
  return o << "notes at " << c.first << " then " << c.last;
}

class RhythmTwoNotes : public RhythmFixture, public ::testing::WithParamInterface<TwoNotes> {};

// A press judges the lane's lowest note only, whatever their order on the pad; the other falls on.
TEST_P(RhythmTwoNotes, OnePressJudgesTheLowerNoteOnly) {
  const TwoNotes c = GetParam();
  Build(1);
  hero->OpenGame(0, 4);
  NoSpawning();
  Frames(1);
  Point* first = PlaceNote(lanes[0], c.first);
  Point* last = PlaceNote(lanes[0], c.last);
  // A Ref turns empty when its object is destroyed, so the check below can tell a removed note
  // from one still falling; a raw pointer could not.
  mt::Ref<Point> upper(c.first > c.last ? first : last);
  Frames(1);
  mt::UiInput::Press(lanes[0]->GetGameObject());
  Frames(1);
  EXPECT_EQ(hero->scoreGame, c.hit ? 1 : 0);
  EXPECT_EQ(hero->curHP, c.hit ? 3 : 2);
  ASSERT_TRUE(upper);
  EXPECT_FALSE(upper->judged());
  if (c.hit)
    EXPECT_GT(PadLevel(), 0.005f);
  else
    EXPECT_LT(PadLevel(), 1e-4f);
}

// The first two cases put a note in the window at -40, once before and once after the other in the
// hierarchy. In the last two both are above the window, so the lower one at 60 costs a life and
// the one at 90 stays unjudged.
INSTANTIATE_TEST_SUITE_P(Order, RhythmTwoNotes,
                         ::testing::Values(TwoNotes{-40, 60, true}, TwoNotes{60, -40, true}, TwoNotes{90, 60, false},
                                           TwoNotes{60, 90, false}));

TEST_F(Rhythm, ThreeDPadsIgnorePressesWhileTheViewRotatesAndFlatPadsDoNot) {
  Build();
  hero->OpenGame(0, 3);
  EXPECT_TRUE(hero->btnRotateUI->ActiveSelf());
  Frames(1);
  hero->BtnRotate();
  EXPECT_TRUE(hero->touchPad->IsEnabled());
  EXPECT_EQ(hero->btnRotateUI->GetComponent<mt::Sprite>()->spriteName, "on");
  mt::UiInput::Press(pads3d[0]->GetGameObject());
  Frames(2);
  EXPECT_LT(LastFrameLevel(), 1e-6f);
  // The press is refused altogether, not just muted, so nothing is held over when rotation goes
  // off.
  EXPECT_FALSE(pads3d[0]->pressed());
  hero->BtnRotate();
  EXPECT_FALSE(hero->touchPad->IsEnabled());
  EXPECT_EQ(hero->btnRotateUI->GetComponent<mt::Sprite>()->spriteName, "off");
  mt::UiInput::Press(pads3d[0]->GetGameObject());
  Frames(1);
  // The test sounds differ in level (0.01 for the first flat pad, 0.02 for the second, 0.04 here),
  // so the level tells which pad was heard.
  EXPECT_NEAR(LastFrameLevel(), 0.04f, 2e-3f);
  // Rotation on in the press mode: the flat pads keep working.
  hero->OpenGame(0, 2);
  hero->BtnRotate();
  // Lets the 3D pad's short clip run out, so that the level measured next is the flat pad's alone.
  Frames(10);
  mt::UiInput::Press(flat[1]->GetGameObject());
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.02f, 2e-3f);
}

TEST_F(Rhythm, ADragTurnsTheThreeDParentOnlyWhileRotationIsOn) {
  Build();
  hero->OpenGame(0, 3);
  Frames(1);
  const mt::Quat start = hero->items3dParent->transform.localRotation;
  mt::Input::FeedTouch(0, mt::TouchPhase::Began, {100, 600});
  Frames(1);
  mt::Input::FeedTouch(0, mt::TouchPhase::Moved, {160, 600});
  Frames(1);
  EXPECT_EQ(hero->items3dParent->transform.localRotation, start);
  hero->BtnRotate();
  mt::Input::FeedTouch(0, mt::TouchPhase::Moved, {220, 630});
  Frames(1);
  const mt::Quat turned = hero->items3dParent->transform.localRotation;
  EXPECT_FALSE(turned == start);
  // The drag right turns it about the world up axis: a point to its right goes away from the viewer.
  const mt::Vec3 right = turned * mt::Vec3{1, 0, 0};
  // A turn about the x axis alone would leave the point (1, 0, 0) where it is, so a z part shows
  // the turn about the up axis. The absolute value leaves the direction unchecked.
  EXPECT_GT(std::abs(right.z), 1e-3f);
}

TEST_F(Rhythm, BlowModeSoundsOnlyWhileTheLevelReachesTheThresholdAndResetsWhenItDrops) {
  Build();
  hero->minMicLaudness = 0.1f;
  hero->OpenGame(0, 1);
  MicInput::MicLoudness = 0.05f;
  Frames(1);
  // Held to the end of the test: the later sounds come from changes of the microphone level, not
  // from new presses.
  mt::UiInput::Press(flat[0]->GetGameObject());
  Frames(20);
  EXPECT_FALSE(hero->isBlow);
  EXPECT_FALSE(flat[0]->playLoopFlag);
  float peak = 0;
  // Goes through everything rendered so far, since a clip started early in the 20 frames would
  // have ended before the last one.
  for (int64_t i = 0; i < mt::AudioEngine::SamplesRendered(); ++i)
    peak = std::max(peak, std::abs(HeadlessAudio::Left(i)));
  EXPECT_LT(peak, 1e-6f);

  MicInput::MicLoudness = 0.1f;  // the threshold itself counts as blowing
  Frames(1);
  EXPECT_TRUE(hero->isBlow);
  EXPECT_NEAR(LastFrameLevel(), 0.01f, 1e-3f);
  EXPECT_TRUE(flat[0]->playLoopFlag);
  Frames(10);
  EXPECT_LT(LastFrameLevel(), 1e-6f);  // once per blow
  MicInput::MicLoudness = 0.02f;
  Frames(1);
  EXPECT_FALSE(hero->isBlow);
  EXPECT_FALSE(flat[0]->playLoopFlag);  // reset when the blow stopped
  MicInput::MicLoudness = 0.3f;
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.01f, 1e-3f);  // still held: it sounds again
}

TEST_F(Rhythm, CarouselWrapsWithThreeItems) {
  Build(3, true, 3);
  EXPECT_TRUE(cards[0]->ActiveSelf());
  EXPECT_TRUE(container0->ActiveSelf());
  EXPECT_FALSE(container1->ActiveSelf());
  Frames(1);
  // The first frame opens item 0 in the game mode whatever the carousel shows.
  EXPECT_EQ(hero->mode, Mode::mode_2d_game);
  EXPECT_TRUE(gameContainer->ActiveSelf());
  EXPECT_FALSE(selectContainer->ActiveSelf());
  // Left from 0 wraps to 2, and further down right from 2 wraps to 0, with the card left behind
  // hidden each time.
  select->SwitchLeft();
  EXPECT_EQ(select->itemIndex, 2);
  EXPECT_TRUE(cards[2]->ActiveSelf());
  EXPECT_FALSE(cards[0]->ActiveSelf());
  select->SwitchRight();
  EXPECT_EQ(select->itemIndex, 0);
  select->SwitchRight();
  select->SwitchRight();
  EXPECT_EQ(select->itemIndex, 2);
  select->SwitchRight();
  EXPECT_EQ(select->itemIndex, 0);
  EXPECT_TRUE(cards[0]->ActiveSelf());
  EXPECT_FALSE(cards[2]->ActiveSelf());
  EXPECT_FALSE(cards[1]->ActiveSelf());
}

// With one item the old and the new card are the same object, so it must be hidden before it is
// shown; the other order would leave the screen without a card.
TEST_F(Rhythm, CarouselWithOneItemKeepsShowingIt) {
  Build(3, true, 1);
  Frames(1);
  select->SwitchLeft();
  EXPECT_EQ(select->itemIndex, 0);
  EXPECT_TRUE(cards[0]->ActiveSelf());
  select->SwitchRight();
  EXPECT_EQ(select->itemIndex, 0);
  EXPECT_TRUE(cards[0]->ActiveSelf());
}

TEST_F(Rhythm, BackGoesToTheFirstPageThenToTheMenu) {
  Build(3, true);
  Frames(1);
  select->Next();
  EXPECT_FALSE(container0->ActiveSelf());
  EXPECT_TRUE(container1->ActiveSelf());
  select->BtnBack();
  EXPECT_TRUE(container0->ActiveSelf());
  EXPECT_FALSE(container1->ActiveSelf());
  // Going back from the second page stays in the scene; a load starts when back is pressed on the
  // first page.
  EXPECT_FALSE(engine.IsLoading());
  select->BtnBack();
  EXPECT_TRUE(engine.IsLoading());
  Frames(2);
  EXPECT_EQ(engine.ActiveSceneName(), "menu");
}

TEST_F(Rhythm, InGameCarouselIsPublishedOnItsOwn) {
  Build(3, true);
  // Between BeginBuild and EndBuild the containers can be assigned before the component starts up,
  // which is when it hides its second page and publishes itself.
  engine.BeginBuild();
  auto* other = Obj("Other", nullptr)->AddComponent<IngameSelect>();
  other->container0 = Obj("Page0", other->GetGameObject());
  other->container1 = Obj("Page1", other->GetGameObject());
  engine.EndBuild();
  EXPECT_EQ(IngameSelect::Instance.Get(), other);
  EXPECT_EQ(HeroSelect::Instance.Get(), select);
  EXPECT_FALSE(other->container1->ActiveSelf());
  other->Next();
  EXPECT_TRUE(other->container1->ActiveSelf());
  EXPECT_FALSE(other->container0->ActiveSelf());
}

TEST_F(Rhythm, ModeButtonsOpenTheShownItemAndShowTheGame) {
  Build(3, true);
  Frames(1);
  select->ShowSelect();
  EXPECT_TRUE(selectContainer->ActiveSelf());
  EXPECT_FALSE(gameContainer->ActiveSelf());
  select->SetMode2();
  EXPECT_EQ(hero->mode, Mode::mode_2d_press);
  EXPECT_EQ(select->mode, 2);
  EXPECT_TRUE(gameContainer->ActiveSelf());
  EXPECT_FALSE(selectContainer->ActiveSelf());
  EXPECT_EQ(hero->soundButtonsAll.size(), 2u);
}

// The lanes must be found although their container is still inactive when the mode is set. A
// search that skipped inactive objects would leave the new game with no lane to spawn on.
TEST_F(Rhythm, PlayingAgainFromTheEndScreenFindsTheLanesAndSpawns) {
  Build(3, true);
  Frames(1);
  for (int i = 0; i < 3; ++i) hero->Mistake();
  ASSERT_TRUE(endContainer->ActiveSelf());
  int before = 0;
  for (SoundButton* lane : lanes) before += static_cast<int>(Notes(lane).size());
  ASSERT_EQ(before, 1);  // the note of the lost game
  select->SetMode4();    // opened while the game screen is still hidden
  EXPECT_EQ(hero->soundButtonsAll.size(), lanes.size());
  Frames(1);
  int notes = 0;
  for (SoundButton* lane : lanes) notes += static_cast<int>(Notes(lane).size());
  EXPECT_EQ(notes, 1);  // the new game's first, on an empty highway
  EXPECT_EQ(hero->curHP, 3);
}

}  // namespace
}  // namespace apptest

}  // namespace musictoy
