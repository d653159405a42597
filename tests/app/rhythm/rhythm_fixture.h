/*
 * Builds a playable rhythm screen in code, steps it frame by frame and reads back what the player
 * would see and hear. The constructor prepares clips, input and audio, then Build wires the
 * controller to its pads, templates and labels; tests open a game, run Frames and inspect notes,
 * popups or the output level. Build appends to the fixture's lists, so it is meant to run once per
 * fixture. The audio offset, microphone level and console logging are shared by the whole process,
 * so the destructor puts them back.
 */
#pragma once
// A small rhythm game screen for tests: one set of pads in each mode, notes that fall 200 units
// along their pad, a hit window of [-60, -20], constant clips, the headless output, and the
// carousel when a test asks for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/sound_folder.h"
#include "app/rhythm/audio_offset.h"
#include "app/rhythm/game_hero.h"
#include "app/rhythm/hero_select.h"
#include "app/rhythm/mic_input.h"
#include "app/rhythm/point.h"
#include "app/rhythm/sound_button.h"
#include "app/sound/sound_player.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/input/touch_pad.h"
#include "engine/platform/player_prefs.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_input.h"

namespace musictoy {

namespace apptest {

struct RhythmFixture : ::testing::Test {
  // This matches the default frame length only. A test that changes `frame` renders a different
  // number of samples per step, and LastFrameLevel would then no longer look at the middle of the
  // frame.
  static constexpr int kFrameSamples = 800;  // 48000 / 60
  static constexpr float kFrom = 100, kTo = -100;
  // Notes move towards negative x, so kMax is the edge where they enter the window and kMin the
  // edge where they leave. They enter after 120 of the 200 units and leave after 160, which makes
  // the window a fifth of the fall.
  static constexpr int kMin = -60, kMax = -20;
  static constexpr float kTrackLevel = 0.001f;  // the backing track, under the pads

  // Members are destroyed in reverse order, so the engine goes before the audio output and the
  // sound files it plays from. Keep this order when adding members.
  SoundFolder folder;
  HeadlessAudio audio;
  mt::Engine engine;
  mt::LogCapture log;
  // Seconds per step. Tests may set another value before running frames to try other frame rates.
  double frame = 1.0 / 60.0;

  GameHero* hero = nullptr;
  HeroSelect* select = nullptr;
  mt::GameObject *mode2d = nullptr, *mode3d = nullptr, *mode2dGame = nullptr, *scorePanel = nullptr;
  mt::GameObject *selectContainer = nullptr, *gameContainer = nullptr, *endContainer = nullptr;
  mt::GameObject *container0 = nullptr, *container1 = nullptr;
  std::vector<SoundButton*> flat, pads3d, lanes;
  std::vector<mt::GameObject*> cards;
  mt::AudioSource* music = nullptr;

  // The pad levels double from 0.01 to 0.08, so the level of a mix tells which pads are sounding:
  // 0.05 can only be pads 0 and 2.
  RhythmFixture() {
    // One clip per pad at its own level, a tenth of a second long (six frames).
    for (int i = 0; i < 4; ++i) folder.Add("n" + std::to_string(i), 0.01f * (1 << i), 4800);
    // Ten seconds at 48000 samples a second, at a tenth of the quietest pad's level, so the track
    // can be told apart from the pads.
    folder.Add("track", kTrackLevel, 480000);
    // Clips cached by an earlier test would come from that test's folder, so the cache is emptied
    // before Build loads anything.
    mt::Resources::ClearCache();
    mt::Log::SetConsoleEnabled(false);
    // A fixed seed makes the random choices repeat from run to run.
    mt::Random::InitState(11);
    mt::UiInput::Install(engine);
    mt::AudioEngine::EnsureAttached();  // the output renders from the first frame on
    // The offset is kept in the preferences and shifts how presses are judged, so each test starts
    // from zero and leaves zero behind.
    AudioOffset::Store(0);
    // Gives code that goes back to the menu a scene to load.
    engine.RegisterScene("menu", [] { mt::GameObject::Create("MenuRoot"); });
  }
  ~RhythmFixture() override {
    mt::Log::SetConsoleEnabled(true);
    MicInput::MicLoudness = 0;
    AudioOffset::Store(0);
  }

  static mt::GameObject* Obj(const std::string& name, mt::GameObject* parent, mt::Vec3 at = {}) {
    mt::GameObject* o = mt::GameObject::Create(name, parent);
    o->transform.localPosition = at;
    return o;
  }
  static SoundButton* Pad(const std::string& name, mt::GameObject* parent, mt::Vec3 at, int value) {
    mt::GameObject* o = Obj(name, parent, at);
    auto* s = o->AddComponent<mt::Sprite>();
    s->spriteName = "white";
    s->SetDimensions(200, 80);
    s->acceptsEvents = true;
    auto* pad = o->AddComponent<SoundButton>();
    pad->value = static_cast<ButtonValue>(value);
    return pad;
  }
  static mt::GameObject* MakePoint(mt::GameObject* pad) {
    mt::GameObject* o = mt::GameObject::Create("Point", pad);
    o->AddComponent<mt::Sprite>()->SetDimensions(20, 20);
    auto* tween = o->AddComponent<mt::TweenPosition>();
    // No duration is set on the fall here; tests choose it through the controller's startSpeed. A
    // value of 4 spreads the 200 units over 4 seconds, 50 units a second.
    tween->from = {kFrom, 0, 0};
    tween->to = {kTo, 0, 0};
    // The note stands at the top from the moment it is made, so its position is right even before
    // the tween's first step.
    o->transform.localPosition = tween->from;
    auto* p = o->AddComponent<Point>();
    p->min_X = kMin;
    p->max_X = kMax;
    // Reaching the end of the fall is reported to the note itself, through the same template for
    // spawned and hand-placed notes.
    tween->onFinished += mt::Callback::Bind(p, &Point::TweenEnd);
    return o;
  }
  static mt::GameObject* MakePopup(mt::GameObject* pad) {
    mt::GameObject* o = mt::GameObject::Create("GoodAndMiss", pad);
    o->transform.localPosition = {5, 5, 0};  // the controller centres it
    o->AddComponent<mt::Widget>();
    auto* face = o->AddComponent<GoodAndMiss>();
    face->good = mt::GameObject::Create("Good", o);
    face->miss = mt::GameObject::Create("Miss", o);
    auto* fade = o->AddComponent<mt::TweenAlpha>();
    fade->from = 1;
    fade->to = 0;
    // Half a second is 30 frames at the default rate; after that the finished fade calls EndTween.
    fade->duration = 0.5f;
    fade->onFinished += mt::Callback::Bind(face, &GoodAndMiss::EndTween);
    return o;
  }

  // Builds the screen; `lanesCount` lanes in the game set, `cardsCount` carousel items.
  void Build(int lanesCount = 3, bool withSelect = false, int cardsCount = 3) {
    // All wiring happens inside this build bracket, so the components have their fields before the
    // first frame runs.
    engine.BeginBuild();
    mt::GameObject* root = Obj("Rhythm", nullptr);
    hero = root->AddComponent<GameHero>();
    mt::GameObject* sound = Obj("Sound", root);
    auto* player = sound->AddComponent<SoundPlayer>();
    auto* one = Obj("OneShot", sound)->AddComponent<mt::AudioSource>();
    auto* loop = Obj("Loop", sound)->AddComponent<mt::AudioSource>();
    player->oneShotSoundsSource = one;
    player->loopSoundSource = loop;
    player->sources = {one, loop};
    for (int i = 0; i < 4; ++i) hero->easyLoopSounds.push_back(Key("n" + std::to_string(i)));
    music = Obj("Music", root)->AddComponent<mt::AudioSource>();
    // The folder holds the pad clips as well, so the track is picked out by name.
    for (const mt::AudioClipPtr& clip : mt::Resources::LoadAll("Sounds"))
      if (clip->Name() == "track") music->clip = clip;
    hero->musics.emplace_back(music);
    // Three lives: the third mistake ends a game unless a test adds another life.
    hero->maxHP = 3;
    hero->spritesPoint = {"p0", "p1", "p2", "p3"};
    hero->spriteLosePoint = "lost";
    // The templates are functions, not objects in the scene. Each call makes a new note or popup
    // under the given pad.
    hero->pointTemplate = MakePoint;
    hero->goodAndMissTemplate = MakePopup;
    hero->btnRotateOff = "off";
    hero->btnRotateOn = "on";
    auto* touchPad = root->AddComponent<mt::TouchPad>();
    touchPad->SetEnabled(false);
    hero->touchPad = touchPad;
    gameContainer = Obj("Game", root);
    mode2d = Obj("Mode2d", gameContainer);
    mode3d = Obj("Mode3d", gameContainer);
    mode2dGame = Obj("Mode2dGame", gameContainer);
    hero->mode2d = mode2d;
    hero->mode3d = mode3d;
    hero->mode2dGame = mode2dGame;
    mt::GameObject* flatItem = Obj("Flat", mode2d);
    for (int i = 0; i < 2; ++i) flat.push_back(Pad("Pad" + std::to_string(i), flatItem, {340.0f + 300 * i, 360, 0}, i));
    // The pad sets start hidden, so a set that is active later was shown by the controller.
    flatItem->SetActive(false);
    hero->gameItems.emplace_back(flatItem);
    mt::GameObject* parent3d = Obj("Items3d", mode3d, {640, 360, 0});
    hero->items3dParent = parent3d;
    mt::GameObject* item3d = Obj("Item3d", parent3d);
    // These positions are relative to the parent at (640, 360), which puts the pads at x 340 and
    // 940. Their values 2 and 3 differ from the flat pads' 0 and 1.
    for (int i = 0; i < 2; ++i)
      pads3d.push_back(Pad("Pad" + std::to_string(i), item3d, {-300.0f + 600 * i, 0, 0}, 2 + i));
    item3d->SetActive(false);
    hero->gameItems3d.emplace_back(item3d);
    mt::GameObject* gameItem = Obj("GameItem", mode2dGame);
    // Lanes are 200 wide and 250 apart, so a touch at the centre of one, such as (240, 200) for
    // the first, cannot reach its neighbour. The remainder keeps values within 0 to 3: a fifth
    // lane gets 0 again.
    for (int i = 0; i < lanesCount; ++i)
      lanes.push_back(Pad("Lane" + std::to_string(i), gameItem, {240.0f + 250 * i, 200, 0}, i % 4));
    gameItem->SetActive(false);
    hero->gameItems_gameMode.emplace_back(gameItem);
    mt::GameObject* rotate = Obj("BtnRotate", gameContainer);
    rotate->AddComponent<mt::Sprite>()->spriteName = "off";
    hero->btnRotateUI = rotate;
    hero->backGround3d = Obj("Back3d", gameContainer);
    hero->btnMenu = Obj("BtnMenu", gameContainer);
    mt::GameObject* bar = Obj("HPBar", root);
    hero->HPBar = bar->AddComponent<mt::Sprite>();
    scorePanel = Obj("ScorePanel", root);
    hero->scoreGameUI = Obj("Score", scorePanel)->AddComponent<mt::Label>();
    hero->scoreEndGameUI = Obj("EndScore", root)->AddComponent<mt::Label>();
    for (int i = 0; i < 3; ++i) hero->lights.emplace_back(Obj("Light" + std::to_string(i), root));
    // Without the carousel, `select` and its containers stay null and a test opens the game
    // itself. With it, the carousel opens the game on the first frame.
    if (withSelect) {
      select = root->AddComponent<HeroSelect>();
      selectContainer = Obj("Select", root);
      endContainer = Obj("End", root);
      container0 = Obj("Container0", selectContainer);
      container1 = Obj("Container1", selectContainer);
      for (int i = 0; i < cardsCount; ++i) {
        cards.push_back(Obj("Card" + std::to_string(i), selectContainer));
        cards.back()->SetActive(false);
        select->selectItems.emplace_back(cards.back());
      }
      select->selectContainer = selectContainer;
      select->gameContainer = gameContainer;
      select->endContainer = endContainer;
      select->container0 = container0;
      select->container1 = container1;
    }
    engine.EndBuild();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(frame);
  }
  static std::vector<Point*> Notes(const SoundButton* pad) {
    return pad->GetGameObject()->GetComponentsInChildren<Point>(true);
  }
  static int Popups(const SoundButton* pad, bool good) {
    int n = 0;
    // A popup counts only when exactly one of its two faces is showing and it is the one asked
    // for. One with both or neither active is left out.
    for (GoodAndMiss* g : pad->GetGameObject()->GetComponentsInChildren<GoodAndMiss>())
      if (g->good->ActiveSelf() == good && g->miss->ActiveSelf() != good) ++n;
    return n;
  }
  // Output level in the middle of the most recent frame.
  static float LastFrameLevel() { return HeadlessAudio::Left(mt::AudioEngine::SamplesRendered() - kFrameSamples / 2); }
  // The pads' part of that level: the backing track taken out while it plays.
  float PadLevel() const { return LastFrameLevel() - (music->IsPlaying() ? kTrackLevel : 0.0f); }
  // A note placed by hand on a pad (the controller's spawning is kept out of the way).
  Point* PlaceNote(SoundButton* pad, float x) {
    // Made from the controller's own template, so it has the same hit window and callbacks as a
    // spawned note.
    mt::GameObject* o = mt::Instantiate(hero->pointTemplate, pad->GetGameObject());
    o->transform.localPosition.x = x;
    o->GetComponent<mt::TweenPosition>()->SetEnabled(false);  // stays where it is put
    return o->GetComponent<Point>();
  }
  // Both values go far beyond the seconds a test runs, so no further note joins those already
  // falling. The event tests call this after the frame that spawns their single note.
  void NoSpawning() { hero->timeSpawn = 1e6f, hero->curTimeSpawn = 1e6f; }
};

}  // namespace apptest

}  // namespace musictoy
