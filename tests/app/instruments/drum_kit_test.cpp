/*
 * Builds a drum kit screen, presses its drums through direct OnPress calls and reads the outcome
 * from the running loops, the drum's colour, the log and the rendered level. Each test adds its
 * drums inside Open, which then runs one frame before any press. The fixture's clips have distinct
 * constant levels, so a sum shows which of them sound together.
 */
#include "app/instruments/game_drum_kit.h"
#include "engine/render/renderer.h"
#include "instrument_fixture.h"

namespace musictoy {

namespace {

using apptest::Key;

struct DrumKit : apptest::InstrumentFixture {
  GameDrumKit* screen = nullptr;
  mt::GameObject* kit = nullptr;

  template <class F>
  void Open(F&& make) {
    engine.BeginBuild();
    mt::GameObject* root = mt::GameObject::Create("Kit");
    screen = root->AddComponent<GameDrumKit>();
    // Drums of every type index this one list: 0 and 1 are one-second clips at 0.10 and 0.02, 2
    // and 3 are tenth-second clips at 0.04 and 0.008.
    screen->drumSounds = {Key("s0"), Key("s1"), Key("l0"), Key("l1")};
    AddPlayer(root);
    // Set before make runs, because AddDrum parents each drum to kit.
    kit = root;
    make();
    engine.EndBuild();
    Frames(1);
  }
  SoundButtonDrumKit* AddDrum(const std::string& name, ButtonType type, int value) {
    mt::GameObject* o = mt::GameObject::Create(name, kit);
    o->AddComponent<mt::Sprite>()->color = {0.5f, 0.1f, 0.1f, 1};
    auto* d = o->AddComponent<SoundButtonDrumKit>();
    d->type = type;
    d->value = static_cast<ButtonValue>(value);
    screen->soundButtonsAll.push_back(d);
    return d;
  }
};

TEST_F(DrumKit, ToggleDrumsLoopSideBySide) {
  SoundButtonDrumKit *a = nullptr, *b = nullptr;
  Open([&] {
    a = AddDrum("A", ButtonType::LoopToggle, 2);
    b = AddDrum("B", ButtonType::LoopToggle, 3);
  });
  a->OnPress(true);
  EXPECT_EQ(a->curSprite->color, mt::Color::White());
  a->OnPress(false);
  EXPECT_EQ(a->curSprite->color, mt::Color::White());  // the release changes nothing
  b->OnPress(true);
  b->OnPress(false);
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"LoopToggle_2", "LoopToggle_3"}));
  Frames(1);
  // Value 2 is l0 at 0.04 and value 3 is l1 at 0.008; the tolerance is tight enough to notice if
  // the quieter loop were missing.
  EXPECT_NEAR(LastFrameLevel(), 0.04f + 0.008f, 1e-3f);
  a->OnPress(true);  // the second press stops only its own loop
  EXPECT_EQ(LoopNames(), std::vector<std::string>{"LoopToggle_3"});
  EXPECT_EQ(a->curSprite->color, (mt::Color{0.5f, 0.1f, 0.1f, 1}));
}

TEST_F(DrumKit, SameValueDifferentTypesShareTheClipButNotTheLoop) {
  SoundButtonDrumKit *hold = nullptr, *toggle = nullptr, *shortDrum = nullptr, *longDrum = nullptr;
  Open([&] {
    hold = AddDrum("H", ButtonType::LoopHold, 2);
    toggle = AddDrum("T", ButtonType::LoopToggle, 2);
    shortDrum = AddDrum("S", ButtonType::Short, 0);
    longDrum = AddDrum("L", ButtonType::Long, 0);
  });
  EXPECT_EQ(hold->currentClip, toggle->currentClip);
  hold->OnPress(true);
  toggle->OnPress(true);
  EXPECT_EQ(LoopNames(), (std::vector<std::string>{"LoopHold_2", "LoopToggle_2"}));
  hold->OnPress(false);
  EXPECT_EQ(LoopNames(), std::vector<std::string>{"LoopToggle_2"});
  toggle->OnPress(false);
  toggle->OnPress(true);
  EXPECT_TRUE(LoopNames().empty());

  shortDrum->OnPress(true);
  longDrum->OnPress(true);  // a Long drum is a one-shot like a Short one
  longDrum->OnPress(true);  // a second touch on it plays nothing more
  Frames(1);
  // Both drums play s0, which lasts 60 frames, so the two overlap: 0.10 + 0.10. A third play from
  // the second touch would have given 0.30.
  EXPECT_NEAR(LastFrameLevel(), 0.20f, 1e-3f);
}

TEST_F(DrumKit, DrumPastTheEndOfTheSoundsStaysSilentWithOneWarning) {
  SoundButtonDrumKit* far = nullptr;
  Open([&] { far = AddDrum("Far", ButtonType::LoopToggle, 12); });
  far->OnPress(true);
  // The flag follows the press even without a clip; only the loop object is absent.
  EXPECT_TRUE(far->playLoopFlag);
  EXPECT_TRUE(player->loopObjectsList.empty());
  EXPECT_EQ(log.Texts(mt::LogLevel::Warning),
            std::vector<std::string>{"Drum Kit/Far has no sound at 12 and stays silent"});
}

}  // namespace

}  // namespace musictoy
