// The rhythm game: a select screen (a carousel of three pad sets and a two-page menu of modes),
// the game screen (flat pads, 3D pads on a turnable parent, or lanes of falling notes with life
// and score, a count-in and a pause window), and the end screen with the score and the set's best.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/rhythm/audio_offset.h"
#include "app/rhythm/game_hero.h"
#include "app/rhythm/hero_select.h"
#include "app/rhythm/mic_input.h"
#include "app/rhythm/offset_calibration.h"
#include "app/rhythm/point.h"
#include "app/rhythm/sound_button.h"
#include "app/scenes/key_help.h"
#include "app/scenes/layers.h"
#include "app/scenes/rhythm_behaviours.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_behaviours.h"
#include "app/sound/sound_player.h"
#include "engine/audio/audio_source.h"
#include "engine/input/touch_pad.h"
#include "engine/platform/translation.h"
#include "engine/render/image.h"
#include "engine/render/theme.h"
#include "engine/ui/back_key.h"
#include "engine/ui/tween.h"
#include "engine/ui/ui_input.h"

namespace musictoy {

namespace {

using mt::Color;

const char* const kNoteNames[16] = {"C4", "D4",  "Eb4", "F4", "G4",  "Ab4", "Bb4", "C5",
                                    "D5", "Eb5", "F5",  "G5", "Ab5", "Bb5", "C6",  "D6"};

struct PadSet {
  const char* name;
  const char* title;
  const char* blurb;
  int firstNote;                // the set's eight pads play notes firstNote .. firstNote + 7
  std::array<Color, 2> colors;  // pads shade from the first colour to the second
  Color backBottom, backTop;
};

const std::array<PadSet, 3> kSets = {{
    {"Ocean",
     mt::TrMark("Ocean"),
     mt::TrMark("Low notes, C4 to C5, in blues"),
     0,
     {Color{0.20f, 0.55f, 0.98f, 1}, Color{0.30f, 0.95f, 0.85f, 1}},
     Color{0.02f, 0.05f, 0.12f, 1},
     Color{0.05f, 0.25f, 0.45f, 1}},
    {"Sunset",
     mt::TrMark("Sunset"),
     mt::TrMark("Middle notes, G4 to G5, in warm reds"),
     4,
     {Color{0.98f, 0.35f, 0.40f, 1}, Color{1.0f, 0.78f, 0.30f, 1}},
     Color{0.10f, 0.03f, 0.05f, 1},
     Color{0.45f, 0.15f, 0.20f, 1}},
    {"Forest",
     mt::TrMark("Forest"),
     mt::TrMark("High notes, D5 to D6, in greens"),
     8,
     {Color{0.25f, 0.80f, 0.35f, 1}, Color{0.85f, 0.95f, 0.40f, 1}},
     Color{0.02f, 0.08f, 0.04f, 1},
     Color{0.12f, 0.35f, 0.15f, 1}},
}};

constexpr int kPadsPerSet = 8;
// The game's lanes use five of a set's eight notes.
constexpr std::array<int, 5> kLaneNotes = {0, 2, 4, 5, 7};
const std::vector<std::string> kLaneKeys = {"a", "s", "d", "f", "g", "h", "j", "k"};
const std::array<Color, 5> kLaneColors = {Color{1.0f, 0.35f, 0.45f, 1}, Color{1.0f, 0.70f, 0.25f, 1},
                                          Color{0.95f, 0.95f, 0.35f, 1}, Color{0.35f, 0.90f, 0.50f, 1},
                                          Color{0.35f, 0.70f, 1.0f, 1}};

// Lane geometry, in the pad's local x (the pad is turned so that its x runs up the screen).
constexpr int kLaneLength = 460;
constexpr int kLaneWidth = 118;
constexpr int kHitLow = -200, kHitHigh = -140;  // the hit window
constexpr int kLaneY = 385;
// The set card of the select screen.
constexpr float kCardX = 640, kCardY = 460;
constexpr int kCardHeight = 300;

Color Mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}
Color PadColor(const PadSet& set, int i) { return Mix(set.colors[0], set.colors[1], i / float(kPadsPerSet - 1)); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A note: a bright disc with a dark rim, tinted per lane by its picture.
mt::Image NoteDisc(Color c, bool lost) {
  const int n = 96;
  mt::Image img(n, n, Color{1, 1, 1, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float cx = x + 0.5f - n / 2.0f, cy = y + 0.5f - n / 2.0f, d = std::sqrt(cx * cx + cy * cy);
      float a = Clamp01(n / 2.0f - 1 - d);
      float rim = Clamp01((d - (n / 2.0f - 9)) / 4.0f);
      float k = 1 - 0.45f * rim;
      Color base = lost ? Color{0.35f, 0.35f, 0.38f, 1} : c;
      if (lost && std::abs(std::abs(cx) - std::abs(cy)) < 4 && d < n / 2.0f - 14) base = Color{0.85f, 0.2f, 0.2f, 1};
      img.SetColor(x, y, Color{base.r * k, base.g * k, base.b * k, a});
    }
  return img;
}

// The rotate button's faces: a circular arrow, outlined when off and on a filled disc when on.
mt::Image RotateFace(bool on) {
  const int n = 96;
  mt::Image img(n, n, Color{1, 1, 1, 0});
  const float pi = 3.14159265f;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float cx = x + 0.5f - n / 2.0f, cy = y + 0.5f - n / 2.0f, d = std::sqrt(cx * cx + cy * cy);
      float angle = std::atan2(cy, cx);
      bool arc = std::abs(d - 28) < 5 && angle > -pi * 0.75f;
      // the arrow head at the arc's end
      float hx = cx - 28 * std::cos(-pi * 0.75f), hy = cy - 28 * std::sin(-pi * 0.75f);
      bool head = std::abs(hx) + std::abs(hy) < 12 && hx - hy > -2;
      float disc = Clamp01(n / 2.0f - 1 - d);
      if (arc || head)
        img.SetColor(x, y, on ? Color{0.1f, 0.1f, 0.15f, 1} : Color{1, 1, 1, 1});
      else if (on)
        img.SetColor(x, y, Color{1, 1, 1, disc});
    }
  return img;
}

void RegisterRhythmPictures() {
  if (!mt::Theme::FirstRegistration("rhythm")) return;
  for (int i = 0; i < static_cast<int>(kLaneColors.size()); ++i) {
    Color c = kLaneColors[i];
    mt::Theme::Register("hero_point_" + std::to_string(i), [c] { return NoteDisc(c, false); });
  }
  mt::Theme::Register("hero_point_lost", [] { return NoteDisc({}, true); });
  mt::Theme::Register("rotate_off", [] { return RotateFace(false); });
  mt::Theme::Register("rotate_on", [] { return RotateFace(true); });
}

// A pad that sounds `note`: a sprite that takes presses, with its caption and key hint on it.
SoundButton* MakeFlatPad(mt::GameObject* parent, const std::string& name, mt::Vec2 at, int w, int h, Color color,
                         int note, int depth) {
  mt::GameObject* slot = kit::Object(name, parent, at);
  mt::GameObject* o = kit::Object("Pad", slot);
  kit::AddSprite(o, "pad", w, h, color, depth)->acceptsEvents = true;
  auto* pad = o->AddComponent<SoundButton>();
  pad->value = static_cast<ButtonValue>(note);
  o->AddComponent<PadHeldLook>()->lit =
      Color{std::min(1.0f, color.r + 0.35f), std::min(1.0f, color.g + 0.35f), std::min(1.0f, color.b + 0.35f), 1};
  mt::GameObject* caption = kit::Object("Caption", o, {0, 0});
  kit::AddLabel(caption, kNoteNames[note], 26, Color{0.08f, 0.08f, 0.1f, 0.85f}, depth + 1, w - 10, 40)->bold = true;
  mt::GameObject* hint = kit::Object("KeyHint", o, {0, -h / 2.0f + 18});
  kit::AddLabel(hint, "", 18, Color{0, 0, 0, 0.55f}, depth + 1, 40, 24);
  return pad;
}

mt::GameObject* MakeFlatItem(mt::GameObject* parent, const PadSet& set, PadKeyboard* keys) {
  mt::GameObject* item = kit::Object(set.name, parent);
  for (int i = 0; i < kPadsPerSet; ++i) {
    const float x = 640 + (i - 3.5f) * 140;
    SoundButton* pad =
        MakeFlatPad(item, "Slot" + std::to_string(i), {x, 330}, 124, 300, PadColor(set, i), set.firstNote + i, 20);
    keys->pads.emplace_back(pad->GetGameObject());
  }
  item->SetActive(false);
  return item;
}

// The 3D set: the eight pads on a plate, two rows of four, seen in perspective.
mt::GameObject* Make3dItem(mt::GameObject* parent, const PadSet& set) {
  mt::GameObject* item = kit::Object(set.name, parent);
  mt::GameObject* plate = kit::Object("Plate", item);
  kit::AddSprite(plate, "panel", 700, 380, Color{0.12f, 0.13f, 0.18f, 0.95f}, 15);
  for (int i = 0; i < kPadsPerSet; ++i) {
    const float x = (i % 4 - 1.5f) * 160, y = (i < 4 ? 1 : -1) * 85.0f;
    MakeFlatPad(item, "Slot" + std::to_string(i), {x, y}, 140, 150, PadColor(set, i), set.firstNote + i, 20);
  }
  item->SetActive(false);
  return item;
}

// A lane of the game: the pad (turned so that its x runs up the screen; it keeps no children of
// its own, for notes and popups are counted among them), its track, the hit line, the press flash
// and the key hint, all beside it.
SoundButton* MakeLane(GameHero* hero, mt::GameObject* parent, int lane, float x, int note, Color color) {
  mt::GameObject* slot = kit::Object("Lane" + std::to_string(lane), parent, {x, kLaneY});
  mt::GameObject* track = kit::Object("Track", slot);
  kit::AddSprite(track, "rounded_rect", kLaneWidth, kLaneLength, Color{color.r, color.g, color.b, 0.16f}, 18);
  mt::GameObject* line = kit::Object("HitZone", slot, {0, (kHitLow + kHitHigh) / 2.0f});
  hero->hitZones.emplace_back(
      kit::AddSprite(line, "rounded_rect", kLaneWidth + 10, kHitHigh - kHitLow, Color{1, 1, 1, 0.18f}, 19));
  mt::GameObject* flash = kit::Object("Flash", slot, {0, (kHitLow + kHitHigh) / 2.0f});
  auto* glow = kit::AddSprite(flash, "glow", kLaneWidth + 60, 150, color, 21);
  glow->type = mt::SpriteType::Simple;
  glow->alpha = 0;
  auto* tween = flash->AddComponent<mt::TweenAlpha>();
  tween->from = 0;
  tween->to = 0.9f;
  tween->duration = 0.08f;
  tween->SetEnabled(false);

  mt::GameObject* o = kit::Object("Pad", slot);
  o->transform.localRotation = mt::Quat::AngleAxis(90, mt::Vec3::Forward());
  auto* area = kit::AddSprite(o, "white", kLaneLength, kLaneWidth, Color{1, 1, 1, 0}, 17);
  area->acceptsEvents = true;
  auto* pad = o->AddComponent<SoundButton>();
  pad->value = static_cast<ButtonValue>(note);
  pad->tweenPress = tween;
  tween->onFinished += mt::Callback::Bind(pad, &SoundButton::EndTweenPress);

  mt::GameObject* name = kit::Object("Caption", slot, {0, kLaneLength / 2.0f - 20});
  kit::AddLabel(name, kNoteNames[note], 20, mt::ThemeColors::muted, 20, kLaneWidth, 28);
  mt::GameObject* hint = kit::Object("KeyHint", slot, {0, -kLaneLength / 2.0f - 24});
  kit::AddLabel(hint, "", 24, mt::ThemeColors::text, 20, 50, 34)->bold = true;
  return pad;
}

mt::GameObject* MakeGameItem(GameHero* hero, mt::GameObject* parent, const PadSet& set) {
  mt::GameObject* item = kit::Object(set.name, parent);
  for (int lane = 0; lane < static_cast<int>(kLaneNotes.size()); ++lane)
    MakeLane(hero, item, lane, 640 + (lane - 2) * 140.0f, set.firstNote + kLaneNotes[lane], kLaneColors[lane]);
  item->SetActive(false);
  return item;
}

// The note: a disc that falls along its pad from the top to below the bottom.
mt::GameObject* MakePoint(mt::GameObject* pad) {
  mt::GameObject* o = mt::GameObject::Create("Point", pad);
  auto* disc = o->AddComponent<mt::Sprite>();
  disc->spriteName = "hero_point_0";
  disc->SetDimensions(84, 84);
  disc->depth = layers::kContent + 14;
  auto* tween = o->AddComponent<mt::TweenPosition>();
  tween->from = {kLaneLength / 2.0f, 0, 0};
  tween->to = {-kLaneLength / 2.0f - 40, 0, 0};
  o->transform.localPosition = tween->from;
  auto* point = o->AddComponent<Point>();
  point->min_X = kHitLow;
  point->max_X = kHitHigh;
  tween->onFinished += mt::Callback::Bind(point, &Point::TweenEnd);
  return o;
}

// The popup: "Hit!" or "Miss" on the pad, upright, rising a little as it fades.
mt::GameObject* MakeGoodAndMiss(mt::GameObject* pad) {
  mt::GameObject* o = mt::GameObject::Create("GoodAndMiss", pad);
  o->transform.localRotation = mt::Quat::AngleAxis(-90, mt::Vec3::Forward());
  o->AddComponent<mt::Widget>()->SetDimensions(10, 10);
  auto* face = o->AddComponent<GoodAndMiss>();
  mt::GameObject* good = kit::Object("Good", o);
  kit::AddLabel(good, mt::Tr("Hit!"), 34, Color{0.45f, 1.0f, 0.55f, 1}, 30, 160, 50)->bold = true;
  mt::GameObject* miss = kit::Object("Miss", o);
  kit::AddLabel(miss, mt::Tr("Miss"), 34, Color{1.0f, 0.35f, 0.35f, 1}, 30, 160, 50)->bold = true;
  face->good = good;
  face->miss = miss;
  auto* fade = o->AddComponent<mt::TweenAlpha>();
  fade->from = 1;
  fade->to = 0;
  fade->duration = 0.6f;
  fade->method = mt::TweenMethod::EaseIn;
  fade->onFinished += mt::Callback::Bind(face, &GoodAndMiss::EndTween);
  return o;
}

mt::GameObject* MakeCard(mt::GameObject* parent, const PadSet& set) {
  // The lower part of the card is left to the level switch, which is the select screen's own.
  mt::GameObject* item = kit::Object(set.name, parent, {kCardX, kCardY});
  kit::AddSprite(item, "panel", 600, kCardHeight, mt::ThemeColors::panel, 10);
  mt::GameObject* title = kit::Object("Title", item, {0, 112});
  kit::AddLabel(title, mt::Tr(set.title), 40, mt::ThemeColors::text, 12, 500, 56)->bold = true;
  mt::GameObject* blurb = kit::Object("Blurb", item, {0, 68});
  kit::AddLabel(blurb, mt::Tr(set.blurb), 24, mt::ThemeColors::muted, 12, 540, 36);
  for (int i = 0; i < kPadsPerSet; ++i) {
    mt::GameObject* swatch = kit::Object("Swatch" + std::to_string(i), item, {(i - 3.5f) * 64, 8});
    kit::AddSprite(swatch, "pad", 54, 50, PadColor(set, i), 12);
  }
  item->SetActive(false);  // the carousel shows the first when the screen opens
  return item;
}

// What the game's builders hand on to each other, filled in the order the screens are built.
struct RhythmParts {
  mt::GameObject* root = nullptr;
  GameHero* hero = nullptr;
  HeroSelect* select = nullptr;
  PadKeyboard* keyboard = nullptr;
  mt::GameObject* game = nullptr;
  mt::GameObject* back3d = nullptr;
  mt::GameObject* mode2d = nullptr;
  mt::GameObject* mode3d = nullptr;
  mt::GameObject* parent3d = nullptr;
  mt::GameObject* mode2dGame = nullptr;
  RhythmKeys* rhythmKeys = nullptr;
  mt::GameObject* life = nullptr;
  mt::GameObject* scorePanel = nullptr;
  mt::GameObject* rotate = nullptr;
  mt::GameObject* selectScreen = nullptr;
  mt::GameObject* menuButton = nullptr;
  std::function<void()> toSelect;
  mt::GameObject* offset = nullptr;
  mt::GameObject* end = nullptr;
  mt::GameObject* endSets = nullptr;
};

// The game's behaviours on the root, with the note pictures, the note and popup makers.
void AddHero(RhythmParts& r, const SceneClips& clips) {
  GameHero* hero = r.hero = r.root->AddComponent<GameHero>();
  r.select = r.root->AddComponent<HeroSelect>();
  hero->easyLoopSounds = clips.Numbered(screen_clips::kHeroNotes);
  hero->maxHP = 5;
  hero->minMicLaudness = 0.04f;
  for (int i = 0; i < static_cast<int>(kLaneColors.size()); ++i)
    hero->spritesPoint.push_back("hero_point_" + std::to_string(i));
  hero->spriteLosePoint = "hero_point_lost";
  hero->btnRotateOff = "rotate_off";
  hero->btnRotateOn = "rotate_on";
  hero->pointTemplate = MakePoint;
  hero->goodAndMissTemplate = MakeGoodAndMiss;
  hero->countInSeconds = 3;
  hero->countInTick = clips.Get(screen_clips::kCountIn);
  hero->hitZoneHeight = kHitHigh - kHitLow;
}

// The sound player and the two looping backing tracks.
void AddSoundsAndMusic(RhythmParts& r, const SceneClips& clips) {
  kit::AddPlayerWithVoices<SoundPlayer>(r.root);
  for (const char* name : screen_clips::kHeroBackings) {
    mt::GameObject* m = kit::Object(std::string("Music_") + name, r.root);
    auto* voice = m->AddComponent<mt::AudioSource>();
    voice->clip = clips.Get(name);
    voice->loop = true;
    voice->volume = 0.45f;
    r.hero->musics.emplace_back(voice);
  }
}

// The background and the three coloured stage lights the game switches.
void AddBackgroundAndLights(RhythmParts& r) {
  kit::MakeBackground("Background", r.root, Color{0.04f, 0.04f, 0.08f, 1}, Color{0.18f, 0.10f, 0.30f, 1}, 0);
  mt::GameObject* lights = kit::Object("Lights", r.root);
  const std::array<std::pair<mt::Vec2, Color>, 3> lightPlan = {{{{200, 640}, Color{1.0f, 0.3f, 0.6f, 0.35f}},
                                                                {{640, 700}, Color{0.3f, 0.7f, 1.0f, 0.35f}},
                                                                {{1080, 640}, Color{0.4f, 1.0f, 0.5f, 0.35f}}}};
  for (int i = 0; i < 3; ++i) {
    mt::GameObject* l = kit::Object("Light" + std::to_string(i), lights, lightPlan[i].first);
    kit::AddSprite(l, "glow", 700, 500, lightPlan[i].second, 2)->type = mt::SpriteType::Simple;
    l->SetActive(false);
    r.hero->lights.emplace_back(l);
  }
}

// The game screen's containers: the 3D backdrop and one container a mode (2D, 3D, the game).
void AddModeContainers(RhythmParts& r) {
  r.game = kit::Object("Game", r.root);
  r.select->gameContainer = r.game;
  r.back3d = kit::Object("Background3d", r.game, {640, 360});
  kit::AddSprite(r.back3d, "gradient_v", kit::kCanvasWidth, kit::kCanvasHeight, Color{0.10f, 0.25f, 0.35f, 1}, 3)
      ->type = mt::SpriteType::Simple;
  r.hero->backGround3d = r.back3d;
  r.mode2d = kit::Object("Mode2d", r.game);
  r.hero->mode2d = r.mode2d;
  r.mode3d = kit::Object("Mode3d", r.game);
  r.hero->mode3d = r.mode3d;
  r.parent3d = kit::Object("Items3d", r.mode3d, {640, 330});
  r.parent3d->transform.localRotation = mt::Quat::AngleAxis(35, mt::Vec3::Right());
  r.hero->items3dParent = r.parent3d;
  r.mode2dGame = kit::Object("Mode2dGame", r.game);
  r.hero->mode2dGame = r.mode2dGame;
}

// The keys and MIDI notes of the pads, the sound controls, and each set's pads in every mode.
void AddPadsOfEverySet(RhythmParts& r) {
  r.rhythmKeys = r.root->AddComponent<RhythmKeys>();
  r.rhythmKeys->keyboard = r.keyboard;
  // From a MIDI controller: the lanes (and the free pads) on consecutive notes from C1 (36).
  MidiPads::NoteMap laneNotes;
  for (int i = 0; i < 16; ++i) laneNotes[36 + i] = i;
  r.rhythmKeys->midi = AddMidiPads(r.root, {}, laneNotes, "rhythm", nullptr, {}, r.root, {640, 26}, 40);
  // Mute and master volume, as on every screen, in the free column at the left.
  kit::AddSoundControls(r.root, {60, 590}, 40);
  for (const PadSet& set : kSets) {
    r.hero->gameItems.emplace_back(MakeFlatItem(r.mode2d, set, r.keyboard));
    mt::GameObject* item3d = Make3dItem(r.parent3d, set);
    r.hero->gameItems3d.emplace_back(item3d);
    r.rhythmKeys->items3d.emplace_back(item3d);
    r.hero->gameItems_gameMode.emplace_back(MakeGameItem(r.hero, r.mode2dGame, set));
  }
  r.keyboard->pads.clear();  // RhythmKeys keeps them on the mode in play
}

// Life and score, shown in the game mode.
void AddLifeAndScore(RhythmParts& r) {
  r.life = kit::Object("Life", r.mode2dGame, {180, 672});
  kit::AddSprite(r.life, "rounded_rect", 280, 26, Color{0.2f, 0.2f, 0.25f, 1}, 30);
  mt::GameObject* bar = kit::Object("HPBar", r.life);
  auto* hp = kit::AddSprite(bar, "white", 270, 18, Color{0.95f, 0.3f, 0.4f, 1}, 31);
  hp->type = mt::SpriteType::Simple;
  r.hero->HPBar = hp;
  mt::GameObject* lifeLabel = kit::Object("Caption", r.life, {0, 28});
  kit::AddLabel(lifeLabel, mt::Tr("Life"), 20, mt::ThemeColors::muted, 31, 200, 26);
  r.scorePanel = kit::Object("ScorePanel", r.game, {1110, 668});
  kit::AddSprite(r.scorePanel, "panel", 230, 70, mt::ThemeColors::panel, 30);
  mt::GameObject* scoreCaption = kit::Object("Caption", r.scorePanel, {-55, 0});
  kit::AddLabel(scoreCaption, mt::Tr("Score"), 22, mt::ThemeColors::muted, 31, 100, 30);
  mt::GameObject* score = kit::Object("Value", r.scorePanel, {45, 0});
  r.hero->scoreGameUI = kit::AddLabel(score, "0", 34, mt::ThemeColors::gold, 31, 120, 50);
  r.hero->scoreGameUI->bold = true;
}

// The count-in before a game's first note, big in the middle of the lanes.
void AddCountIn(RhythmParts& r) {
  mt::GameObject* count = kit::Object("CountIn", r.mode2dGame, {640, 380});
  mt::Label* number = kit::AddLabel(count, "", 160, mt::ThemeColors::text, 45, 300, 200);
  number->bold = true;
  r.hero->countInUI = number;
  count->SetActive(false);
}

// The offer of an extra life (a rewarded video), its "in use" note, and the game's one-line help.
void AddExtraLifeAndHelp(RhythmParts& r) {
  auto* offer = r.root->AddComponent<ExtraLifeOffer>();
  mt::Ref<ExtraLifeOffer> offerRef(offer);
  mt::GameObject* extra =
      // Under the sound controls in the free column at the left, clear of the volume slider.
      kit::MakeButton("ExtraLife", r.game, {160, 530}, 280, 48, "", mt::ThemeColors::gold, 40, [offerRef] {
        if (offerRef) offerRef->Take();
      });
  mt::GameObject* extraText = kit::Object("Text", extra);
  offer->caption = kit::AddLabel(extraText, "", 22, Color{0.15f, 0.1f, 0.05f, 1}, 41, 260, 40);
  offer->caption->bold = true;
  offer->button = extra;
  extra->SetActive(false);
  mt::GameObject* inUse = kit::Object("ExtraLifeInUse", r.life, {0, -30});
  kit::AddLabel(inUse, mt::Tr("+1 extra life"), 20, mt::ThemeColors::gold, 31, 200, 26);
  offer->inUse = inUse;
  inUse->SetActive(false);
  mt::GameObject* help = kit::Object("Help", r.mode2dGame, {640, 672});
  kit::AddLabel(help, mt::Tr("Press a lane when its note is in the bright zone"), 22, mt::ThemeColors::muted, 30, 560,
                30);
}

// The blow mode's microphone level. The microphone itself sits on the meter, so it is open only
// while the blow mode is shown.
void AddMicMeter(RhythmParts& r) {
  mt::GameObject* meter = kit::Object("MicMeter", r.game, {640, 600});
  meter->AddComponent<MicInput>();
  meter->SetActive(false);
  auto* mic = r.root->AddComponent<MicMeter>();  // it shows and hides the meter, so it sits outside
  mic->panel = meter;
  kit::AddSprite(meter, "rounded_rect", mic->barWidth + 16, 34, Color{0.15f, 0.16f, 0.22f, 1}, 30);
  mt::GameObject* fill = kit::Object("Level", meter);
  mic->fill = kit::AddSprite(fill, "white", mic->barWidth, 20, mt::ThemeColors::muted, 31);
  mic->fill->type = mt::SpriteType::Simple;
  mic->fill->fillAmount = 0;
  mt::GameObject* mark = kit::Object("Threshold", meter);
  mic->threshold = kit::AddSprite(mark, "white", 4, 34, mt::ThemeColors::gold, 32);
  mt::GameObject* micCaption = kit::Object("Caption", meter, {0, 38});
  mic->caption = kit::AddLabel(micCaption, "", 24, mt::ThemeColors::text, 31, 700, 32);
  // Under the bar, above the pads: what to do when no microphone can be heard.
  mt::GameObject* notice = kit::Object("Notice", meter, {0, -68});
  kit::AddSprite(notice, "rounded_rect", 720, 40, Color{0.45f, 0.12f, 0.10f, 0.92f}, 30);
  mt::GameObject* noticeText = kit::Object("Text", notice);
  mic->notice = notice;
  mic->noticeText = kit::AddLabel(noticeText, "", 18, mt::ThemeColors::text, 31, 700, 32);
  notice->SetActive(false);
}

// The 3D mode's rotate button and what it does.
void AddRotateButton(RhythmParts& r) {
  GameHero* hero = r.hero;
  r.rotate = kit::MakeButton(
      "BtnRotate", r.game, {1180, 190}, 100, 100, "", mt::ThemeColors::accent2, 40, [hero] { hero->BtnRotate(); },
      "rotate_off");
  r.rotate->GetComponent<mt::Sprite>()->type = mt::SpriteType::Simple;
  hero->btnRotateUI = r.rotate;
  mt::GameObject* rotateHint = kit::Object("Hint", r.rotate, {-120, -72});  // under the button, clear of the pads
  auto* hintLabel = kit::AddLabel(rotateHint, "", 20, mt::ThemeColors::text, 41, 340, 30);
  hintLabel->alignment = mt::TextAlignment::Right;
  r.rotate->AddComponent<RotateHint>()->label = hintLabel;
  auto* touchPad = r.root->AddComponent<mt::TouchPad>();
  touchPad->SetEnabled(false);
  hero->touchPad = touchPad;
}

// The select screen's title and the carousel of set cards with its arrows.
void AddSetCarousel(RhythmParts& r) {
  HeroSelect* select = r.select;
  r.selectScreen = kit::Object("Select", r.root);
  select->selectContainer = r.selectScreen;
  mt::GameObject* title = kit::Object("Title", r.selectScreen, {640, 650});
  kit::AddLabel(title, mt::Tr("Rhythm game"), 50, mt::ThemeColors::text, 5, 600, 70)->bold = true;
  mt::GameObject* items = kit::Object("Items", r.selectScreen);
  for (const PadSet& set : kSets) select->selectItems.emplace_back(MakeCard(items, set));
  kit::MakeIconButton("Left", r.selectScreen, {270, 450}, 84, "icon_arrow_left", mt::ThemeColors::accent2, 20,
                      [select] { select->SwitchLeft(); });
  kit::MakeIconButton("Right", r.selectScreen, {1010, 450}, 84, "icon_arrow_right", mt::ThemeColors::accent2, 20,
                      [select] { select->SwitchRight(); });
}

// Everything an earlier mode left on the game screen goes when the user goes back to choose; the
// game screen's "Sets" button does that.
void AddBackToSets(RhythmParts& r) {
  std::vector<mt::Ref<mt::GameObject>> stage = {r.mode2d, r.mode3d, r.mode2dGame, r.rotate, r.back3d, r.scorePanel};
  for (auto& item : r.hero->gameItems) stage.push_back(item);
  for (auto& item : r.hero->gameItems3d) stage.push_back(item);
  for (auto& item : r.hero->gameItems_gameMode) stage.push_back(item);
  HeroSelect* select = r.select;
  r.toSelect = [select, stage] {
    for (const auto& o : stage)
      if (o) o->SetActive(false);
    select->ShowSelect();
  };
  r.menuButton =
      kit::MakeButton("BtnMenu", r.game, {90, 672}, 150, 60, mt::Tr("Sets"), mt::ThemeColors::panel, 40, r.toSelect);
  r.hero->btnMenu = r.menuButton;
}

// The two pages of modes: the game or free play, then the three free modes; and the back button.
void AddModePages(RhythmParts& r) {
  HeroSelect* select = r.select;
  mt::GameObject* page0 = kit::Object("Container0", r.selectScreen);
  mt::GameObject* page1 = kit::Object("Container1", r.selectScreen);
  select->container0 = page0;
  select->container1 = page1;
  kit::MakeButton("Game", page0, {470, 255}, 300, 90, mt::Tr("Play the game"), mt::ThemeColors::accent, 20,
                  [select] { select->SetMode4(); });
  kit::MakeButton("Next", page0, {810, 255}, 300, 90, mt::Tr("Free play"), mt::ThemeColors::accent2, 20,
                  [select] { select->Next(); });
  struct FreeMode {
    const char* name;
    const char* text;
    const char* blurb;
    int mode;
  };
  const FreeMode freeModes[] = {{"Blow", mt::TrMark("Blow"), mt::TrMark("Hold pads, blow to sound"), 1},
                                {"Press", mt::TrMark("Press"), mt::TrMark("Pads sound when pressed"), 2},
                                {"Mode3d", mt::TrMark("3D"), mt::TrMark("Turnable 3D pads"), 3}};
  for (int i = 0; i < 3; ++i) {
    const FreeMode& m = freeModes[i];
    mt::Ref<mt::GameObject> menuRef(r.menuButton);
    const int mode = m.mode;
    mt::GameObject* b = kit::MakeButton(m.name, page1, {400 + i * 240.0f, 270}, 210, 80, mt::Tr(m.text),
                                        mt::ThemeColors::accent2, 20, [select, menuRef, mode] {
                                          if (menuRef) menuRef->SetActive(true);  // the game mode hid it
                                          select->SetMode(mode);
                                        });
    mt::GameObject* blurb = kit::Object("Blurb", b, {0, -62});
    kit::AddLabel(blurb, mt::Tr(m.blurb), 18, mt::ThemeColors::muted, 21, 230, 26);
  }
  mt::GameObject* back = kit::MakeIconButton("Back", r.selectScreen, {50, 680}, 64, "icon_arrow_left",
                                             mt::ThemeColors::panel, 40, [select] { select->BtnBack(); });
  AddEscapeToBack(r.root, back);
}

// The level of the set shown, in the card's lower part, on the game's page (free play has none).
void AddLevelSwitch(RhythmParts& r) {
  mt::GameObject* row = kit::Object("Level", r.select->container0.Get(), {kCardX, kCardY - 78});
  auto* levels = row->AddComponent<LevelSwitch>();
  levels->select = r.select;
  levels->chosenColor = mt::ThemeColors::accent;
  levels->otherColor = Color{0.30f, 0.31f, 0.38f, 1};
  mt::GameObject* caption = kit::Object("Caption", row, {-208, 0});
  kit::AddLabel(caption, mt::Tr("Level"), 22, mt::ThemeColors::muted, 14, 110, 30)->alignment =
      mt::TextAlignment::Right;
  mt::Ref<LevelSwitch> ref(levels);
  for (size_t i = 0; i < kLevels.size(); ++i) {
    const Level level = kLevels[i].level;
    levels->buttons[i] = kit::MakeButton(kLevels[i].name, row, {-68 + 135.0f * static_cast<float>(i), 0}, 125, 46,
                                         mt::Tr(kLevels[i].name), levels->otherColor, 14, [ref, level] {
                                           if (ref) ref->Choose(level);
                                         });
  }
  mt::GameObject* blurb = kit::Object("Blurb", row, {0, -44});
  levels->blurb = kit::AddLabel(blurb, "", 18, mt::ThemeColors::text, 14, 560, 26);
}

// The audio offset: the delay between a sound going out and the player hearing it. Returns the
// row, whose "Calibrate" button comes once the calibration panel is built.
mt::Ref<OffsetRow> AddOffsetRow(RhythmParts& r) {
  r.offset = kit::Object("Offset", r.selectScreen, {640, 140});
  kit::AddSprite(r.offset, "panel", 900, 76, mt::ThemeColors::panel, 10);
  auto* row = r.offset->AddComponent<OffsetRow>();
  mt::GameObject* offsetValue = kit::Object("Value", r.offset, {-250, 0});
  row->value = kit::AddLabel(offsetValue, "", 24, mt::ThemeColors::text, 12, 300, 40);
  mt::Ref<OffsetRow> rowRef(row);
  kit::MakeButton("Less", r.offset, {-50, 0}, 70, 54, "-", mt::ThemeColors::muted, 12, [rowRef] {
    if (rowRef) rowRef->Step(-1);
  });
  kit::MakeButton("More", r.offset, {40, 0}, 70, 54, "+", mt::ThemeColors::muted, 12, [rowRef] {
    if (rowRef) rowRef->Step(1);
  });
  return rowRef;
}

// The tap-along panel that measures the offset (Space taps too), and the row's button that opens it.
void AddCalibration(RhythmParts& r, const SceneClips& clips, mt::Ref<OffsetRow> rowRef) {
  mt::GameObject* calibrate = kit::Object("CalibratePanel", r.root, {640, 360});
  kit::AddSprite(calibrate, "white", kit::kCanvasWidth, kit::kCanvasHeight, Color{0, 0, 0, 0.8f}, 100)->acceptsEvents =
      true;
  mt::GameObject* calibrateBack = kit::Object("Panel", calibrate, {0, 20});
  kit::AddSprite(calibrateBack, "panel", 860, 540, mt::ThemeColors::panel, 101);
  mt::GameObject* calibrateHow = kit::Object("How", calibrate, {0, 210});
  kit::AddLabel(
      calibrateHow,
      mt::Tr("Tap the button (or press Space) on every click you hear.\nHow late you tap becomes the audio offset."),
      22, mt::ThemeColors::muted, 102, 820, 70);
  mt::GameObject* tap =
      kit::MakeButton("Tap", calibrate, {0, -20}, 320, 200, mt::Tr("Tap"), mt::ThemeColors::accent, 102);
  auto* calibration = tap->AddComponent<OffsetCalibration>();
  calibration->clickClip = clips.Get(screen_clips::kCountIn);
  mt::GameObject* status = kit::Object("Status", calibrate, {0, 130});
  calibration->status = kit::AddLabel(status, "", 28, mt::ThemeColors::text, 102, 900, 44);
  calibration->onStored += mt::Callback::Named(calibration, "RefreshOffsetRow", [rowRef] {
    if (rowRef) rowRef->Refresh();
  });
  kit::MakeButton("Close", calibrate, {0, -210}, 220, 70, mt::Tr("Done"), mt::ThemeColors::panel, 102,
                  [calibrate] { calibrate->SetActive(false); });
  mt::GameObject* tapKey = kit::Object("TapKey", calibrate);
  auto* tapKeyboard = tapKey->AddComponent<PadKeyboard>();
  tapKeyboard->keys = {"space"};
  tapKeyboard->what = mt::TrMark("Tap along");
  tapKeyboard->pads.emplace_back(tap);
  calibrate->SetActive(false);
  AddEscapeCloses(r.root, 100, calibrate, [calibrate] { calibrate->SetActive(false); });
  kit::MakeButton("Calibrate", r.offset, {280, 0}, 300, 54, mt::Tr("Tap along to set"), mt::ThemeColors::accent2, 12,
                  [calibrate, calibration] {
                    calibrate->SetActive(true);
                    calibration->Begin();
                  });
}

// The end screen: the score and the set's best, play again, or back to the sets.
void AddEndScreen(RhythmParts& r) {
  HeroSelect* select = r.select;
  mt::GameObject* end = kit::Object("End", r.root);
  select->endContainer = end;
  r.hero->endGameContainer = end;
  mt::GameObject* endPanel = kit::Object("Panel", end, {640, 380});
  kit::AddSprite(endPanel, "panel", 560, 440, mt::ThemeColors::panel, 50);
  mt::GameObject* over = kit::Object("Title", endPanel, {0, 160});
  kit::AddLabel(over, mt::Tr("Game over"), 48, mt::ThemeColors::text, 51, 500, 70)->bold = true;
  mt::GameObject* newBest = kit::Object("NewBest", endPanel, {0, 106});
  kit::AddLabel(newBest, mt::Tr("New best!"), 28, mt::ThemeColors::accent, 51, 500, 36)->bold = true;
  newBest->SetActive(false);
  r.hero->newBestUI = newBest;
  mt::GameObject* endScore = kit::Object("Score", endPanel, {0, 56});
  r.hero->scoreEndGameUI = kit::AddLabel(endScore, "", 40, mt::ThemeColors::gold, 51, 500, 56);
  mt::GameObject* best = kit::Object("Best", endPanel, {0, 6});
  r.hero->bestEndGameUI = kit::AddLabel(best, "", 28, mt::ThemeColors::muted, 51, 500, 40);
  kit::MakeButton("PlayAgain", endPanel, {-130, -130}, 230, 80, mt::Tr("Play again"), mt::ThemeColors::accent, 51,
                  [select] { select->SetMode4(); });
  r.end = end;
  r.endSets = kit::MakeButton("Sets", endPanel, {130, -130}, 230, 80, mt::Tr("Choose a set"), mt::ThemeColors::accent2,
                              51, r.toSelect);
  end->SetActive(false);
}

// The pause of a game: a window over everything with Resume, Choose a set and Menu (Escape on it
// resumes), and the game screen's pause button (Escape during a game pauses too).
void AddPauseWindow(RhythmParts& r) {
  auto* pause = r.root->AddComponent<GamePause>();
  pause->toSets = r.toSelect;
  mt::Ref<GamePause> ref(pause);
  auto act = [ref](bool (GamePause::*what)()) {
    return [ref, what] {
      if (ref) (ref.Get()->*what)();
    };
  };
  // The shared modal window: its close button and Escape resume, and so does Enter (the default).
  kit::Modal* window =
      kit::MakeModal(r.root, "PauseWindow", mt::Tr("Paused"), 520, 420, layers::kModal, act(&GamePause::Resume));
  kit::AddModalButton(window, "Resume", {0, 50}, 320, 76, mt::Tr("Resume"), mt::ThemeColors::accent,
                      act(&GamePause::Resume), true);
  kit::AddModalButton(window, "Sets", {0, -45}, 320, 76, mt::Tr("Choose a set"), mt::ThemeColors::accent2,
                      act(&GamePause::ToSets));
  kit::AddModalButton(window, "Menu", {0, -140}, 320, 76, mt::Tr("Menu"), mt::ThemeColors::panel,
                      act(&GamePause::ToMenu));
  pause->window = window->GetGameObject();
  pause->button = kit::MakeButton("BtnPause", r.game, {1110, 590}, 200, 60, mt::Tr("Pause"), mt::ThemeColors::panel, 40,
                                  act(&GamePause::Pause));
  pause->button->SetActive(false);
  mt::AddBackKeyTarget(r.root, 5, [ref] { return ref && ref->Pause(); });
}

// Escape on the end screen, or in a free mode, goes back to the sets the way its button does.
void AddEscapeToSets(RhythmParts& r) {
  mt::Ref<mt::GameObject> end(r.end), endSets(r.endSets), sets(r.menuButton);
  mt::AddBackKeyTarget(r.root, 1, [end, endSets, sets] {
    if (end && end->ActiveInHierarchy()) return endSets && mt::UiInput::Click(endSets.Get());
    return sets && sets->ActiveInHierarchy() && mt::UiInput::Click(sets.Get());
  });
}

// The card of keys, with what Escape does in each of the game's states (the back-key targets above).
void AddRhythmKeyHelp(RhythmParts& r) {
  mt::Ref<GameHero> hero(r.hero);
  mt::Ref<mt::GameObject> game(r.game), page1(r.select->container1.Get()), calibrate(r.root->Find("CalibratePanel")),
      select(r.selectScreen);
  mt::Ref<GamePause> pause(r.root->GetComponent<GamePause>());
  KeyHelp* help = AddKeyHelp(r.root, [=]() -> std::string {
    if (pause && pause->IsPaused()) return mt::TrMark("Resume the game");
    if (hero && hero->GameRunning()) return mt::TrMark("Pause the game");
    if (calibrate && calibrate->ActiveSelf()) return mt::TrMark("Close the tap-along");
    if (select && select->ActiveInHierarchy())
      return page1 && page1->ActiveSelf() ? mt::TrMark("Back to the first page") : mt::TrMark("Back to the menu");
    return mt::TrMark("Back to the sets");
  });
  help->onOpen = [pause] {
    if (pause) pause->Pause();
  };
}

}  // namespace

void BuildRhythmScene() {
  kit::RegisterAppPictures();
  RegisterRhythmPictures();
  const SceneClips clips;
  RhythmParts r;
  r.root = kit::Object("Rhythm", nullptr);
  AddHero(r, clips);
  AddSoundsAndMusic(r, clips);
  AddBackgroundAndLights(r);
  r.keyboard = r.root->AddComponent<PadKeyboard>();
  r.keyboard->keys = kLaneKeys;
  r.keyboard->hintBesidePad = true;
  // The game screen.
  AddModeContainers(r);
  AddPadsOfEverySet(r);
  AddLifeAndScore(r);
  AddCountIn(r);
  AddExtraLifeAndHelp(r);
  AddMicMeter(r);
  AddRotateButton(r);
  // The select screen.
  AddSetCarousel(r);
  AddBackToSets(r);
  AddModePages(r);
  AddLevelSwitch(r);
  AddCalibration(r, clips, AddOffsetRow(r));
  // The end screen and the pause window.
  AddEndScreen(r);
  AddPauseWindow(r);
  AddEscapeToSets(r);
  AddRhythmKeyHelp(r);
  r.selectScreen->SetActive(false);
}

}  // namespace musictoy
