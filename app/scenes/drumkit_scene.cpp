// The drum kit: drums laid out as a kit seen from above, and a column of loop pads (three that
// toggle and loop side by side, one that loops while held).
#include <string>
#include <vector>

#include "app/instruments/game_drum_kit.h"
#include "app/recording/record_system.h"
#include "app/scenes/key_help.h"
#include "app/scenes/midi_pads.h"
#include "app/scenes/recorder_bar.h"
#include "app/scenes/rewards_ui.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_behaviours.h"
#include "app/sound/pack_tempo.h"
#include "engine/platform/translation.h"
#include "engine/render/renderer.h"

namespace musictoy {

namespace {

using mt::Color;

struct DrumPlan {
  const char* name;
  const char* caption;
  ButtonType type;
  int value;  // index into the kit's sounds
  mt::Vec2 position;
  int size;
  Color color;
  bool material;  // cymbals shine through a renderer; skins are tinted sprites
  bool square;    // loop pads are square
};

const Color kSkin{0.86f, 0.84f, 0.80f, 1};
const Color kShell{0.75f, 0.22f, 0.25f, 1};
const Color kBrass{0.95f, 0.75f, 0.30f, 1};
const Color kLoop{0.25f, 0.78f, 0.96f, 1};

// In key order: 1234 / qwer / asdf / zxcv.
const std::vector<DrumPlan> kDrums = {
    {"Crash", mt::TrMark("Crash"), ButtonType::Long, 10, {300, 545}, 170, kBrass, true, false},
    {"TomHigh", mt::TrMark("Tom 1"), ButtonType::Short, 7, {530, 500}, 150, kShell, false, false},
    {"TomMid", mt::TrMark("Tom 2"), ButtonType::Short, 8, {720, 500}, 150, kShell, false, false},
    {"Ride", mt::TrMark("Ride"), ButtonType::Long, 11, {950, 530}, 200, kBrass, true, false},
    {"HatOpen", mt::TrMark("Open hat"), ButtonType::Short, 6, {140, 380}, 150, kBrass, true, false},
    {"Snare", mt::TrMark("Snare"), ButtonType::Short, 2, {380, 330}, 180, kSkin, false, false},
    {"TomLow", mt::TrMark("Floor tom"), ButtonType::Short, 9, {910, 330}, 200, kShell, false, false},
    {"LoopGroove", mt::TrMark("Groove"), ButtonType::LoopToggle, 12, {1180, 590}, 120, kLoop, false, true},
    {"HatClosed", mt::TrMark("Hi-hat"), ButtonType::Short, 5, {150, 225}, 150, kBrass, true, false},
    {"Rim", mt::TrMark("Rim"), ButtonType::Short, 3, {400, 160}, 100, kSkin, false, false},
    {"Kick", mt::TrMark("Kick"), ButtonType::Short, 0, {640, 230}, 250, kShell, false, false},
    {"LoopBreak", mt::TrMark("Break"), ButtonType::LoopToggle, 13, {1180, 450}, 120, kLoop, false, true},
    {"Clap", mt::TrMark("Clap"), ButtonType::Short, 4, {290, 160}, 100, kSkin, false, false},
    {"Kick2", mt::TrMark("Kick 2"), ButtonType::Short, 1, {860, 155}, 120, kShell, false, false},
    {"LoopShaker", mt::TrMark("Shaker"), ButtonType::LoopToggle, 14, {1180, 310}, 120, kLoop, false, true},
    {"LoopBass", mt::TrMark("Bass (hold)"), ButtonType::LoopHold, 15, {1180, 170}, 120, kLoop, false, true},
};

constexpr int kDrumDepth = layers::kContent + 10;

SoundButtonDrumKit* MakeDrum(mt::GameObject* parent, const DrumPlan& plan) {
  mt::GameObject* o = kit::Object(plan.name, parent, plan.position);
  auto* drum = o->AddComponent<SoundButtonDrumKit>();
  drum->type = plan.type;
  drum->value = static_cast<ButtonValue>(plan.value);
  const std::string picture = plan.square ? "pad" : "drum_head";
  if (plan.material) {
    auto* hit = o->AddComponent<mt::Widget>();
    hit->SetDimensions(plan.size, plan.size);
    hit->acceptsEvents = true;
    auto* r = o->AddComponent<mt::MeshRenderer>();
    r->size = {static_cast<float>(plan.size), static_cast<float>(plan.size)};
    r->material = mt::Material("cymbal", plan.color, picture);
    r->sortingOrder = kDrumDepth;
    drum->activeMaterial = mt::Material("cymbal_hit", Color{1, 0.97f, 0.85f, 1}, picture);
  } else {
    kit::AddSprite(o, picture, plan.size, plan.size, plan.color, kDrumDepth)->acceptsEvents = true;
  }
  mt::GameObject* text = kit::Object("Caption", o, {0, plan.square ? -20.0f : 0.0f});
  const Color ink = plan.material ? Color{0.2f, 0.15f, 0.05f, 1} : Color{0.12f, 0.1f, 0.1f, 1};
  kit::AddLabel(text, mt::Tr(plan.caption), 20, ink, kDrumDepth + 2, plan.size - 10, 30)->bold = true;
  mt::GameObject* hint = kit::Object("KeyHint", o, {0, -plan.size / 2.0f + 16});
  kit::AddLabel(hint, "", 16, Color{0, 0, 0, 0.55f}, kDrumDepth + 2, 30, 22);
  if (plan.type == ButtonType::LoopToggle || plan.type == ButtonType::LoopHold) {
    mt::Ref<SoundButtonDrumKit> ref(drum);
    AddLoopMark(o, {plan.size / 2.0f - 16, plan.size / 2.0f - 16}, kDrumDepth + 3,
                [ref] { return ref && ref->playLoopFlag; });
  }
  return drum;
}

// Locked drums: the ride opens with a rewarded video (a lock item of the drum kit's list), the
// break loop once it was bought in the menu's shop. A locked drum is hidden behind a placeholder,
// so neither a touch nor the keyboard plays it.
void GuardDrumKitContent(mt::GameObject* root, RewardedVideoController* rvc, mt::GameObject* kitObj) {
  mt::GameObject* ride = kitObj->Find("Ride");
  mt::GameObject* loopBreak = kitObj->Find("LoopBreak");

  auto* rideLock = kit::Object("RideLock", root)->AddComponent<LockItem>();
  rideLock->typeLock = TypeOfLock::Simple;
  rideLock->lockOnStart = true;
  rideLock->useGlobalLock = false;
  mt::Ref<LockItem> rideRef(rideLock);
  mt::GameObject* ridePlaceholder = rewards_ui::BuildLockPlaceholder(
      kitObj, "RideLocked", {ride->transform.localPosition.x, ride->transform.localPosition.y}, {200, 200},
      mt::Tr("Ride: watch a video"), kDrumDepth + 5, [rideRef] {
        if (rideRef) rideRef->ShowLockDialog();
      });
  ridePlaceholder->SetActive(false);  // the item shows it while it is locked
  rideLock->localLockUI = ridePlaceholder;
  rvc->lockItems.resize(rewards_ui::kDrumKitLockList + 1);  // the other lists' numbers belong to other screens
  rvc->lockItems[rewards_ui::kDrumKitLockList].listItems.push_back(ListItem{rideLock});

  const bool breakOpen = ShopListItem::IsStoredUnlocked(rewards_ui::kBreakLoopContent);
  mt::GameObject* breakPlaceholder = rewards_ui::BuildLockPlaceholder(
      kitObj, "LoopBreakLocked", {loopBreak->transform.localPosition.x, loopBreak->transform.localPosition.y},
      {120, 120}, mt::Tr("Buy it in the\nmenu's shop"), kDrumDepth + 5);
  breakPlaceholder->SetActive(!breakOpen);
  loopBreak->SetActive(breakOpen);

  auto* gate = kit::Object("DrumGate", root)->AddComponent<rewards_ui::ContentGate>();
  gate->rules.push_back({ride, [rideRef] { return rideRef && rideRef->available; }});
}

// The sixteen clips of the kit, in the order the drums' values index them.
void AddDrumSounds(GameDrumKit* screen, const SceneClips& clips) {
  for (const char* name : screen_clips::kDrums) screen->drumSounds.push_back(clips.Get(name));
}

// The top bar: back, sound controls, title, recorder, beat light, MIDI learn and "stop all".
kit::TopBar AddTopBar(mt::GameObject* root, GameDrumKit* screen) {
  kit::TopBarPlan plan;
  plan.title = mt::Tr("Drum kit");
  plan.recorderPrefix = "DrumKit";
  plan.beatLight = true;
  plan.midiLearn = true;
  plan.stopAll = [screen] { screen->StopAllSounds(); };
  return kit::AddInstrumentTopBar(root, plan);
}

// The drums, on the keyboard, guarded where locked, and on a MIDI controller by General MIDI.
void AddDrums(mt::GameObject* root, GameDrumKit* screen, RewardedVideoController* rvc, const kit::TopBar& top) {
  mt::GameObject* kitObj = kit::Object("Kit", root);
  auto* keyboard = root->AddComponent<PadKeyboard>();
  keyboard->skipHidden = false;  // a key belongs to its drum: a locked one keeps its key silent
  keyboard->what = mt::TrMark("Play the drums");
  std::vector<mt::GameObject*> drums;
  std::vector<std::string> names;
  for (const DrumPlan& plan : kDrums) {
    SoundButtonDrumKit* drum = MakeDrum(kitObj, plan);
    screen->soundButtonsAll.push_back(drum);
    keyboard->pads.push_back(drum->GetGameObject());
    drums.push_back(drum->GetGameObject());
    names.push_back(plan.name);
  }
  GuardDrumKitContent(root, rvc, kitObj);
  // The key of a locked drum says, in the recorder's toast, why it plays nothing and how it opens
  // (the ride by a video, the break loop in the shop: the two the kit locks).
  keyboard->playHidden = [](mt::GameObject* drum) {
    RecordSystem* recorder = RecordSystem::Instance.Get();
    mt::GameObject* caption = drum->Find("Caption");
    mt::Label* name = caption ? caption->GetComponent<mt::Label>() : nullptr;
    if (!recorder || !name) return;
    recorder->MakeToast(drum->name == "Ride" ? mt::Tr("{0} is locked: watch a video to play it", {name->text})
                                             : mt::Tr("{0} is locked: buy it in the menu's shop", {name->text}));
  };
  // Drums are named by their place in the kit: a locked one keeps its note and plays nothing.
  AddMidiPads(root, drums, GeneralMidiDrumMap(names), "drumkit", top.bar, top.midiLearnAt, root, kMidiLearnStatusAt,
              kit::kTopBarDepth)
      ->skipHidden = false;
}

}  // namespace

void BuildDrumKitScene() {
  kit::RegisterAppPictures();
  mt::GameObject* root = kit::Object("DrumKit", nullptr);
  auto* screen = root->AddComponent<GameDrumKit>();
  const SceneClips clips;
  AddDrumSounds(screen, clips);
  AudioPlayer* player = kit::AddAudioPlayer(root, pack::kDrumKit);
  RewardedVideoController* rvc = rewards_ui::BuildRewardsController(root, {640, 360}, {400, 300});
  kit::MakeBackground("Background", root, Color{0.06f, 0.05f, 0.05f, 1}, Color{0.30f, 0.18f, 0.12f, 1}, 0);
  mt::GameObject* rug = kit::Object("Rug", root, {600, 330});
  kit::AddSprite(rug, "circle", 1000, 640, Color{0.35f, 0.12f, 0.14f, 0.35f}, 5)->type = mt::SpriteType::Simple;
  const kit::TopBar top = AddTopBar(root, screen);
  // The tempo, which can be set, and the metronome's switch in the free corner left of the crash,
  // the top bar being full. The loops follow the tempo; the one-shots are as they are.
  kit::TempoPlan tempo;
  tempo.player = player;
  tempo.tempo = pack::kDrumKit;
  tempo.loops = {"kit_loop_groove", "kit_loop_break", "kit_loop_shaker", "kit_loop_bass"};
  tempo.key = LoopTempo::kDrumKitKey;
  tempo.what = "Drum kit";
  kit::AddTempoControl(root, {112, 617}, 196, tempo, kDrumDepth);
  Metronome* metronome = kit::AddMetronomeSwitch(
      root, {112, 562}, 196, 60,
      kit::MetronomePlan{kDrumKitScene, player, clips.Get(screen_clips::kClick), clips.Get(screen_clips::kClickAccent)},
      kDrumDepth);
  CountInWithMetronome(top.recorder, metronome);
  AddDrums(root, screen, rvc, top);
  AddEscapeToBack(root, top.back);
  AddKeyHelp(root, mt::TrMark("Back to the menu"));
}

}  // namespace musictoy
