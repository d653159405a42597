// The main menu: a carousel of screens, and a second carousel that picks the launchpad's set.
#include <algorithm>
#include <string>
#include <vector>

#include "app/instruments/game_dubsteb2.h"
#include "app/instruments/launchpad_set.h"
#include "app/scenes/key_help.h"
#include "app/scenes/menu_rewards.h"
#include "app/scenes/recorder_bar.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_behaviours.h"
#include "app/scenes/screen_clips.h"
#include "app/shell/loading_screen.h"
#include "app/shell/select.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/resources.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"
#include "engine/ui/back_key.h"
#include "engine/ui/ui_input.h"

namespace musictoy {

namespace {

using mt::Color;

// Desktop keys for the menu: arrows step the carousel that is shown, Return presses its button.
// (Escape closes the set panel, and with nothing open asks before quitting: see BuildMenuScene.)
// While a modal window is open the keys are its own.
class MenuKeys : public mt::Behaviour, public DescribesKeys {
 public:
  static constexpr const char* kPrevious = "left";
  static constexpr const char* kNext = "right";
  static constexpr const char* kOpen = "return";
  mt::Ref<Select> menu;
  const char* ClassName() const override { return "MenuKeys"; }
  void DescribeKeys(std::vector<KeyUse>& out) const override {
    if (!menu || kit::Modal::HoldsKeys()) return;
    out.push_back({{kPrevious}, mt::TrMark("Show the previous card")});
    out.push_back({{kNext}, mt::TrMark("Show the next card")});
    out.push_back({{kOpen}, mt::TrMark("Open the card shown")});
  }
  void Update() override {
    Select* s = menu.Get();
    if (!s || kit::Modal::HoldsKeys()) return;
    const bool second = s->selectContainer2 && s->selectContainer2->ActiveInHierarchy();
    if (mt::Input::GetKeyDown(kPrevious)) second ? s->SwitchLeft2() : s->SwitchLeft();
    if (mt::Input::GetKeyDown(kNext)) second ? s->SwitchRight2() : s->SwitchRight();
    if (mt::Input::GetKeyDown(kOpen)) {
      auto& list = second ? s->items2 : s->items;
      int index = second ? s->itemIndex2 : s->itemIndex;
      if (index >= 0 && index < static_cast<int>(list.size()) && list[index])
        if (mt::GameObject* play = list[index]->Find("Play")) mt::UiInput::Click(play);
    }
  }
};

// Escape on the menu with nothing open quits only when pressed again while the notice that says
// so is shown.
class QuitOnSecondEscape : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> notice;
  float seconds = 3;  // how long the notice waits for the second press

  const char* ClassName() const override { return "QuitOnSecondEscape"; }
  void Awake() override {
    if (notice) notice->SetActive(false);
  }
  void Update() override {
    // The question is for the bare menu: a window opened over it puts it away.
    if (notice && notice->ActiveSelf() && (mt::Time::RealtimeSinceStartup() >= hideAt_ || kit::Modal::HoldsKeys()))
      notice->SetActive(false);
  }
  bool Press() {
    if (notice && notice->ActiveSelf()) {
      mt::Engine::Current()->RequestQuit();
      return true;
    }
    if (notice) notice->SetActive(true);
    hideAt_ = mt::Time::RealtimeSinceStartup() + seconds;
    return true;
  }

 private:
  double hideAt_ = 0;
};

// Starts its voice on the menu's first frame: a quiet backing loop under the carousels.
class MenuMusic : public mt::Behaviour {
 public:
  // 0 when the user switched the menu's music off; on unless stored.
  static constexpr const char* kKey = SoundControls::kMenuMusicKey;
  mt::Ref<mt::Label> switchText;

  const char* ClassName() const override { return "MenuMusic"; }
  // Read when the menu is built, so a click on the switch in the menu's first frame (before
  // Start) flips the stored state, not the default.
  void Awake() override { on_ = mt::PlayerPrefs::GetInt(kKey, 1) != 0; }
  void Start() override { Show(); }
  void Toggle() {
    on_ = !on_;
    mt::PlayerPrefs::SetInt(kKey, on_ ? 1 : 0);
    Show();
  }

 private:
  bool on_ = true;
  void Show() {
    if (auto* voice = GetGameObject()->GetComponent<mt::AudioSource>(); voice && voice->clip) {
      if (on_ && !voice->IsPlaying()) voice->Play();
      if (!on_) voice->Stop();
    }
    if (switchText) switchText->text = on_ ? mt::Tr("Menu music: on") : mt::Tr("Menu music: off");
  }
};

// Fetches a screen's clips ahead once its card has been shown for a moment (a card passed on the way
// to another is not), so the screen opens without waiting for them: on the page they come in the
// background at low priority and wait undecoded; the desktop's folder is on disk whole. The
// launchpad's card asks for nothing: it is shown from the menu's first frame, and its clips are the
// ones the first pad needs, fetched when it opens.
class PrefetchShownCard : public mt::Behaviour {
 public:
  static constexpr double kDwellSeconds = 0.75;
  mt::Ref<Select> menu;
  std::vector<const char*> scenes;  // the screen each card opens, by card; null: none to fetch ahead

  const char* ClassName() const override { return "PrefetchShownCard"; }
  void Update() override {
    const Select* s = menu.Get();
    if (!s) return;
    const bool cards = s->selectContainer && s->selectContainer->ActiveInHierarchy() &&
                       !(s->selectContainer2 && s->selectContainer2->ActiveInHierarchy());
    const int card = cards ? s->itemIndex : -1;
    const double now = mt::Time::RealtimeSinceStartup();
    if (card != card_) {
      card_ = card;
      since_ = now;
      return;
    }
    if (card < 0 || card >= static_cast<int>(scenes.size()) || !scenes[card] || now - since_ < kDwellSeconds) return;
    if (std::find(asked_.begin(), asked_.end(), card) != asked_.end()) return;
    asked_.push_back(card);
    mt::Resources::Prefetch(screen_clips::ForScene(scenes[card]));  // asked for, not waited on
  }

 private:
  int card_ = -1;
  double since_ = 0;
  std::vector<int> asked_;
};

struct Card {
  const char* name;
  const char* title;
  const char* blurb;
  const char* icon;
  Color color;
};

mt::GameObject* MakeCard(mt::GameObject* parent, const Card& card) {
  mt::GameObject* item = kit::Object(card.name, parent, {640, 360});
  kit::AddSprite(item, "panel", 560, 380, mt::ThemeColors::panel, 10);
  mt::GameObject* band = kit::Object("Band", item, {0, 120});
  kit::AddSprite(band, "rounded_rect", 520, 110, card.color, 11);
  mt::GameObject* icon = kit::Object("Icon", band, {-200, 0});
  kit::AddSprite(icon, card.icon, 80, 80, mt::ThemeColors::text, 12)->type = mt::SpriteType::Simple;
  mt::GameObject* title = kit::Object("Title", band, {40, 0});
  kit::AddLabel(title, mt::Tr(card.title), 38, mt::ThemeColors::text, 12, 400, 70)->bold = true;
  mt::GameObject* blurb = kit::Object("Blurb", item, {0, 10});
  kit::AddLabel(blurb, mt::Tr(card.blurb), 24, mt::ThemeColors::muted, 11, 500, 100);
  return item;
}

mt::GameObject* AddPlay(mt::GameObject* item, const std::string& text, Color color, std::function<void()> onClick) {
  return kit::MakeButton("Play", item, {0, -120}, 260, 80, text, color, 12, std::move(onClick));
}

void AddArrows(mt::GameObject* panel, std::function<void()> left, std::function<void()> right) {
  kit::MakeIconButton("Left", panel, {250, 360}, 90, "icon_arrow_left", mt::ThemeColors::accent2, 20, std::move(left));
  kit::MakeIconButton("Right", panel, {1030, 360}, 90, "icon_arrow_right", mt::ThemeColors::accent2, 20,
                      std::move(right));
}

// The screens that a card's Play button loads, after the launchpad's card.
struct ScreenCard {
  Card card;
  const char* scene;
  const char* button = mt::TrMark("Play");
};
const ScreenCard kScreenCards[] = {
    {{"DrumKit", mt::TrMark("Drum kit"), mt::TrMark("Kick, snare, toms, cymbals\nand loops to play along."),
      "icon_drum", Color{0.85f, 0.35f, 0.25f, 1}},
     kDrumKitScene},
    {{"DJ", mt::TrMark("DJ console"), mt::TrMark("Songs, beats and a turntable\nto scratch."), "icon_vinyl",
      Color{0.30f, 0.55f, 0.95f, 1}},
     kDjScene},
    {{"Rhythm", mt::TrMark("Rhythm game"), mt::TrMark("Hit the notes in time,\nor blow into the mic."), "icon_lanes",
      Color{0.35f, 0.75f, 0.45f, 1}},
     kRhythmScene},
    {{"Recordings", mt::TrMark("My recordings"), mt::TrMark("Listen to, rename and delete\nthe takes you saved."),
      "icon_takes", Color{0.90f, 0.30f, 0.40f, 1}},
     kRecordingsScene,
     mt::TrMark("Open")},
};

// The first panel: a card for each screen; the launchpad's opens the panel of its sets.
mt::GameObject* AddScreenCards(mt::GameObject* root, Select* menu) {
  mt::GameObject* panel1 = kit::Object("SelectContainer", root);
  menu->selectContainer = panel1;
  mt::GameObject* items = kit::Object("Items", panel1);
  mt::GameObject* launchpad =
      MakeCard(items, {"Launchpad", mt::TrMark("Launchpad"),
                       mt::TrMark("Three sets of dubstep pads:\nhits, wobbles, loops and chops."), "icon_note",
                       mt::ThemeColors::accent});
  AddPlay(launchpad, mt::Tr("Choose a set"), mt::ThemeColors::accent, [menu] { menu->OpenSelect2(); });
  std::vector<mt::GameObject*> cards = {launchpad};
  for (const ScreenCard& s : kScreenCards) {
    cards.push_back(MakeCard(items, s.card));
    AddPlay(cards.back(), mt::Tr(s.button), s.card.color, {})->AddComponent<LoadLevelOnClickAsync>()->levelName =
        s.scene;
  }
  for (mt::GameObject* item : cards) {
    item->SetActive(false);  // the menu shows the first when it opens
    menu->items.push_back(item);
  }
  auto* prefetch = root->AddComponent<PrefetchShownCard>();
  prefetch->menu = menu;
  prefetch->scenes.push_back(nullptr);  // the launchpad's
  for (const ScreenCard& s : kScreenCards) prefetch->scenes.push_back(s.scene);
  AddArrows(
      panel1, [menu] { menu->SwitchLeft(); }, [menu] { menu->SwitchRight(); });
  return panel1;
}

// The second panel: the launchpad's sets, the ones not yet earned guarded by the rewards.
mt::GameObject* AddSetCards(mt::GameObject* root, Select* menu, MenuRewards& rewards) {
  mt::GameObject* panel2 = kit::Object("SelectContainer2", root);
  menu->selectContainer2 = panel2;
  mt::GameObject* sets = kit::Object("Sets", panel2);
  const Card setCards[] = {
      {"Set0", kLaunchpadSetNames[0], mt::TrMark("Kicks, snares, wobbles and\nhalf-time beats."), "icon_note",
       Color{0.85f, 0.25f, 0.55f, 1}},
      {"Set1", kLaunchpadSetNames[1], mt::TrMark("Stabs, risers, vowels,\narps, leads and pads."), "icon_note",
       Color{0.25f, 0.60f, 0.75f, 1}},
      {"Set2", kLaunchpadSetNames[2], mt::TrMark("A bit of everything,\nready for a drop."), "icon_note",
       Color{0.90f, 0.50f, 0.15f, 1}},
  };
  std::vector<mt::GameObject*> setObjects;
  for (int i = 0; i < 3; ++i) {
    mt::GameObject* item = MakeCard(sets, setCards[i]);
    setObjects.push_back(item);
    std::function<void()> store = i == 0   ? std::function<void()>([menu] { menu->LoadGameDubstep0(); })
                                  : i == 1 ? std::function<void()>([menu] { menu->LoadGameDubstep1(); })
                                           : std::function<void()>([menu] { menu->LoadGameDubstep2(); });
    AddPlay(item, mt::Tr("Play"), setCards[i].color, store)->AddComponent<LoadLevelOnClickAsync>()->levelName =
        kLaunchpadScene;
    item->SetActive(i == 0);
    menu->items2.push_back(item);
  }
  GuardMenuSets(rewards, setObjects);
  AddArrows(
      panel2, [menu] { menu->SwitchLeft2(); }, [menu] { menu->SwitchRight2(); });
  kit::MakeIconButton("Back", panel2, {50, 680}, 64, "icon_arrow_left", mt::ThemeColors::panel, 40,
                      [menu] { menu->CloseSelect2(); });
  mt::GameObject* current = kit::Object("CurrentSet", panel2, {640, 135});  // under the cards, clear of the title
  // Until a set was played there is no last one to name.
  const std::string played =
      mt::PlayerPrefs::HasKey(kLaunchpadSetKey)
          ? mt::Tr("Set played last: {0}", {mt::Tr(kLaunchpadSetNames[GameDubsteb2::StoredSet(false)])})
          : mt::Tr("Pick a set");
  kit::AddLabel(current, played, 26, mt::ThemeColors::gold, 12, 700, 40);
  panel2->SetActive(false);
  return panel2;
}

// Escape: the set panel closes first; with nothing open, a second press quits.
void AddEscapeHandling(mt::GameObject* root, Select* menu, mt::GameObject* panel2) {
  mt::GameObject* notice = kit::Object("QuitNotice", root, {640, 130});
  kit::AddSprite(notice, "rounded_rect", 520, 56, Color{0, 0, 0, 0.7f}, 50);
  mt::GameObject* noticeText = kit::Object("Text", notice);
  kit::AddLabel(noticeText, mt::Tr("Press Escape again to quit"), 26, mt::ThemeColors::text, 51, 500, 50);
  auto* quit = root->AddComponent<QuitOnSecondEscape>();
  quit->notice = notice;
  AddEscapeCloses(root, 20, panel2, [menu] { menu->CloseSelect2(); });
  mt::Ref<QuitOnSecondEscape> quitRef(quit);
  mt::AddBackKeyTarget(root, 0, [quitRef] { return quitRef && quitRef->Press(); });
}

// The menu's music, and in the top bar (beside the balance, the gifts and the shop button) the
// sound controls and the music switch.
void AddMusicAndSoundControls(mt::GameObject* root, mt::GameObject* bar) {
  mt::GameObject* music = kit::Object("Music", root);
  auto* voice = music->AddComponent<mt::AudioSource>();
  voice->clip = SceneClips().Get(screen_clips::kMenuMusic);  // decoded as the temporary goes
  voice->loop = true;
  voice->volume = 0.5f;
  auto* menuMusic = music->AddComponent<MenuMusic>();
  kit::AddSoundControls(bar, {400, 676}, 40);
  mt::GameObject* musicSwitch = kit::MakeButton("MusicSwitch", bar, {740, 672}, 220, 52, mt::Tr("Menu music: on"),
                                                mt::ThemeColors::panel, 40, [menuMusic] { menuMusic->Toggle(); });
  menuMusic->switchText = musicSwitch->Find("Text")->GetComponent<mt::Label>();
}

// The way to the settings, in the top bar's left corner while the screens' cards are shown (the
// set panel has its back button there).
void AddSettingsButton(mt::GameObject* panel1) {
  kit::MakeIconButton("SettingsButton", panel1, {56, 672}, 64, "icon_gear", mt::ThemeColors::panel, layers::kTopBar)
      ->AddComponent<LoadLevelOnClickAsync>()
      ->levelName = kSettingsScene;
}

}  // namespace

void BuildMenuScene() {
  kit::RegisterAppPictures();
  RegisterRecorderPictures();  // the card of the saved takes shows their list
  mt::GameObject* root = kit::Object("Menu", nullptr);
  auto* menu = root->AddComponent<Select>();
  kit::MakeBackground("Background", root, mt::ThemeColors::background, Color{0.20f, 0.10f, 0.32f, 1}, 0);
  mt::GameObject* title = kit::Object("Title", root, {640, 592});
  kit::AddLabel(title, "musictoy", 48, mt::ThemeColors::text, 5, 600, 80)->bold = true;
  MenuRewards rewards = BuildMenuRewards(root);
  AddSettingsButton(AddScreenCards(root, menu));
  mt::GameObject* panel2 = AddSetCards(root, menu, rewards);
  root->AddComponent<MenuKeys>()->menu = menu;
  AddEscapeHandling(root, menu, panel2);
  AddMusicAndSoundControls(root, rewards.topBar);
  AddKeyHelp(root, mt::TrMark("Close what is open, or quit (twice)"));
}

}  // namespace musictoy
