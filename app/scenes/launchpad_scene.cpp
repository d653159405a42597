// The dubstep launchpad: three sets of sixteen pads in one grid (eight one-shots over six held loops
// and two solo loops that stop the others), each set with its own background and its own kind of
// look; beside the grid the beat of the running loops, "stop all" and the latch switch.
#include <array>
#include <string>

#include "app/instruments/game_dubsteb2.h"
#include "app/instruments/sound_button_dubstep.h"
#include "app/scenes/key_help.h"
#include "app/scenes/midi_pads.h"
#include "app/scenes/recorder_bar.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_behaviours.h"
#include "app/sound/audio_player.h"
#include "app/sound/pack_tempo.h"
#include "engine/platform/translation.h"
#include "engine/render/renderer.h"
#include "engine/ui/grid.h"
#include "engine/ui/tween.h"

namespace musictoy {

namespace {

using mt::Color;

// Captions by clip; no two pads of a set share one (the loops of a kind say what they hold).
const std::array<const char*, 16> kShotNames = {
    mt::TrMark("Kick"),     mt::TrMark("Snare"),  mt::TrMark("Clap"),  mt::TrMark("Hat"),
    mt::TrMark("Open hat"), mt::TrMark("Wobble"), mt::TrMark("Growl"), mt::TrMark("Yoi"),
    mt::TrMark("Stab"),     mt::TrMark("Stab 2"), mt::TrMark("Riser"), mt::TrMark("Fall"),
    mt::TrMark("Impact"),   mt::TrMark("Oh"),     mt::TrMark("Ah"),    mt::TrMark("Yeah")};
const std::array<const char*, 16> kLoopNames = {
    mt::TrMark("Half-time"), mt::TrMark("Heavy"),       mt::TrMark("Hats"),        mt::TrMark("Four"),
    mt::TrMark("Break"),     mt::TrMark("Wobble bass"), mt::TrMark("Fast wobble"), mt::TrMark("Growl bass"),
    mt::TrMark("Sub"),       mt::TrMark("Arp"),         mt::TrMark("Lead"),        mt::TrMark("Pad"),
    mt::TrMark("Chords"),    mt::TrMark("Rise"),        mt::TrMark("Chops"),       mt::TrMark("Yeah chant")};

enum class Look { Tint, SpriteSwap, Material };

struct SetPlan {
  std::array<int, 8> shots;  // values of the one-shot pads (top two rows)
  std::array<int, 8> loops;  // values of the held-loop pads (bottom two rows)
  Color shotColor, loopColor;
  Color backBottom, backTop;
  Look look;
};

const std::array<SetPlan, 3> kSets = {{
    {{0, 1, 2, 3, 4, 5, 6, 7},
     {0, 1, 2, 3, 4, 5, 6, 7},
     {0.98f, 0.36f, 0.55f, 1},
     {0.25f, 0.78f, 0.96f, 1},
     {0.05f, 0.03f, 0.10f, 1},
     {0.45f, 0.10f, 0.40f, 1},
     Look::Tint},
    {{8, 9, 10, 11, 12, 13, 14, 15},
     {8, 9, 10, 11, 12, 13, 14, 15},
     {0.62f, 0.45f, 1.0f, 1},
     {0.30f, 0.95f, 0.70f, 1},
     {0.02f, 0.06f, 0.10f, 1},
     {0.08f, 0.35f, 0.45f, 1},
     Look::SpriteSwap},
    {{0, 1, 2, 5, 10, 12, 13, 15},
     {0, 5, 6, 8, 9, 11, 12, 14},
     {1.0f, 0.62f, 0.22f, 1},
     {0.95f, 0.30f, 0.30f, 1},
     {0.08f, 0.04f, 0.02f, 1},
     {0.45f, 0.22f, 0.05f, 1},
     Look::Material},
}};

constexpr int kPadSize = 110;
constexpr int kPadDepth = layers::kContent + 10;

Color Dim(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color Lighten(Color c, float k) { return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a}; }

// The pad's face in its set's look: a tint that lights up white when held, a picture swapped for
// the lit one, or a material lit towards white.
void AddPadLook(mt::GameObject* o, SoundButtonDubstep* pad, Look look, Color color) {
  switch (look) {
    case Look::Tint:  // held, the pad lights up white
      kit::AddSprite(o, "pad", kPadSize, kPadSize, Dim(color, 0.8f), kPadDepth)->acceptsEvents = true;
      break;
    case Look::SpriteSwap:
      kit::AddSprite(o, "pad", kPadSize, kPadSize, color, kPadDepth)->acceptsEvents = true;
      pad->defaultSprite = "pad";
      pad->activeSprite = "pad_lit";
      break;
    case Look::Material: {
      auto* hit = o->AddComponent<mt::Widget>();
      hit->SetDimensions(kPadSize, kPadSize);
      hit->acceptsEvents = true;
      auto* r = o->AddComponent<mt::MeshRenderer>();
      r->size = {static_cast<float>(kPadSize), static_cast<float>(kPadSize)};
      r->material = mt::Material("pad_default", Dim(color, 0.75f), "pad");
      r->sortingOrder = kPadDepth;
      // Lit towards white but keeping its hue, so the white caption stays readable.
      pad->activeMaterial = mt::Material("pad_active", Lighten(color, 0.45f), "pad_lit");
      break;
    }
  }
}

SoundButtonDubstep* MakePad(mt::GameObject* grid, const std::string& name, const SetPlan& plan, ButtonType type,
                            int value, const char* caption) {
  mt::GameObject* o = kit::Object(name, grid);
  const Color color = type == ButtonType::Short ? plan.shotColor : plan.loopColor;
  auto* pad = o->AddComponent<SoundButtonDubstep>();
  pad->type = type;
  pad->value = static_cast<ButtonValue>(value);
  AddPadLook(o, pad, plan.look, color);
  mt::GameObject* text = kit::Object("Caption", o, {0, -12});
  mt::Label* label = kit::AddLabel(text, mt::Tr(caption), 20, mt::ThemeColors::text, kPadDepth + 2, kPadSize - 4, 30);
  label->bold = true;
  label->outlineColor = Color{0.05f, 0.03f, 0.08f, 0.85f};  // readable on a lit pad too
  if (type != ButtonType::Short) {
    // How the loop pad plays, in a word: held, or tapped to play alone.
    mt::GameObject* tag = kit::Object("HowToPlay", o, {0, -36});
    kit::AddLabel(tag, type == ButtonType::LoopToggle ? mt::Tr("tap: solo") : mt::Tr("hold"), 14, Color{1, 1, 1, 0.75f},
                  kPadDepth + 2, kPadSize - 12, 20);
  }
  mt::GameObject* hint = kit::Object("KeyHint", o, {-kPadSize / 2.0f + 18, kPadSize / 2.0f - 16});
  kit::AddLabel(hint, "", 16, Color{1, 1, 1, 0.7f}, kPadDepth + 2, 30, 24);
  if (type != ButtonType::Short) {
    mt::Ref<SoundButtonDubstep> ref(pad);
    AddLoopMark(o, {kPadSize / 2.0f - 18, kPadSize / 2.0f - 18}, kPadDepth + 3,
                [ref] { return ref && ref->playLoopFlag; });
  }
  o->SetActive(false);  // the screen shows its chosen set when it lays the grid out
  return pad;
}

// What the launchpad's builders hand on to each other, filled in the order the screen is built.
struct LaunchpadParts {
  mt::GameObject* root = nullptr;
  GameDubsteb2* screen = nullptr;
  mt::GameObject* game = nullptr;
  mt::GameObject* bar = nullptr;
  mt::GameObject* back = nullptr;
  mt::Vec2 midiLearnAt;
  mt::GameObject* gridObj = nullptr;
  PadKeyboard* keyboard = nullptr;
  mt::GameObject* helpWin = nullptr;
  AudioPlayer* player = nullptr;
  RecordSystem* recorder = nullptr;
};

// The screen's behaviour on the root, with its one-shot and loop sounds.
void AddScreen(LaunchpadParts& lp, const SceneClips& clips) {
  lp.root->AddComponent<ButtonTypes>();
  lp.screen = lp.root->AddComponent<GameDubsteb2>();
  lp.screen->oneshotSounds = clips.Numbered(screen_clips::kDubShots);
  lp.screen->loopSounds = clips.Numbered(screen_clips::kDubLoops);
  lp.screen->repoOnFirstFrame = true;
}

// A base background and one a set, shown by the screen for the set in play.
void AddBackgrounds(LaunchpadParts& lp) {
  mt::GameObject* backgrounds = kit::Object("Backgrounds", lp.root);
  kit::MakeBackground("Base", backgrounds, mt::ThemeColors::background, mt::ThemeColors::panel, 0);
  for (size_t s = 0; s < kSets.size(); ++s) {
    mt::GameObject* bg =
        kit::MakeBackground("Background" + std::to_string(s), backgrounds, kSets[s].backBottom, kSets[s].backTop, 2);
    bg->SetActive(false);
    lp.screen->backGrounds.push_back(bg);
  }
}

// The game window fades in; when it is in, the screen opens.
void AddFadingGameWindow(LaunchpadParts& lp) {
  lp.game = kit::Object("GameWindow", lp.root);
  lp.screen->gameWindow = lp.game;
  auto* fade = lp.game->AddComponent<mt::Widget>();  // an alpha group for the opening fade
  fade->SetDimensions(kit::kCanvasWidth, kit::kCanvasHeight);
  auto* tween = lp.game->AddComponent<mt::TweenAlpha>();
  tween->from = 0;
  tween->to = 1;
  tween->duration = 0.25f;
  tween->onFinished += mt::Callback::Bind(lp.screen, &GameDubsteb2::Open);
}

// The top bar: back, sound controls, the set's title, MIDI learn and help; the recorder left of
// the pads.
void AddTopBar(LaunchpadParts& lp) {
  GameDubsteb2* screen = lp.screen;
  kit::TopBarPlan plan;
  const char* setName = kLaunchpadSetNames[GameDubsteb2::StoredSet(false)];
  plan.title = mt::Tr("Dubstep launchpad: {0}", {mt::Tr(setName)});
  plan.midiLearn = true;
  plan.help = [screen] { screen->ShowLevelHelp(); };
  const kit::TopBar top = kit::AddInstrumentTopBar(lp.game, plan);
  lp.bar = top.bar;
  lp.back = top.back;
  lp.midiLearnAt = top.midiLearnAt;
  // The recorder sits in the empty column left of the pads.
  lp.recorder = AddRecorderBar(lp.game, {190, 570}, "Launchpad");
  AddRecordingsButton(lp.game, {190, 510}, 240);
}

// The grid the screen lays the chosen set's pads out in, and the cell size it lays them by.
void AddGrid(LaunchpadParts& lp) {
  mt::GameObject* ref = kit::Object("SetGrid", lp.game, {-500, -500});
  auto* cell = ref->AddComponent<mt::Widget>();
  cell->SetDimensions(kPadSize, kPadSize);
  lp.screen->setGrid = cell;
  lp.gridObj = kit::Object("Grid", lp.game, {640, 370});
  auto* grid = lp.gridObj->AddComponent<mt::Grid>();
  grid->maxPerLine = 4;
  grid->centered = true;
  lp.screen->grid = grid;
}

// Every set's sixteen pads, on the keyboard and on a MIDI pad controller.
void AddPads(LaunchpadParts& lp) {
  GameDubsteb2* screen = lp.screen;
  lp.keyboard = lp.root->AddComponent<PadKeyboard>();
  lp.keyboard->what = mt::TrMark("Play the pads");
  std::vector<mt::GameObject*> allPads;
  for (size_t s = 0; s < kSets.size(); ++s) {
    const SetPlan& plan = kSets[s];
    auto& widgets = s == 0 ? screen->gridButtons : s == 1 ? screen->gridButtons2 : screen->gridButtons3;
    for (int i = 0; i < 16; ++i) {
      const bool shot = i < 8;
      const int value = shot ? plan.shots[i] : plan.loops[i - 8];
      const std::string name = "Set" + std::to_string(s) + "_Pad" + (i < 9 ? "0" : "") + std::to_string(i + 1);
      // The last two loop pads of a set are solo pads: a tap stops every loop and plays theirs.
      const ButtonType type = shot ? ButtonType::Short : i >= 14 ? ButtonType::LoopToggle : ButtonType::LoopHold;
      SoundButtonDubstep* pad =
          MakePad(lp.gridObj, name, plan, type, value, shot ? kShotNames[value] : kLoopNames[value]);
      widgets.push_back(pad->GetGameObject()->GetComponent<mt::Widget>());
      screen->soundButtonsAll.push_back(pad);
      lp.keyboard->pads.push_back(pad->GetGameObject());
      allPads.push_back(pad->GetGameObject());
    }
  }
  // A pad controller's 4×4 grid, C1 (36) to D#2 (51), each pad where it is on the controller.
  AddMidiPads(lp.root, allPads, PadGridNotes(36, 4, 4), "launchpad", lp.bar, lp.midiLearnAt, lp.game,
              kMidiLearnStatusAt, kit::kTopBarDepth);
}

// Beside the grid: the tempo and the beat of the running loops, "stop all", the latch switch and
// the metronome.
void AddLoopControls(LaunchpadParts& lp, const SceneClips& clips) {
  GameDubsteb2* screen = lp.screen;
  mt::GameObject* side = kit::Object("LoopControls", lp.game, {1100, 0});
  kit::AddTempoLabel(side, {0, 608}, pack::kLaunchpad, 40, 220);
  kit::AddBeatLight(side, {0, 560}, 40);
  kit::MakeButton("StopAll", side, {0, 450}, 220, 64, mt::Tr("Stop all loops"), Color{0.80f, 0.25f, 0.30f, 1}, 40,
                  [screen] { screen->StopAllSounds(); });
  mt::GameObject* latch =
      kit::MakeButton("Latch", side, {0, 340}, 220, 64, mt::Tr("Latch: off"), mt::ThemeColors::panel, 40);
  mt::Ref<mt::Label> latchText = latch->Find("Text")->GetComponent<mt::Label>();
  latch->GetComponent<mt::Button>()->onClick += mt::Callback::Named(latch, "Latch", [screen, latchText] {
    screen->SetLatch(!screen->latch);
    if (latchText) latchText->text = screen->latch ? mt::Tr("Latch: on") : mt::Tr("Latch: off");
  });
  mt::GameObject* latchHelp = kit::Object("LatchHelp", side, {0, 280});
  kit::AddLabel(latchHelp, mt::Tr("On: a click keeps a\n\"hold\" pad looping"), 16, mt::ThemeColors::muted, 40, 220,
                44);
  Metronome* metronome =
      kit::AddMetronomeSwitch(side, {0, 200}, 220, 64,
                              kit::MetronomePlan{kLaunchpadScene, lp.player, clips.Get(screen_clips::kClick),
                                                 clips.Get(screen_clips::kClickAccent)},
                              40);
  CountInWithMetronome(lp.recorder, metronome);
}

// The help window covers the pads; its backdrop takes the touches meant for them.
void AddHelpWindow(LaunchpadParts& lp) {
  GameDubsteb2* screen = lp.screen;
  lp.helpWin = kit::Object("HelpWindow", lp.root, {640, 360});
  screen->helpWindow = lp.helpWin;
  kit::AddSprite(lp.helpWin, "white", kit::kCanvasWidth, kit::kCanvasHeight, Color{0, 0, 0, 0.6f}, 100)->acceptsEvents =
      true;
  mt::GameObject* panel = kit::Object("Panel", lp.helpWin);
  kit::AddSprite(panel, "panel", 760, 460, mt::ThemeColors::panel, 101);
  mt::GameObject* text = kit::Object("Text", panel, {0, 75});
  kit::AddLabel(text,
                mt::Tr("Tap a pad in the top rows for a one-shot.\n"
                       "Hold a \"hold\" pad to loop it; with Latch on,\n"
                       "a click keeps it looping until the next click.\n"
                       "A \"tap: solo\" pad stops every loop and plays its own.\n"
                       "Loops join in time with the loops that play.\n"
                       "Loops play quieter while this help is open."),
                26, mt::ThemeColors::text, 102, 700, 260);
  // The keys in the letters of the user's layout, which the pad keyboard keeps up to date.
  mt::GameObject* keys = kit::Object("Keys", panel, {0, -100});
  lp.keyboard->keysLabel = kit::AddLabel(keys, "", 26, mt::ThemeColors::gold, 102, 700, 50);
  lp.keyboard->keysText = mt::Tr("Keys {0} / {1} / {2} / {3} play the pads.");
  kit::MakeButton("Close", panel, {0, -170}, 220, 70, mt::Tr("Got it"), mt::ThemeColors::accent, 103,
                  [screen] { screen->CloseLevelHelp(); });
  lp.helpWin->SetActive(false);
}

}  // namespace

void BuildLaunchpadScene() {
  kit::RegisterAppPictures();
  LaunchpadParts lp;
  lp.root = kit::Object("Launchpad", nullptr);
  // The clips the screen asks for are decoded when this goes, at the end of the build.
  const SceneClips clips;
  AddScreen(lp, clips);
  lp.player = kit::AddAudioPlayer(lp.root, pack::kLaunchpad);
  AddBackgrounds(lp);
  AddFadingGameWindow(lp);
  AddTopBar(lp);
  AddGrid(lp);
  AddPads(lp);
  AddLoopControls(lp, clips);
  AddHelpWindow(lp);
  GameDubsteb2* screen = lp.screen;
  AddEscapeCloses(lp.root, 100, lp.helpWin, [screen] { screen->CloseLevelHelp(); });
  AddEscapeToBack(lp.root, lp.back);
  AddKeyHelp(lp.root, mt::TrMark("Close the help, or back to the menu"));
}

}  // namespace musictoy
