/*
 * Presses the pads of a launchpad screen through direct OnPress calls and checks which clips
 * sound, how each pad looks and how the screen arranges its pad sets. Open builds the screen with
 * the pads a test adds through AddPad and runs one frame; the press tests then read loop names,
 * pad flags and the output level. The layout tests go further: Build fills three pad sets with
 * their backgrounds, and the screen's own Open starts the frame count that leads to the layout.
 */
#include "app/instruments/game_dubsteb2.h"
#include "app/instruments/sound_button_dubstep.h"
#include "engine/platform/device.h"
#include "engine/render/renderer.h"
#include "engine/ui/grid.h"
#include "instrument_fixture.h"

namespace musictoy {

namespace {

using apptest::Key;

struct Launchpad : apptest::InstrumentFixture {
  GameDubsteb2* screen = nullptr;
  mt::GameObject* gridObj = nullptr;

  // None gives the pad nothing to draw with, Tint a coloured sprite, Swap a sprite with an idle
  // and a lit picture name, Material a mesh renderer with an idle and a lit material instead of a
  // sprite.
  enum class Look { None, Tint, Swap, Material };

  // Opens the screen with the pads `make` adds.
  template <class F>
  void Open(F&& make) {
    engine.BeginBuild();
    mt::GameObject* root = mt::GameObject::Create("Pad");
    screen = root->AddComponent<GameDubsteb2>();
    screen->oneshotSounds = {Key("s0"), Key("s1")};
    screen->loopSounds = {Key("l0"), Key("l1"), Key("l2"), Key("l3")};
    AddPlayer(root);
    // AddPad parents pads to this object, so it has to exist before make runs.
    gridObj = mt::GameObject::Create("Grid", root);
    make();
    engine.EndBuild();
    Frames(1);  // every pad's first frame
  }

  // An unlisted pad still hangs under the grid and plays, but it is not in soundButtonsAll, so a
  // stop of the listed pads does not reach it. Call this inside the build scope of Open, once
  // screen and gridObj are set.
  SoundButtonDubstep* AddPad(const std::string& name, ButtonType type, int value, Look look = Look::Tint,
                             bool listed = true) {
    mt::GameObject* o = mt::GameObject::Create(name, gridObj);
    auto* pad = o->AddComponent<SoundButtonDubstep>();
    pad->type = type;
    pad->value = static_cast<ButtonValue>(value);
    if (look == Look::Tint || look == Look::Swap) o->AddComponent<mt::Sprite>()->color = {0.2f, 0.3f, 0.4f, 1};
    if (look == Look::Swap) {
      pad->defaultSprite = "pad";
      pad->activeSprite = "pad_lit";
    }
    if (look == Look::Material) {
      o->AddComponent<mt::MeshRenderer>()->material = mt::Material("idle", {0.1f, 0.1f, 0.1f, 1});
      pad->activeMaterial = mt::Material("lit", {1, 1, 1, 1});
    }
    if (listed) screen->soundButtonsAll.push_back(pad);
    return pad;
  }
};

TEST_F(Launchpad, ShortPadPlaysOncePerPressEdgeEvenWithASecondFinger) {
  SoundButtonDubstep* pad = nullptr;
  Open([&] { pad = AddPad("A", ButtonType::Short, 0); });
  pad->OnPress(true);
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.10f, 1e-3f);
  mt::Color held = pad->curSprite->color;
  pad->OnPress(true);  // a second finger on the held pad
  Frames(1);
  // The clip lasts 60 frames, so the first press is still sounding; a replay would have added up
  // to 0.20.
  EXPECT_NEAR(LastFrameLevel(), 0.10f, 1e-3f);
  EXPECT_EQ(pad->curSprite->color, held);
  EXPECT_EQ(held, mt::Color::White());
  pad->OnPress(false);
  EXPECT_EQ(pad->curSprite->color, (mt::Color{0.2f, 0.3f, 0.4f, 1}));
  pad->OnPress(true);  // a new press edge plays again, over the first
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.20f, 1e-3f);
}

TEST_F(Launchpad, HoldPadLoopsWhileHeldUnderItsPostfix) {
  SoundButtonDubstep* pad = nullptr;
  Open([&] { pad = AddPad("Hold", ButtonType::LoopHold, 3); });
  EXPECT_EQ(pad->loopPostfix, "LoopHold_3");
  pad->OnPress(true);
  EXPECT_EQ(LoopNames(), std::vector<std::string>{"LoopHold_3"});
  Frames(12);  // longer than the 0.1 s clip: it loops
  // Twelve frames are 9600 samples, two passes of the 4800-sample clip l3; without looping the
  // level would be zero by now.
  EXPECT_NEAR(LastFrameLevel(), 0.0015f, 2e-4f);
  pad->OnPress(true);
  EXPECT_EQ(player->loopObjectsList.size(), 1u);
  pad->OnPress(false);
  EXPECT_FALSE(pad->playLoopFlag);
  Frames(1);
  EXPECT_NEAR(LastFrameLevel(), 0.0f, 1e-5f);
  EXPECT_TRUE(LoopNames().empty());
}

// A listed pad's press first clears its own playLoopFlag along with those of the other listed
// pads, so the toggle finds it off and starts it again. An unlisted pad keeps its flag through
// that stop, so its second press finds it on and ends the loop.
TEST_F(Launchpad, ToggleRestartsAListedLoopingPadButTogglesAnUnlistedOne) {
  SoundButtonDubstep *listed = nullptr, *unlisted = nullptr, *held = nullptr;
  Open([&] {
    listed = AddPad("Listed", ButtonType::LoopToggle, 0, Look::Swap);
    unlisted = AddPad("Unlisted", ButtonType::LoopToggle, 1, Look::Swap, false);
    held = AddPad("Held", ButtonType::LoopHold, 0);
  });
  // Toggle pads loop the clips of the hold pads.
  EXPECT_TRUE(log.Lines().empty());
  ASSERT_TRUE(listed->currentClip);
  EXPECT_EQ(listed->currentClip->Name(), "l0");
  EXPECT_EQ(unlisted->currentClip->Name(), "l1");

  held->OnPress(true);
  listed->OnPress(true);  // stops every listed looping pad first, the held one included
  EXPECT_FALSE(held->playLoopFlag);
  EXPECT_TRUE(listed->playLoopFlag);
  // Both pads loop l0, so only the name tells which loop is left.
  EXPECT_EQ(LoopNames(), std::vector<std::string>{"LoopToggle_0"});
  Frames(1);
  EXPECT_GT(LastFrameLevel(), 0.0f);  // heard
  EXPECT_EQ(listed->curSprite->spriteName, "pad_lit");
  listed->OnPress(false);
  EXPECT_TRUE(listed->playLoopFlag);  // a release changes nothing
  listed->OnPress(true);              // stopped by StopAllSounds, then started again
  EXPECT_TRUE(listed->playLoopFlag);
  listed->OnPress(false);

  unlisted->OnPress(true);
  unlisted->OnPress(false);
  EXPECT_TRUE(unlisted->playLoopFlag);
  EXPECT_FALSE(listed->playLoopFlag);  // listed, so the unlisted pad's press stopped it
  EXPECT_EQ(listed->curSprite->spriteName, "pad");
  unlisted->OnPress(true);
  EXPECT_FALSE(unlisted->playLoopFlag);
  EXPECT_EQ(unlisted->curSprite->spriteName, "pad");
  EXPECT_TRUE(log.Lines().empty());
}

// With the latch on, a press flips a hold pad and the release is ignored. Unlike the press of a
// LoopToggle pad, it leaves the other listed loops running.
TEST_F(Launchpad, LatchKeepsAClickedHoldPadLoopingUntilTheNextClick) {
  SoundButtonDubstep *hold = nullptr, *other = nullptr;
  Open([&] {
    hold = AddPad("Hold", ButtonType::LoopHold, 0, Look::Material);
    other = AddPad("Other", ButtonType::LoopHold, 1);
  });
  auto* r = hold->GetGameObject()->GetComponent<mt::MeshRenderer>();
  screen->SetLatch(true);
  hold->OnPress(true);
  hold->OnPress(false);  // let go: the loop goes on, lit
  EXPECT_TRUE(hold->playLoopFlag);
  EXPECT_EQ(r->material.name, "lit");
  other->OnPress(true);
  other->OnPress(false);
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"LoopHold_0", "LoopHold_1"}));  // two with one mouse
  hold->OnPress(true);                                                             // the next click stops it
  hold->OnPress(false);
  EXPECT_FALSE(hold->playLoopFlag);
  EXPECT_EQ(r->material.name, "idle");
  EXPECT_EQ(LoopNames(), std::vector<std::string>{"LoopHold_1"});

  // Latch off lets go of what it kept; the pads hold again.
  screen->SetLatch(false);
  // No press reached this pad since it was latched, so SetLatch itself has to stop the loop and
  // restore the tint.
  EXPECT_FALSE(other->playLoopFlag);
  EXPECT_EQ(other->curSprite->color, (mt::Color{0.2f, 0.3f, 0.4f, 1}));
  EXPECT_TRUE(LoopNames().empty());
  hold->OnPress(true);
  EXPECT_TRUE(hold->playLoopFlag);
  hold->OnPress(false);
  EXPECT_FALSE(hold->playLoopFlag);
}

// The latched pad has already had its release, so no later one would bring the idle material back;
// StopAllSounds has to do it. While a finger is still down the lit material stays, as
// LooksFollowWhatThePadCarries checks.
TEST_F(Launchpad, StopAllResetsTheLookOfLoopsNobodyHolds) {
  SoundButtonDubstep* latched = nullptr;
  Open([&] { latched = AddPad("M", ButtonType::LoopHold, 0, Look::Material); });
  auto* r = latched->GetGameObject()->GetComponent<mt::MeshRenderer>();
  screen->SetLatch(true);
  latched->OnPress(true);
  latched->OnPress(false);
  screen->StopAllSounds();
  EXPECT_FALSE(latched->playLoopFlag);
  EXPECT_EQ(r->material.name, "idle");  // no finger holds it, so it does not stay lit
}

TEST_F(Launchpad, PadPastTheEndOfItsArrayStaysSilentWithOneWarning) {
  SoundButtonDubstep* pad = nullptr;
  // Short pads index oneshotSounds, which holds two clips here, so 9 is out of range.
  Open([&] { pad = AddPad("Far", ButtonType::Short, 9); });
  pad->OnPress(true);
  pad->OnPress(false);
  pad->OnPress(true);
  Frames(1);
  EXPECT_EQ(log.Texts(mt::LogLevel::Warning),
            std::vector<std::string>{"Pad Pad/Grid/Far has no sound at Short 9 and stays silent"});
  EXPECT_NEAR(LastFrameLevel(), 0.0f, 1e-6f);
}

TEST_F(Launchpad, LooksFollowWhatThePadCarries) {
  SoundButtonDubstep *material = nullptr, *swap = nullptr, *bare = nullptr;
  Open([&] {
    material = AddPad("M", ButtonType::LoopHold, 0, Look::Material);
    swap = AddPad("S", ButtonType::Short, 1, Look::Swap);
    bare = AddPad("B", ButtonType::Short, 0, Look::None);
  });
  auto* r = material->GetGameObject()->GetComponent<mt::MeshRenderer>();
  EXPECT_EQ(material->defaultMaterial.name, "idle");  // taken from the renderer
  material->OnPress(true);
  EXPECT_EQ(r->material.name, "lit");
  screen->StopAllSounds();  // stops the loop; the material stays lit
  EXPECT_FALSE(material->playLoopFlag);
  EXPECT_EQ(r->material.name, "lit");
  material->OnPress(false);
  EXPECT_EQ(r->material.name, "idle");

  // AddPad fills in defaultSprite but not spriteName, so the pad itself has put this name on the
  // sprite.
  EXPECT_EQ(swap->curSprite->spriteName, "pad");  // the default picture is shown on the first frame
  swap->OnPress(true);
  EXPECT_EQ(swap->curSprite->spriteName, "pad_lit");
  swap->OnPress(false);
  EXPECT_EQ(swap->curSprite->spriteName, "pad");

  bare->OnPress(true);  // nothing to show it with
  EXPECT_TRUE(bare->activeButton);
  bare->OnPress(false);
}

// Holds three sets of two pads, one background per set and a cell widget that gives the size.
// Build only prepares them; the tests then call screen->Open(), which is not the fixture's Open
// template, before they expect a layout.
struct LaunchpadLayout : Launchpad {
  std::vector<mt::Widget*> sets[3];
  mt::GameObject* bgs[3] = {};
  mt::Widget* cell = nullptr;
  mt::Grid* grid = nullptr;
  int repositions = 0;

  void Build() {
    Open([&] {
      grid = gridObj->AddComponent<mt::Grid>();
      screen->grid = grid;
      cell = mt::GameObject::Create("Cell", screen->GetGameObject())->AddComponent<mt::Widget>();
      cell->SetDimensions(90, 70);
      screen->setGrid = cell;
      screen->repoOnFirstFrame = true;
      for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 2; ++i) {
          SoundButtonDubstep* pad = AddPad("P" + std::to_string(s) + std::to_string(i), ButtonType::Short, i);
          mt::Widget* w = pad->GetGameObject()->GetComponent<mt::Widget>();
          // The conditional yields the list itself, not a copy, so push_back lands in the set that
          // s selects.
          sets[s].push_back(w);
          (s == 0 ? screen->gridButtons : s == 1 ? screen->gridButtons2 : screen->gridButtons3).push_back(w);
        }
        bgs[s] = mt::GameObject::Create("Bg" + std::to_string(s), screen->GetGameObject());
        screen->backGrounds.push_back(bgs[s]);
      }
    });
  }
};

TEST_F(LaunchpadLayout, GridIsLaidOutOnceOnTheThirdFrameAfterOpen) {
  Build();
  Frames(5);
  EXPECT_EQ(grid->cellWidth, 200.0f);  // nothing happens before Open
  screen->Open();
  Frames(2);
  EXPECT_EQ(grid->cellWidth, 200.0f);
  Frames(1);
  // The new cell is the 90 by 70 widget plus 30 each way.
  EXPECT_EQ(grid->cellWidth, 120.0f);
  EXPECT_EQ(grid->cellHeight, 100.0f);
  EXPECT_EQ(screen->frameCounter, 3);
  grid->cellWidth = 1;  // a second layout would put it back
  Frames(20);
  EXPECT_EQ(grid->cellWidth, 1.0f);
  // Counting ends at 10, although 23 frames have passed since screen->Open().
  EXPECT_EQ(screen->frameCounter, 10);
  for (auto& set : sets)
    for (mt::Widget* w : set) EXPECT_EQ(std::pair(w->width, w->height), std::pair(90, 70));  // hidden sets too
}

TEST_F(LaunchpadLayout, NotLaidOutWithoutRepoOnFirstFrame) {
  Build();
  // Clearing the flag after the build is early enough, since nothing is laid out until
  // screen->Open() has run.
  screen->repoOnFirstFrame = false;
  screen->Open();
  Frames(20);
  EXPECT_EQ(grid->cellWidth, 200.0f);
}

// -1: nothing stored.
struct LaunchpadStoredSet : LaunchpadLayout, ::testing::WithParamInterface<int> {};

// With 1 stored, the two pads and the background of set 1 are active and those of sets 0 and 2 are
// not. With -1 nothing is written and set 0 is expected. The index is stored before the screen is
// built, so it is there whenever the screen reads it.
TEST_P(LaunchpadStoredSet, SetAndBackgroundComeFromTheStoredIndex) {
  const int stored = GetParam();
  if (stored >= 0) mt::PlayerPrefs::SetInt("GameDubstepIndex", stored);
  const int expected = stored < 0 ? 0 : stored;
  Build();
  screen->Open();
  Frames(3);
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(bgs[s]->ActiveSelf(), s == expected);
    for (mt::Widget* w : sets[s]) EXPECT_EQ(w->GetGameObject()->ActiveSelf(), s == expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Stored, LaunchpadStoredSet, ::testing::Values(-1, 0, 1, 2));

// Loop A runs through the whole help visit and goes from 0.25 back to 1. Loop B is restarted
// meanwhile at full volume, so the quietening applies to the loops running when ShowLevelHelp is
// called, not to later ones.
TEST_F(Launchpad, HelpWindowQuietensRunningLoopsOnly) {
  SoundButtonDubstep *a = nullptr, *b = nullptr;
  mt::GameObject *help = nullptr, *game = nullptr;
  Open([&] {
    a = AddPad("A", ButtonType::LoopHold, 0);
    b = AddPad("B", ButtonType::LoopHold, 1);
    help = mt::GameObject::Create("Help");
    game = mt::GameObject::Create("Game");
    help->SetActive(false);
    game->SetActive(false);
    screen->helpWindow = help;
    screen->gameWindow = game;
  });
  a->OnPress(true);
  b->OnPress(true);
  screen->ShowLevelHelp();
  EXPECT_TRUE(help->ActiveSelf());
  // Looks the loop up anew on each call, because B's entry leaves the list on release and a new
  // one comes with the next press. A postfix without a running loop makes at() throw.
  auto volumeOf = [&](const char* postfix) {
    return player->loopObjectsList.at(postfix)->GetComponent<mt::AudioSource>()->volume;
  };
  EXPECT_EQ(volumeOf("LoopHold_0"), 0.25f);
  EXPECT_EQ(volumeOf("LoopHold_1"), 0.25f);
  b->OnPress(false);
  b->OnPress(true);  // started while the help is open: full volume
  EXPECT_EQ(volumeOf("LoopHold_1"), 1.0f);
  screen->CloseLevelHelp();
  EXPECT_EQ(volumeOf("LoopHold_0"), 1.0f);
  EXPECT_FALSE(help->ActiveSelf());
  EXPECT_TRUE(game->ActiveSelf());
}

TEST_F(Launchpad, ScreenKeepsTheDisplayAwake) {
  // A finite timeout comes first, so that NeverSleep can only be the result of opening the screen.
  mt::Device::SetSleepTimeout(30);
  Open([] {});
  EXPECT_EQ(mt::Device::SleepTimeout(), mt::Device::NeverSleep);
  EXPECT_EQ(GameDubsteb2::Instance.Get(), screen);
}

}  // namespace

}  // namespace musictoy
