// The DJ console: a turntable on the left whose record shows the song that was pressed, song and
// beat buttons with their volume sliders on the right, a playlist window of further songs that
// unlock one at a time, and a help window.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/instruments/game_dj.h"
#include "app/instruments/scratch.h"
#include "app/recording/record_system.h"
#include "app/rewards/lock_item.h"
#include "app/rewards/rewarded_video_controller.h"
#include "app/scenes/key_help.h"
#include "app/scenes/midi_pads.h"
#include "app/scenes/recorder_bar.h"
#include "app/scenes/rewards_ui.h"
#include "app/scenes/scene_clips.h"
#include "app/scenes/scene_kit.h"
#include "app/scenes/scenes.h"
#include "app/scenes/screen_behaviours.h"
#include "app/sound/pack_tempo.h"
#include "engine/input/camera.h"
#include "engine/input/physics.h"
#include "engine/platform/translation.h"
#include "engine/render/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/tween.h"

namespace musictoy {

namespace {

using mt::Color;

struct SongPlan {
  const char* name;
  Color color;
};

// The pack's eight songs in order; the last four are in the playlist.
const std::array<SongPlan, 8> kSongs = {{
    {mt::TrMark("House"), {0.98f, 0.45f, 0.30f, 1}},
    {mt::TrMark("Techno"), {0.35f, 0.80f, 0.95f, 1}},
    {mt::TrMark("Electro"), {0.70f, 0.45f, 1.00f, 1}},
    {mt::TrMark("Deep"), {0.25f, 0.80f, 0.60f, 1}},
    {mt::TrMark("Breaks"), {0.95f, 0.80f, 0.25f, 1}},
    {mt::TrMark("Trance"), {0.95f, 0.40f, 0.75f, 1}},
    {mt::TrMark("Disco"), {1.00f, 0.60f, 0.20f, 1}},
    {mt::TrMark("Hip-hop"), {0.55f, 0.70f, 0.35f, 1}},
}};
constexpr int kFreeSongs = 4;
const std::array<const char*, 4> kBeats = {mt::TrMark("House"), mt::TrMark("Techno"), mt::TrMark("Breaks"),
                                           mt::TrMark("Hip-hop")};
const Color kBeatColor{0.30f, 0.55f, 0.95f, 1};

// Key rows: songs on the number keys, beats on the row below.
const std::vector<std::string> kSongKeys = {"1", "2", "3", "4", "5", "6", "7", "8"};
const std::vector<std::string> kBeatKeys = {"q", "w", "e", "r"};

const mt::Vec2 kDeck{330, 395};
constexpr int kDiscSize = 400;
constexpr int kDepth = layers::kContent + 10;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A record: grooved black vinyl, a sheen, and the song's label with a stripe that shows the spin.
mt::Image Record(Color label) {
  const int n = 256;
  const float c = n / 2.0f, outer = c - 1;
  mt::Image img(n, n, Color{0, 0, 0, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float dx = x + 0.5f - c, dy = c - (y + 0.5f);
      const float r = std::sqrt(dx * dx + dy * dy);
      const float a = Clamp01(outer - r + 0.5f);
      if (a <= 0) continue;
      const float angle = std::atan2(dy, dx);
      Color px;
      if (r < 0.36f * outer) {
        // The label: the song's colour, a lighter stripe across it, a thin rim and the spindle hole.
        const bool stripe = std::abs(dy) < 0.07f * outer && dx > 0;
        const float rim = r > 0.33f * outer ? 0.7f : 1.0f;
        const float k = stripe ? 1.0f : 0.85f;
        px = {Clamp01(label.r * k * rim + (stripe ? 0.25f : 0)), Clamp01(label.g * k * rim + (stripe ? 0.25f : 0)),
              Clamp01(label.b * k * rim + (stripe ? 0.25f : 0)), 1};
        if (r < 0.035f * outer) px = {0.85f, 0.85f, 0.88f, 1};
      } else {
        const float groove = 0.5f + 0.5f * std::sin(r * 1.7f);
        const float sheen = std::pow(std::abs(std::cos(angle - 0.8f)), 24.0f) * 0.22f;
        const float lead = r > 0.95f * outer || (r > 0.36f * outer && r < 0.40f * outer) ? 0.05f : 0.0f;
        const float v = 0.07f + 0.03f * groove + sheen + lead;
        px = {v, v, v * 1.05f, 1};
      }
      px.a = a;
      img.SetColor(x, y, px);
    }
  return img;
}

std::string DiscPicture(int i) { return "dj_disc_" + std::to_string(i); }

void RegisterDjPictures() {
  if (!mt::Theme::FirstRegistration("dj")) return;
  for (int i = 0; i < static_cast<int>(kSongs.size()); ++i) {
    const Color label = kSongs[static_cast<size_t>(i)].color;
    mt::Theme::Register(DiscPicture(i), [label] { return Record(label); });
  }
}

// The vinyl switch: off, a drag plays scratch sounds; on, the record carries the playing song.
class VinylSwitch : public mt::Behaviour {
 public:
  mt::Ref<Scratch> disc;
  mt::Ref<mt::Label> label;
  mt::Ref<mt::Sprite> face;
  const char* ClassName() const override { return "VinylSwitch"; }
  void Start() override { Show(); }
  void OnClick() override {
    if (Scratch* s = disc.Get()) s->SetVinyl(!s->vinyl);
    Show();
  }
  // The disc turns vinyl off by itself when the console is hidden (Help): the switch follows it.
  void LateUpdate() override {
    if ((disc && disc->vinyl) != shownOn_) Show();
  }

 private:
  bool shownOn_ = false;
  void Show() {
    const bool on = shownOn_ = disc && disc->vinyl;
    if (label) label->text = on ? mt::Tr("Vinyl: on") : mt::Tr("Vinyl: off");
    if (face) face->color = on ? Color{0.98f, 0.36f, 0.55f, 1} : Color{0.30f, 0.31f, 0.40f, 1};
  }
};

// A toggle button: its face is the "pad" picture, lit while it plays; a caption and a key hint.
mt::GameObject* MakeToggle(const std::string& name, mt::GameObject* parent, mt::Vec2 at, int w, int h,
                           const std::string& caption, Color color, int depth = kDepth) {
  mt::GameObject* o = kit::Object(name, parent, at);
  kit::AddSprite(o, "pad", w, h, color, depth)->acceptsEvents = true;
  mt::GameObject* text = kit::Object("Caption", o, {0, -6});
  kit::AddLabel(text, caption, 22, mt::ThemeColors::text, depth + 2, w - 12, 30)->bold = true;
  mt::GameObject* hint = kit::Object("KeyHint", o, {-w / 2.0f + 16, h / 2.0f - 14});
  kit::AddLabel(hint, "", 16, Color{1, 1, 1, 0.75f}, depth + 2, 26, 22);
  return o;
}

SelectSong* MakeSong(mt::GameObject* parent, int index, mt::Vec2 at, int depth = kDepth) {
  const SongPlan& plan = kSongs[static_cast<size_t>(index)];
  mt::GameObject* o =
      MakeToggle("Song" + std::to_string(index + 1), parent, at, 170, 70, mt::Tr(plan.name), plan.color, depth);
  auto* song = o->AddComponent<SelectSong>();
  song->songIndex = index;
  song->songOn = "pad_lit";
  song->songOff = "pad";
  mt::Ref<SelectSong> ref(song);
  AddLoopMark(o, {68, 18}, depth + 3, [ref] {
    GameDJ* dj = GameDJ::Instance.Get();
    return dj && ref && dj->currentSong == ref.Get();
  });
  return song;
}

// A labelled slider: a track that fills with the value and a round thumb.
mt::Slider* MakeSlider(const std::string& name, mt::GameObject* parent, mt::Vec2 at, const std::string& caption,
                       float value, Color color) {
  mt::GameObject* row = kit::Object(name, parent, at);
  mt::GameObject* text = kit::Object("Caption", row, {-260, 0});
  kit::AddLabel(text, caption, 22, mt::ThemeColors::muted, kDepth, 150, 30)->alignment = mt::TextAlignment::Left;
  mt::GameObject* track = kit::Object("Track", row, {60, 0});
  kit::AddSprite(track, "slider_track", 380, 18, Color{0.25f, 0.26f, 0.33f, 1}, kDepth);
  auto* slider = track->AddComponent<mt::Slider>();
  mt::GameObject* fill = kit::Object("Fill", track);
  mt::Sprite* f = kit::AddSprite(fill, "slider_track", 380, 18, color, kDepth + 1);
  f->type = mt::SpriteType::Simple;
  mt::GameObject* thumb = kit::Object("Thumb", track);
  kit::AddSprite(thumb, "circle", 34, 34, mt::ThemeColors::text, kDepth + 2)->type = mt::SpriteType::Simple;
  slider->foreground = f;
  slider->thumb = thumb;
  slider->value = value;
  return slider;
}

mt::GameObject* MakeWindow(const std::string& name, mt::GameObject* parent, int w, int h, const std::string& title) {
  mt::GameObject* win = kit::Object(name, parent, {kit::kCanvasWidth / 2.0f, kit::kCanvasHeight / 2.0f});
  // The backdrop covers the whole canvas and takes the touches meant for what is under the window.
  kit::AddSprite(win, "white", kit::kCanvasWidth, kit::kCanvasHeight, Color{0, 0, 0, 0.65f}, 100)->acceptsEvents = true;
  mt::GameObject* panel = kit::Object("Panel", win, {0, 45});  // above the middle, clear of the banner
  kit::AddSprite(panel, "panel", w, h, mt::ThemeColors::panel, 101);
  mt::GameObject* t = kit::Object("Title", panel, {0, h / 2.0f - 45});
  kit::AddLabel(t, title, 32, mt::ThemeColors::text, 102, w - 40, 50)->bold = true;
  return win;
}

// What the console's builders hand on to each other, filled in the order the screen is built.
struct DjParts {
  mt::GameObject* root = nullptr;
  mt::GameObject* console = nullptr;
  mt::TweenAlpha* fadeIn = nullptr;
  mt::GameObject* bar = nullptr;
  mt::GameObject* back = nullptr;
  mt::Vec2 midiLearnAt;
  mt::Sprite* record = nullptr;
  Scratch* scratch = nullptr;
  mt::GameObject* vinyl = nullptr;
  mt::GameObject* nowPlaying = nullptr;
  GameDJ* screen = nullptr;
  PadKeyboard* songKeys = nullptr;
  PadKeyboard* beatKeys = nullptr;
  RewardedVideoController* rewards = nullptr;
  mt::GameObject* playlist = nullptr;
  mt::GameObject* help = nullptr;
};

// Turntable touches are ray casts of a short reach: a camera just in front of the canvas.
void AddDeckCamera(mt::GameObject* root) {
  mt::GameObject* camObj = kit::Object("Camera", root);
  camObj->tag = "MainCamera";
  auto* camera = camObj->AddComponent<mt::Camera>();
  camera->FitCanvas(true);
  camera->backgroundColor = mt::ThemeColors::background;
}

// The console fades in; when it is in, the screen opens (the game clock runs at normal speed).
void AddFadingConsole(DjParts& dj) {
  dj.console = kit::Object("Console", dj.root);
  dj.console->AddComponent<mt::Widget>()->SetDimensions(kit::kCanvasWidth, kit::kCanvasHeight);
  dj.fadeIn = dj.console->AddComponent<mt::TweenAlpha>();
  dj.fadeIn->from = 0;
  dj.fadeIn->to = 1;
  dj.fadeIn->duration = 0.25f;
  dj.fadeIn->ignoreTimeScale = true;
}

// The top bar: back, sound controls, title, recorder, beat light, MIDI learn and help.
void AddTopBar(DjParts& dj) {
  kit::TopBarPlan plan;
  plan.title = mt::Tr("DJ console");
  plan.recorderPrefix = "DJ";
  plan.beatLight = true;
  plan.midiLearn = true;
  plan.help = [] {
    if (GameDJ* d = GameDJ::Instance.Get()) d->OpenHelp();
  };
  const kit::TopBar top = kit::AddInstrumentTopBar(dj.console, plan);
  dj.bar = top.bar;
  dj.back = top.back;
  dj.midiLearnAt = top.midiLearnAt;
  // Playing a recording stops the console's song and beat, so the take is heard alone.
  RecordSystem::StopDJTrack = [] {
    if (GameDJ* d = GameDJ::Instance.Get()) d->StopTrack();
  };
}

// Off, a drag plays scratch sounds; on, the record carries the song itself.
void AddVinylSwitch(DjParts& dj, mt::GameObject* deck) {
  dj.vinyl = kit::MakeButton("Vinyl", deck, {-180, -228}, 140, 40, "", mt::ThemeColors::panel, 9);
  auto* vinylSwitch = dj.vinyl->AddComponent<VinylSwitch>();
  vinylSwitch->disc = dj.scratch;
  vinylSwitch->face = dj.vinyl->GetComponent<mt::Sprite>();
  mt::GameObject* vinylText = kit::Object("Text", dj.vinyl, {6, 0});
  vinylSwitch->label = kit::AddLabel(vinylText, mt::Tr("Vinyl: off"), 18, mt::ThemeColors::text, 10, 110, 30);
  vinylSwitch->label->bold = true;
  mt::GameObject* vinylHint = kit::Object("KeyHint", dj.vinyl, {-56, 0});
  kit::AddLabel(vinylHint, "", 15, Color{1, 1, 1, 0.75f}, 10, 20, 22);
}

// The deck: plinth, platter, the record, the tone arm resting beside it and the vinyl switch.
void AddDeck(DjParts& dj) {
  mt::GameObject* deck = kit::Object("Deck", dj.console, kDeck);
  kit::AddSprite(deck, "panel", 520, 500, Color{0.20f, 0.21f, 0.27f, 1}, 5);
  mt::GameObject* platter = kit::Object("Platter", deck);
  kit::AddSprite(platter, "circle", kDiscSize + 24, kDiscSize + 24, Color{0.55f, 0.56f, 0.60f, 1}, 6)->type =
      mt::SpriteType::Simple;
  mt::GameObject* disc = kit::Object("Disc", deck);
  disc->tag = Scratch::kDiscTag;
  dj.record = kit::AddSprite(disc, DiscPicture(0), kDiscSize, kDiscSize, mt::Color::White(), 8);
  dj.record->type = mt::SpriteType::Simple;
  disc->AddComponent<mt::SphereCollider>()->radius = kDiscSize / 2.0f;
  dj.scratch = disc->AddComponent<Scratch>();
  dj.scratch->speed = 60;
  mt::GameObject* arm = kit::Object("ToneArm", deck, {215, 60});
  kit::AddSprite(arm, "circle", 54, 54, Color{0.75f, 0.76f, 0.80f, 1}, 9)->type = mt::SpriteType::Simple;
  mt::GameObject* armBar = kit::Object("Bar", arm, {-40, -95});
  armBar->transform.localRotation = mt::Quat::AngleAxis(-20, mt::Vec3::Forward());
  kit::AddSprite(armBar, "rounded_rect", 12, 200, Color{0.80f, 0.81f, 0.85f, 1}, 9);
  mt::GameObject* hint = kit::Object("Hint", deck, {70, -228});
  kit::AddLabel(hint, kit::WrapText(mt::Tr("Hold the record to stop it, drag it to scratch"), 30), 17,
                mt::ThemeColors::muted, 9, 360, 44);
  AddVinylSwitch(dj, deck);
}

// The "On air" badge under the deck, shown while a song plays.
void AddNowPlaying(DjParts& dj) {
  dj.nowPlaying = kit::Object("NowPlaying", dj.console, {kDeck.x, kDeck.y + 222});
  kit::AddSprite(dj.nowPlaying, "rounded_rect", 220, 44, Color{0.98f, 0.36f, 0.55f, 0.9f}, 30);
  mt::GameObject* npText = kit::Object("Text", dj.nowPlaying);
  kit::AddLabel(npText, mt::Tr("On air"), 22, mt::ThemeColors::text, 31, 200, 40)->bold = true;
}

// The console's behaviour, given its sounds, records and containers; it opens once the fade is in.
void AddScreen(DjParts& dj, const SceneClips& clips) {
  GameDJ* screen = dj.screen = dj.root->AddComponent<GameDJ>();
  dj.fadeIn->onFinished += mt::Callback::Named(screen, "Open", [screen] { screen->Open(0); });
  screen->trackSounds = clips.Numbered(screen_clips::kDjSongs);
  screen->beatSounds = clips.Numbered(screen_clips::kDjBeats);
  screen->scratchSounds = clips.Numbered(screen_clips::kDjScratches);
  for (int i = 0; i < static_cast<int>(kSongs.size()); ++i) screen->discs.push_back(DiscPicture(i));
  screen->currentDisc = dj.record;
  screen->gameContainer = dj.console;
  screen->songContainer = dj.nowPlaying;
  dj.nowPlaying->SetActive(false);
}

// A column caption of the song or beat group.
void AddGroupLabel(mt::GameObject* group, mt::Vec2 at, const std::string& caption) {
  mt::GameObject* label = kit::Object("Label", group, at);
  kit::AddLabel(label, caption, 24, mt::ThemeColors::muted, kDepth, 120, 30)->alignment = mt::TextAlignment::Left;
}

// A keyboard row on the console's root that clicks its pads on key down.
PadKeyboard* AddKeyRow(mt::GameObject* root, const std::vector<std::string>& keys, const char* what) {
  auto* row = root->AddComponent<PadKeyboard>();
  row->keys = keys;
  row->what = what;
  row->clickOnKeyDown = true;
  return row;
}

// The free songs in a two-by-two block and the button that opens the playlist.
void AddSongs(DjParts& dj) {
  mt::GameObject* songs = kit::Object("Songs", dj.console, {940, 600});
  AddGroupLabel(songs, {-102, 0}, mt::Tr("Songs"));
  dj.songKeys = AddKeyRow(dj.root, kSongKeys, mt::TrMark("Play or stop a song"));
  for (int i = 0; i < kFreeSongs; ++i) {
    SelectSong* s = MakeSong(songs, i, {-90.0f + 185.0f * (i % 2) - 2, -50.0f - 85.0f * (i / 2)});
    dj.screen->songScripts.push_back(s);
  }
  GameDJ* screen = dj.screen;
  kit::MakeButton("MoreSongs", songs, {0, -225}, 360, 56, mt::Tr("More songs"), Color{0.35f, 0.30f, 0.55f, 1}, kDepth,
                  [screen] { screen->OpenPlayList(); });
}

// The four beats in a row, each with its loop mark.
void AddBeats(DjParts& dj) {
  mt::GameObject* beats = kit::Object("Beats", dj.console, {940, 272});
  AddGroupLabel(beats, {-180, 56}, mt::Tr("Beats"));
  dj.beatKeys = AddKeyRow(dj.root, kBeatKeys, mt::TrMark("Play or stop a beat"));
  for (int i = 0; i < 4; ++i) {
    mt::GameObject* o = MakeToggle("Beat" + std::to_string(i + 1), beats, {-195.0f + 130.0f * i, 0}, 120, 64,
                                   mt::Tr(kBeats[static_cast<size_t>(i)]), kBeatColor);
    auto* b = o->AddComponent<SelectBeats>();
    b->songIndex = i;
    b->beatOn = "pad_lit";
    b->beatOff = "pad";
    dj.screen->beatScripts.push_back(b);
    dj.beatKeys->pads.push_back(o);
    mt::Ref<SelectBeats> ref(b);
    mt::Ref<GameDJ> d(dj.screen);
    AddLoopMark(o, {52, 20}, kDepth + 3, [ref, d] { return d && ref && d->currentBeat == ref.Get(); });
  }
}

void AddVolumeSliders(DjParts& dj) {
  dj.screen->songVolumeSlider =
      MakeSlider("SongVolume", dj.console, {940, 180}, mt::Tr("Song volume"), 1, mt::ThemeColors::accent);
  dj.screen->beatsVolumeSlider = MakeSlider("BeatVolume", dj.console, {940, 122}, mt::Tr("Beat volume"), 1, kBeatColor);
}

// Lock item numbers are keys of the whole app: the console's songs are list 0 (items 100...);
// the other screens number theirs in lists of their own.
constexpr size_t kDjLockList = 0;

// A playlist slot for song `i`: what an unlocked slot says, the locked face that offers a video,
// and the song itself, hidden until the console next checks its songs.
void AddPlaylistSlot(DjParts& dj, mt::GameObject* slots, int i) {
  const int k = i - kFreeSongs;
  const std::string name = mt::Tr(kSongs[static_cast<size_t>(i)].name);
  mt::GameObject* slot =
      kit::Object("Slot" + std::to_string(k + 1), slots, {-95.0f + 190.0f * (k % 2), 40.0f - 100.0f * (k / 2)});
  // Under everything: what an unlocked slot says until the console next checks its songs.
  mt::GameObject* ready = kit::Object("Unlocked", slot);
  kit::AddSprite(ready, "pad", 170, 70, Color{0.22f, 0.30f, 0.26f, 1}, 105);
  mt::GameObject* rt = kit::Object("Text", ready);
  kit::AddLabel(rt, mt::Tr("{0} unlocked\nopen Help\nor come back", {name}), 15, mt::ThemeColors::text, 106, 160, 60);
  auto* lockItem = slot->AddComponent<LockItem>();
  lockItem->typeLock = TypeOfLock::Simple;
  lockItem->lockOnStart = true;
  lockItem->useGlobalLock = false;
  mt::Ref<LockItem> lockRef(lockItem);
  mt::GameObject* locked = kit::MakeButton(
      "Locked", slot, {}, 170, 70, "", Color{0.30f, 0.31f, 0.40f, 1}, 110,
      [lockRef] {
        if (lockRef) lockRef->ShowLockDialog();
      },
      "pad");
  mt::GameObject* lock = kit::Object("Icon", locked, {-62, 0});
  kit::AddSprite(lock, "icon_lock", 34, 34, mt::ThemeColors::gold, 111)->type = mt::SpriteType::Simple;
  mt::GameObject* lt = kit::Object("Text", locked, {18, 10});
  kit::AddLabel(lt, name, 22, mt::ThemeColors::text, 111, 120, 30)->bold = true;
  mt::GameObject* lt2 = kit::Object("Watch", locked, {18, -16});
  kit::AddLabel(lt2, mt::Tr("watch a video"), 16, mt::ThemeColors::gold, 111, 120, 24);
  lockItem->localLockUI = locked;
  dj.rewards->lockItems[kDjLockList].listItems.push_back(ListItem{lockItem});
  SelectSong* s = MakeSong(slot, i, {}, 120);
  s->havePlaylist = true;
  s->lockitem = lockItem;
  s->GetGameObject()->SetActive(false);
  dj.screen->songScripts.push_back(s);
}

// The playlist: the further songs, each guarded by a lock item and shown once it is unlocked.
// The controller comes first so that it numbers the items before the playlist first opens.
void AddPlaylist(DjParts& dj, const SceneClips& clips) {
  mt::GameObject* rewardsObj = kit::Object("Rewards", dj.root);
  dj.rewards = rewardsObj->AddComponent<RewardedVideoController>();
  dj.rewards->successSound = clips.Get(screen_clips::kSuccess);
  dj.rewards->denySound = clips.Get(screen_clips::kDeny);
  dj.rewards->lockItems.resize(kDjLockList + 1);
  rewards_ui::BuildSimpleLockDialog(rewardsObj, dj.rewards);  // drawn over the playlist
  dj.playlist = MakeWindow("Playlist", dj.root, 640, 470, mt::Tr("Playlist"));
  dj.screen->playListContainer = dj.playlist;
  mt::GameObject* panel = dj.playlist->Find("Panel");
  mt::GameObject* slots = kit::Object("Slots", panel, {0, 40});
  for (int i = kFreeSongs; i < static_cast<int>(kSongs.size()); ++i) AddPlaylistSlot(dj, slots, i);
  mt::GameObject* note = kit::Object("Note", panel, {0, -110});
  kit::AddLabel(note, mt::Tr("Tap a locked song and watch a short video to unlock it"), 20, mt::ThemeColors::muted, 102,
                600, 30);
  GameDJ* screen = dj.screen;
  kit::MakeButton("Close", panel, {0, -180}, 220, 64, mt::Tr("Close"), mt::ThemeColors::accent, 103,
                  [screen] { screen->ClosePlayList(); });
}

// Each song keeps its number key and its note: the free four, then the playlist's, which play
// once unlocked even while the playlist is closed (but not under a window that covers the console).
// From a MIDI controller: the songs on C1 (36) upwards as they are seen, the beats from C2 (48).
void AddSongKeysAndMidi(DjParts& dj) {
  for (auto& s : dj.screen->songScripts) dj.songKeys->pads.push_back(s->GetGameObject());
  dj.songKeys->skipHidden = false;
  mt::Ref<mt::GameObject> console(dj.screen->songScripts.front()->GetGameObject());
  // A locked one says why it plays nothing, in the recorder's toast.
  auto playUnlocked = [console](mt::GameObject* pad) {
    auto* song = pad->GetComponent<SelectSong>();
    if (!song || !song->havePlaylist || !console || !PadReachable(console.Get())) return;
    if (song->lockitem && song->lockitem->available) {
      song->Song();
    } else if (RecordSystem* recorder = RecordSystem::Instance.Get()) {
      const std::string name = mt::Tr(kSongs[static_cast<size_t>(song->songIndex)].name);
      recorder->MakeToast(mt::Tr("{0} is locked: unlock it under More songs", {name}));
    }
  };
  dj.songKeys->playHidden = playUnlocked;
  std::vector<mt::GameObject*> midiButtons;
  MidiPads::NoteMap midiMap;
  for (auto& s : dj.screen->songScripts) {
    midiMap[36 + static_cast<int>(midiButtons.size())] = static_cast<int>(midiButtons.size());
    midiButtons.push_back(s->GetGameObject());
  }
  const int songCount = static_cast<int>(midiButtons.size());
  for (size_t b = 0; b < dj.beatKeys->pads.size(); ++b) {
    midiMap[48 + static_cast<int>(b)] = songCount + static_cast<int>(b);
    midiButtons.push_back(dj.beatKeys->pads[b].Get());
  }
  MidiPads* midi = AddMidiPads(dj.root, midiButtons, midiMap, "dj", dj.bar, dj.midiLearnAt, dj.root, kMidiLearnStatusAt,
                               kit::kTopBarDepth);
  midi->clickOnNoteOn = true;
  midi->skipHidden = false;  // a locked playlist song keeps its note, an unlocked one plays
  midi->playHidden = playUnlocked;
}

// The help window (the top bar's help button opens it).
void AddHelp(DjParts& dj) {
  GameDJ* screen = dj.screen;
  dj.help = MakeWindow("Help", dj.root, 800, 470, mt::Tr("How to play"));
  screen->helpContainer = dj.help;
  mt::GameObject* text = kit::Object("Text", dj.help->Find("Panel"), {0, 20});
  kit::AddLabel(text,
                mt::Tr("Tap a song to play it; tap it again to stop.\n"
                       "Add a beat on top: it keeps time with the song.\n"
                       "Hold the record still, or drag it to scratch.\n"
                       "Vinyl on: the record carries the song itself.\n"
                       "F1 lists the keys of the console."),
                26, mt::ThemeColors::text, 102, 740, 260);
  kit::MakeButton("Close", dj.help->Find("Panel"), {0, -175}, 220, 70, mt::Tr("Got it"), mt::ThemeColors::accent, 103,
                  [screen] { screen->CloseHelp(); });
}

// V flips the vinyl switch; Escape closes the help or the playlist first, then leaves the console.
void AddVinylKeyAndEscape(DjParts& dj) {
  GameDJ* screen = dj.screen;
  PadKeyboard* vinylKey = AddKeyRow(dj.root, {"v"}, mt::TrMark("Vinyl on or off"));
  vinylKey->pads.push_back(dj.vinyl);
  AddEscapeCloses(dj.root, 110, dj.help, [screen] { screen->CloseHelp(); });
  AddEscapeCloses(dj.root, 100, dj.playlist, [screen] { screen->ClosePlayList(); });
  AddEscapeToBack(dj.root, dj.back);
}

}  // namespace

void BuildDjScene() {
  kit::RegisterAppPictures();
  RegisterDjPictures();
  DjParts dj;
  dj.root = kit::Object("DJ", nullptr);
  const SceneClips clips;
  AddDeckCamera(dj.root);
  kit::AddAudioPlayer(dj.root, pack::kDj);
  kit::MakeBackground("Background", dj.root, Color{0.04f, 0.04f, 0.08f, 1}, Color{0.10f, 0.16f, 0.32f, 1}, 0);
  AddFadingConsole(dj);
  AddTopBar(dj);
  AddDeck(dj);
  AddNowPlaying(dj);
  AddScreen(dj, clips);
  AddSongs(dj);
  AddBeats(dj);
  AddVolumeSliders(dj);
  AddPlaylist(dj, clips);
  AddSongKeysAndMidi(dj);
  AddHelp(dj);
  AddVinylKeyAndEscape(dj);
  AddKeyHelp(dj.root, mt::TrMark("Close a window, or back to the menu"));
}

}  // namespace musictoy
