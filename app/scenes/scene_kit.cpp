/*
 * Builds the widgets and windows that screens are put together from, as trees of game objects
 * carrying sprites, labels and behaviours. The makers stack on each other: MakeButton gives a
 * face, a press and a text, and the icon buttons, modal windows, tempo row and top bar are made
 * with it. Child names matter, since code here finds a button's "Text" and "Icon" by name after it
 * is built. Keyboard handling shares two pieces of state, the list of open modals and the frame in
 * which one last took a key; the tempo keys stay quiet while Modal::HoldsKeys is true. The last
 * part draws pictures pixel by pixel and registers them with the theme by name.
 */
#include "app/scenes/scene_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "app/recording/record_system.h"
#include "app/scenes/recorder_bar.h"
#include "app/scenes/screen_behaviours.h"
#include "app/sound/audio_player.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"
#include "engine/render/image.h"
#include "engine/ui/back_key.h"
#include "engine/ui/slider.h"

namespace musictoy {

namespace kit {

mt::GameObject* Object(const std::string& name, mt::GameObject* parent, mt::Vec2 position) {
  mt::GameObject* o = mt::GameObject::Create(name, parent);
  o->transform.localPosition = {position.x, position.y, 0};
  return o;
}

mt::Label* AddLabel(mt::GameObject* o, const std::string& text, int fontSize, mt::Color color, int depth, int w,
                    int h) {
  auto* l = o->AddComponent<mt::Label>();
  l->text = text;
  l->fontSize = fontSize;
  l->color = color;
  l->depth = depth;
  l->SetDimensions(w, h);
  return l;
}

// An empty text makes no "Text" child, so Find("Text") is only good on a button made with words.
// The face is drawn at depth and the words at depth + 1, so whatever is meant to cover the button
// has to lie above both.
mt::GameObject* MakeButton(const std::string& name, mt::GameObject* parent, mt::Vec2 position, int w, int h,
                           const std::string& text, mt::Color color, int depth, std::function<void()> onClick,
                           const std::string& picture) {
  mt::GameObject* o = Object(name, parent, position);
  AddSprite(o, picture, w, h, color, depth);
  auto* b = o->AddComponent<mt::Button>();
  b->pressedColor = mt::Color{0.8f, 0.8f, 0.8f, 1};
  b->hoverColor = mt::Color{1.08f, 1.08f, 1.08f, 1};
  // The press may be left out, as AddMetronomeSwitch does: its handler needs the finished button's
  // own label and face, so it is added afterwards.
  if (onClick) b->onClick += mt::Callback::Named(o, name, std::move(onClick));
  if (!text.empty()) {
    mt::GameObject* t = Object("Text", o);
    // The letters take half the button's height up to a cap: a height of 52 gives size 26, and
    // anything from 68 up gives 34. The width leaves 8 px free on each side.
    mt::Label* l = AddLabel(t, text, std::min(34, h / 2), mt::ThemeColors::text, depth + 1, w - 16, h);
    l->bold = true;
  }
  return o;
}

mt::GameObject* MakeIconButton(const std::string& name, mt::GameObject* parent, mt::Vec2 position, int size,
                               const std::string& icon, mt::Color color, int depth, std::function<void()> onClick) {
  // The empty text keeps MakeButton from adding a label where the icon goes. The icon then takes
  // six tenths of the disc in whole pixels, so a size of 64 gives 38.
  mt::GameObject* o = MakeButton(name, parent, position, size, size, "", color, depth, std::move(onClick), "circle");
  mt::GameObject* i = Object("Icon", o);
  AddSprite(i, icon, size * 6 / 10, size * 6 / 10, mt::ThemeColors::text, depth + 1)->type = mt::SpriteType::Simple;
  return o;
}

namespace {

// Letters, not bytes: a UTF-8 continuation byte starts none.
size_t Letters(std::string_view s) {
  // A continuation byte has 10 as its top two bits, which is what the mask tests. An ellipsis,
  // three bytes long, therefore counts as one letter.
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

// Breaks text at spaces into lines of at most lineChars letters and keeps the newlines already
// there. With lineChars 5, "ab cd" stays on one line (2 + 1 + 2 = 5); with 4 it breaks at the
// space. lineChars must be at least 1, since each piece cut from a long word has to shorten it for
// the inner loop to end.
std::string WrapText(const std::string& text, size_t lineChars) {
  std::string out;
  size_t lineStart = 0;  // in `out`
  // The bound includes text.size() so that the last word, which has no separator after it, gets
  // its turn; i then becomes size + 1 and the loop ends. Empty text makes one pass with an empty
  // word and returns an empty string.
  for (size_t i = 0; i <= text.size();) {
    const size_t end = std::min(text.find_first_of(" \n", i), text.size());
    std::string_view word(text.data() + i, end - i);
    const size_t lineLetters = Letters(std::string_view(out).substr(lineStart));
    // A word too long for any line fails this test too when something is already on the line, so
    // the cutting below starts on a fresh line. At the start of a line neither branch runs, which
    // is why leading spaces vanish.
    if (lineLetters > 0 && lineLetters + 1 + Letters(word) > lineChars) {
      out += '\n';
      lineStart = out.size();
    } else if (lineLetters > 0) {
      out += ' ';
    }
    // A word longer than a line (a folder's path) goes in pieces of a line each, cut after a '/'
    // where the piece has one.
    while (Letters(word) > lineChars) {
      // cut counts bytes while letters counts whole characters. A letter is counted only when the
      // byte after it starts another one, so a piece never ends inside a UTF-8 character. Reading
      // word[cut + 1] stays in range because the word has more than lineChars letters left.
      size_t cut = 0;
      for (size_t letters = 0; letters < lineChars; ++cut)
        if ((word[cut + 1] & 0xC0) != 0x80) ++letters;
      // With 7 letters to a line, "/usr/share" first gives "/usr/sh"; the last slash is at 4, so
      // the cut moves back to 5 and the lines are "/usr/" and "share". A slash at index 0 is
      // passed over, as it would leave a line holding nothing else.
      if (const size_t slash = word.substr(0, cut).rfind('/'); slash != std::string_view::npos && slash > 0)
        cut = slash + 1;
      out += word.substr(0, cut);
      out += '\n';
      lineStart = out.size();
      word.remove_prefix(cut);
    }
    out += word;
    if (end < text.size() && text[end] == '\n') {
      out += '\n';
      lineStart = out.size();
    }
    i = end + 1;
  }
  return out;
}

// Takes up two depths: the bottom colour fills the canvas at depth, and the gradient tinted with
// the top colour lies over it at depth + 1. Screen content belongs above both.
mt::GameObject* MakeBackground(const std::string& name, mt::GameObject* parent, mt::Color bottom, mt::Color top,
                               int depth) {
  mt::GameObject* o = Object(name, parent, {kCanvasWidth / 2.0f, kCanvasHeight / 2.0f});
  auto* base = AddSprite(o, "white", kCanvasWidth, kCanvasHeight, bottom, depth);
  base->type = mt::SpriteType::Simple;
  mt::GameObject* g = Object("Glow", o);
  auto* s = AddSprite(g, "gradient_v", kCanvasWidth, kCanvasHeight, top, depth + 1);
  s->type = mt::SpriteType::Simple;
  return o;
}

namespace {

const mt::Color kModalDim{0.03f, 0.03f, 0.06f, 0.78f};

// Holds plain pointers and owns none of them: OnEnable adds a modal and OnDisable takes it out, so
// only enabled windows are listed.
std::vector<Modal*>& OpenModals() {
  static std::vector<Modal*> open;  // in the order they were opened
  return open;
}

// The frame in which a modal last took a key, so the screen behind does not act on it as well.
struct KeyFrame {
  // The engine is compared along with the frame number, so a frame count that comes round again
  // under another engine is not mistaken for the frame in which the key was taken.
  const mt::Engine* engine = nullptr;
  int64_t frame = -1;
  bool Now() const { return engine == mt::Engine::Current() && frame == mt::Time::FrameCount(); }
  void Take() {
    engine = mt::Engine::Current();
    frame = mt::Time::FrameCount();
  }
};
KeyFrame& TakenKey() {
  static KeyFrame taken;
  return taken;
}

}  // namespace

void Modal::OnEnable() { OpenModals().push_back(this); }

void Modal::OnDisable() { std::erase(OpenModals(), this); }

// Picks the greatest depth, and >= lets the window opened later win a tie. With depths 50, 60 and
// 60 in opening order the third is returned; with no window open the result is null.
Modal* Modal::Topmost() {
  Modal* top = nullptr;
  for (Modal* m : OpenModals())
    if (!top || m->depth >= top->depth) top = m;
  return top;
}

void Modal::DescribeKeys(std::vector<KeyUse>& out) const {
  // Only the window that Enter would reach names the key, under the same conditions as in Update:
  // it is topmost and has a confirm action.
  if (confirm && Topmost() == this)
    out.push_back({{kConfirmKeys.begin(), kConfirmKeys.end()}, mt::TrMark("Press the window's main button")});
}

// The second half covers a confirm action that closes its own window. The list is empty by then,
// yet the key is still down in this frame, and the screen behind would act on it too.
bool Modal::HoldsKeys() { return !OpenModals().empty() || TakenKey().Now(); }

void Modal::Update() {
  const bool enter = std::any_of(kConfirmKeys.begin(), kConfirmKeys.end(), mt::Input::GetKeyDown);
  // Marking the key before confirm runs matters, because confirm may close this window and bring
  // another on top. That window's Update in the same frame then returns here instead of confirming
  // itself with the same press.
  if (!enter || TakenKey().Now()) return;
  // Every open modal sees the key; the first to run this frame answers for all of them.
  TakenKey().Take();
  // The modal that runs first need not be the topmost one, so it calls the topmost's action and
  // not its own. A topmost window without an action still uses up the key; it does not fall
  // through to the window below.
  Modal* top = Topmost();
  if (top && top->confirm) top->confirm();
}

// Builds a window centred on the canvas: the dimmer at depth, the panel at depth + 1, the title at
// depth + 2 and the close button from depth + 3. Content goes under modal->panel, so its positions
// are measured from the panel's centre.
Modal* MakeModal(mt::GameObject* parent, const std::string& name, const std::string& title, int w, int h, int depth,
                 std::function<void()> onClose) {
  mt::GameObject* window = Object(name, parent, {kCanvasWidth / 2.0f, kCanvasHeight / 2.0f});
  auto* modal = window->AddComponent<Modal>();
  modal->depth = depth;
  modal->close = std::move(onClose);
  mt::GameObject* blocker = Object("Blocker", window);
  auto* dim = AddSprite(blocker, "white", kCanvasWidth, kCanvasHeight, kModalDim, depth);
  dim->type = mt::SpriteType::Simple;
  // The dimmer spans the whole canvas and accepts events, so presses beside the panel land on it
  // and not on the screen behind.
  dim->acceptsEvents = true;
  mt::GameObject* panel = Object("Panel", window);
  AddSprite(panel, "panel", w, h, mt::ThemeColors::panel, depth + 1)->acceptsEvents = true;
  modal->panel = panel;
  // Centred, the title keeps clear of the close button in the corner (72 px from the edge) on both
  // sides; a longer one shrinks.
  mt::GameObject* t = Object("Title", panel, {0, h / 2.0f - 50});
  modal->title = AddLabel(t, title, 34, mt::ThemeColors::text, depth + 2, w - 2 * (72 + 8), 56);
  modal->title->bold = true;
  // The close action is looked up at the moment of the press, so modal->close may be set or
  // replaced after this returns. The ref is tested first in case the modal has gone by then.
  mt::Ref<Modal> ref(modal);
  auto closeIt = [ref] {
    if (ref && ref->close) ref->close();
  };
  // The centre is 44 px from the panel's edge and half the button is 28, which makes the 72 px the
  // title keeps clear of.
  MakeIconButton("Close", panel, {w / 2.0f - 44, h / 2.0f - 44}, 56, "icon_close", mt::ThemeColors::background,
                 depth + 3, closeIt);
  mt::AddBackKeyTarget(window, depth, [closeIt] {
    closeIt();
    return true;
  });
  // The window starts hidden and does not count as open until it is activated, which is when
  // OnEnable lists it.
  window->SetActive(false);
  return modal;
}

// The label starts empty and becomes modal->message, through which later code can fill it. A
// second call on the same modal moves that pointer to the newer label.
mt::Label* AddModalMessage(Modal* modal, float y, int w, mt::Color color, const std::string& name) {
  mt::Label* l = AddLabel(Object(name, modal->panel.Get(), {0, y}), "", 22, color, modal->ContentDepth(), w, 32);
  modal->message = l;
  return l;
}

mt::GameObject* AddModalButton(Modal* modal, const std::string& name, mt::Vec2 position, int w, int h,
                               const std::string& text, mt::Color color, std::function<void()> onClick,
                               bool isDefault) {
  // This copy has to be taken before onClick is moved into the button below. It makes the confirm
  // key do exactly what the button does; if several buttons are marked default, the last one added
  // wins.
  if (isDefault) modal->confirm = onClick;
  return MakeButton(name, modal->panel.Get(), position, w, h, text, color, modal->ContentDepth(), std::move(onClick));
}

// Without a tempo the player's transport stays empty, so code that uses it has to test for it
// first, as the metronome switch does.
AudioPlayer* AddAudioPlayer(mt::GameObject* root, std::optional<pack::Tempo> tempo) {
  AudioPlayer* player = AddPlayerWithVoices<AudioPlayer>(root);
  if (tempo) player->transport.emplace(*tempo);
  return player;
}

// The origin is the centre of the mute button, not of the whole group, so a caller placing it must
// allow for the longer stretch to the right.
SoundControls* AddSoundControls(mt::GameObject* bar, mt::Vec2 position, int depth) {
  mt::GameObject* o = Object("SoundControls", bar, position);
  auto* controls = o->AddComponent<SoundControls>();
  mt::GameObject* mute = MakeIconButton("Mute", o, {0, 0}, 48, "icon_speaker", mt::ThemeColors::panel, depth,
                                        [controls] { controls->ToggleMute(); });
  // "Icon" is the child that MakeIconButton creates; renaming it there would break this lookup.
  controls->muteIcon = mute->Find("Icon")->GetComponent<mt::Sprite>();

  constexpr int kTrack = 140;
  mt::GameObject* track = Object("Volume", o, {40 + kTrack / 2.0f, -4});
  AddSprite(track, "slider_track", kTrack, 14, mt::Color{0.10f, 0.10f, 0.14f, 0.85f}, depth)->acceptsEvents = true;
  auto* slider = track->AddComponent<mt::Slider>();
  mt::GameObject* fill = Object("Fill", track);
  mt::Sprite* level = AddSprite(fill, "slider_track", kTrack, 14, mt::ThemeColors::accent2, depth + 1);
  slider->foreground = level;
  mt::GameObject* thumb = Object("Thumb", track);
  AddSprite(thumb, "circle", 24, 24, mt::ThemeColors::text, depth + 2)->type = mt::SpriteType::Simple;
  slider->thumb = thumb;
  slider->onChange += mt::Callback::Bind(controls, &SoundControls::OnVolumeChanged);
  slider->onDragFinished += mt::Callback::Bind(controls, &SoundControls::OnVolumeSet);
  controls->volumeSlider = slider;

  // Centred at 40 + 70 = 110 and 160 wide, this line reaches from 30 to 190. That right end is the
  // kSoundRight the top bar sets aside, so a longer track needs that constant raised as well.
  mt::GameObject* text = Object("Level", o, {40 + kTrack / 2.0f, 20});
  mt::Label* words = AddLabel(text, mt::Tr("Volume {0}%", {"100"}), 16, mt::ThemeColors::text, depth, kTrack + 20, 22);
  controls->volumeLabel = words;
  return controls;
}

mt::GameObject* AddBeatLight(mt::GameObject* parent, mt::Vec2 position, int depth, int width) {
  mt::GameObject* o = Object("BeatLight", parent, position);
  auto* light = o->AddComponent<BeatLight>();
  for (int i = 0; i < 4; ++i) {
    // The four dots sit evenly about the origin, at x = -45, -15, 15 and 45.
    mt::GameObject* dot = Object("Beat" + std::to_string(i + 1), o, {(i - 1.5f) * 30, 10});
    mt::Sprite* s = AddSprite(dot, "circle", 20, 20, mt::Color{1, 1, 1, 0.2f}, depth);
    s->type = mt::SpriteType::Simple;
    light->dots[static_cast<size_t>(i)] = s;
  }
  mt::GameObject* text = Object("Position", o, {0, -18});
  light->label = AddLabel(text, "", 16, mt::ThemeColors::text, depth, width, 22);
  return o;
}

// Shows a decimal only when it tells something: 120.04 is within 0.05 of a whole number and reads
// "120", while 92.5 is not and reads "92.5".
std::string TempoText(pack::Tempo tempo) {
  const auto whole = static_cast<long>(std::lround(tempo.bpm));
  char digits[32];
  if (std::abs(tempo.bpm - static_cast<double>(whole)) < 0.05)
    std::snprintf(digits, sizeof digits, "%ld", whole);
  else
    std::snprintf(digits, sizeof digits, "%.1f", tempo.bpm);
  return mt::Tr("{0} BPM", {digits});
}

mt::Label* AddTempoLabel(mt::GameObject* parent, mt::Vec2 position, pack::Tempo tempo, int depth, int width) {
  mt::GameObject* o = Object("Tempo", parent, position);
  mt::Label* l = AddLabel(o, TempoText(tempo), 16, mt::ThemeColors::gold, depth, width, 24);
  l->bold = true;
  return l;
}

// The trailing ellipsis marks a tempo that has been asked for and is still pending.
std::string TempoControl::Text(int bpm, bool pending) {
  return TempoText(pack::Tempo{static_cast<double>(bpm)}) + (pending ? "…" : "");
}

void TempoControl::DescribeKeys(std::vector<KeyUse>& out) const {
  if (!tempo || Modal::HoldsKeys()) return;
  out.push_back({kSlowerKeys, mt::TrMark("Slower tempo")});
  out.push_back({kFasterKeys, mt::TrMark("Faster tempo")});
}

// Polls the LoopTempo each time it runs, so a change made by keys, by the buttons or elsewhere
// shows up the same way. An open modal silences only the keys; the label and the button faces keep
// following.
void TempoControl::Update() {
  LoopTempo* t = tempo.Get();
  if (!t) return;
  if (!Modal::HoldsKeys()) {
    auto down = [](const std::vector<std::string>& keys) {
      return std::any_of(keys.begin(), keys.end(), mt::Input::GetKeyDown);
    };
    if (down(kSlowerKeys)) t->StepBy(-1);
    if (down(kFasterKeys)) t->StepBy(1);
  }
  const std::string text = Text(t->Bpm(), t->Pending());
  if (label && text != shown_) label->text = shown_ = text;
  // Bit 1 means slower is possible and bit 2 means faster is. At the slowest tempo the value is 2,
  // so the slower button fades to 0.4 and the faster one stays full. The faces are touched only
  // when the value changes.
  const int ends = (t->CanGoSlower() ? 1 : 0) | (t->CanGoFaster() ? 2 : 0);
  if (ends != shownEnds_) {
    shownEnds_ = ends;
    if (slowerFace) slowerFace->alpha = ends & 1 ? 1.0f : 0.4f;
    if (fasterFace) fasterFace->alpha = ends & 2 ? 1.0f : 0.4f;
  }
}

TempoControl* AddTempoControl(mt::GameObject* parent, mt::Vec2 position, int width, const TempoPlan& plan, int depth) {
  mt::GameObject* row = Object("TempoRow", parent, position);
  auto* tempo = row->AddComponent<LoopTempo>();
  tempo->player = plan.player;
  tempo->packTempo = plan.tempo;
  tempo->loops = plan.loops;
  tempo->key = plan.key;
  tempo->what = plan.what;
  auto* control = row->AddComponent<TempoControl>();
  control->tempo = tempo;
  constexpr int kButton = 38, kHeight = 38;
  // The buttons sit flush with the row's ends. For a width of 200 their centres are at -81 and 81,
  // leaving 124 between them, and the label takes 120 of that.
  const float side = width / 2.0f - kButton / 2.0f;
  control->label = AddTempoLabel(row, {0, 0}, plan.tempo, depth, width - 2 * kButton - 4);
  mt::Ref<LoopTempo> ref(tempo);
  mt::GameObject* slower =
      MakeButton("Slower", row, {-side, 0}, kButton, kHeight, "−", mt::ThemeColors::panel, depth, [ref] {
        if (ref) ref->StepBy(-1);
      });
  mt::GameObject* faster =
      MakeButton("Faster", row, {side, 0}, kButton, kHeight, "+", mt::ThemeColors::panel, depth, [ref] {
        if (ref) ref->StepBy(1);
      });
  control->slowerFace = slower->GetComponent<mt::Sprite>();
  control->fasterFace = faster->GetComponent<mt::Sprite>();
  return control;
}

namespace {

std::string MetronomeText(bool on) { return on ? mt::Tr("Metronome: on") : mt::Tr("Metronome: off"); }

}  // namespace

Metronome* AddMetronomeSwitch(mt::GameObject* parent, mt::Vec2 position, int w, int h, const MetronomePlan& plan,
                              int depth) {
  mt::GameObject* clicks = Object("MetronomeClicks", parent);
  auto* metronome = clicks->AddComponent<Metronome>();
  // The key has to be set before the stored switch is read through it a few lines below.
  metronome->key = Metronome::Key(plan.screen);
  metronome->player = plan.player;
  metronome->voice = clicks->AddComponent<mt::AudioSource>();
  metronome->beatClip = plan.beat;
  metronome->accentClip = plan.accent;
  // A switch that was never stored counts as off. This value only dresses the new button; after a
  // press the words and colour come from IsOn.
  const bool stored = mt::PlayerPrefs::GetInt(metronome->key, 0) != 0;
  mt::GameObject* button = MakeButton("Metronome", parent, position, w, h, MetronomeText(stored),
                                      stored ? mt::ThemeColors::accent : mt::ThemeColors::panel, depth);
  mt::Label* text = button->Find("Text")->GetComponent<mt::Label>();
  text->fontSize = 22;
  mt::Ref<Metronome> ref(metronome);
  mt::Ref<mt::Label> words(text);
  mt::Ref<mt::Sprite> face(button->GetComponent<mt::Sprite>());
  button->GetComponent<mt::Button>()->onClick += mt::Callback::Named(button, "Metronome", [ref, words, face] {
    if (!ref) return;
    ref->SetOn(!ref->IsOn());
    if (words) words->text = MetronomeText(ref->IsOn());
    // Switched on with nothing to follow it would seem to do nothing: say when it clicks.
    const SoundService* player = ref->player.Get();
    const bool looping = player && player->transport && player->transport->IsRunning();
    if (ref->IsOn() && !looping)
      if (RecordSystem* recorder = RecordSystem::Instance.Get())
        recorder->MakeToast(mt::Tr("The metronome clicks while a loop plays, and counts in a recording"));
    if (face) face->color = ref->IsOn() ? mt::ThemeColors::accent : mt::ThemeColors::panel;
  });
  return metronome;
}

namespace {

// The top bar's row: each control is placed by its width from the left edge or the right one.
struct BarRow {
  // Each call returns the centre for a control of that width and moves the edge past it plus the
  // gap. From the left, a width of 64 gives centre 40 (8 + 32), and the next control begins at 80.
  static constexpr float kMargin = 8, kGap = 8;
  float left = kMargin;                  // where the next control from the left begins
  float right = kCanvasWidth - kMargin;  // where the next control from the right ends
  float FromLeft(float width) {
    const float centre = left + width / 2;
    left += width + kGap;
    return centre;
  }
  float FromRight(float width) {
    const float centre = right - width / 2;
    right -= width + kGap;
    return centre;
  }
};

// The sound controls' span around their mute button: the button's half, then the slider and its
// level line.
constexpr float kSoundLeft = 24, kSoundRight = 190;
constexpr int kBeatLightWidth = 140;
constexpr int kStopAllWidth = 130;
constexpr int kRoundButton = 64;
constexpr int kRecordingsButton = kRecorderBarHeight - 8;

}  // namespace

// Places the controls from both edges inwards and gives the title what is left. The order of the
// calls is the order on the bar, and a control the plan leaves out takes no room, so its
// neighbours move up and the title widens.
TopBar AddInstrumentTopBar(mt::GameObject* parent, const TopBarPlan& plan) {
  TopBar top;
  const int d = kTopBarDepth;
  top.bar = Object("TopBar", parent, {0, kTopBarY});
  BarRow row;
  top.back = MakeBackToMenuButton(top.bar);
  top.back->transform.localPosition.x = row.FromLeft(kRoundButton);
  // Read before the row moves on, because the sound controls are placed by their mute button.
  // After the back button left is 80, so the mute goes at 104; the whole span of 214 is then taken
  // and the title starts at 302. The centre FromLeft returns is not wanted here.
  const float mute = row.left + kSoundLeft;
  row.FromLeft(kSoundLeft + kSoundRight);
  AddSoundControls(top.bar, {mute, 8}, d);
  // From the right: help at the edge, then "stop all", MIDI learn, the beat light, the recorder.
  if (plan.help)
    top.help = MakeIconButton("Help", top.bar, {row.FromRight(kRoundButton), 0}, kRoundButton, "icon_question",
                              mt::ThemeColors::panel, d, plan.help);
  if (plan.stopAll) {
    mt::GameObject* stop = MakeButton("StopAll", top.bar, {row.FromRight(kStopAllWidth), 6}, kStopAllWidth, 52,
                                      mt::Tr("Stop all\nloops"), mt::Color{0.80f, 0.25f, 0.30f, 1}, d, plan.stopAll);
    stop->Find("Text")->GetComponent<mt::Label>()->fontSize = 16;
  }
  // Only sets the place aside and reports it; no MIDI learn control is built here, so the caller
  // puts one at this position.
  if (plan.midiLearn) top.midiLearnAt = {row.FromRight(kMidiLearnWidth), 2};
  if (plan.beatLight) AddBeatLight(top.bar, {row.FromRight(kBeatLightWidth), 4}, d, kBeatLightWidth);
  if (!plan.recorderPrefix.empty()) {
    AddRecordingsButton(top.bar, {row.FromRight(kRecordingsButton), 8}, kRecordingsButton);
    top.recorder = AddRecorderBar(top.bar, {row.FromRight(kRecorderBarWidth), 8}, plan.recorderPrefix);
  }
  const float titleWidth = row.right - row.left;
  // The title is centred in the gap between the two groups, not on the canvas, so it shifts when
  // the right-hand controls change.
  mt::GameObject* title = Object("Title", top.bar, {row.left + titleWidth / 2, 0});
  AddLabel(title, plan.title, 34, mt::ThemeColors::text, d, static_cast<int>(titleWidth), 60)->bold = true;
  return top;
}

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A pad lit from within: a rounded square whose centre glows, for the sprite-swap look.
mt::Image LitPad() {
  const int n = 128, r = 22;
  mt::Image img(n, n, mt::Color{1, 1, 1, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Distance past the inner square where the corners begin, 42 px from the centre, and zero
      // inside it. Along the straight sides only one of dx and dy counts; in the corners both do,
      // which rounds them with radius 22.
      float dx = std::max(std::abs(x + 0.5f - n / 2.0f) - (n / 2.0f - r), 0.0f);
      float dy = std::max(std::abs(y + 0.5f - n / 2.0f) - (n / 2.0f - r), 0.0f);
      float d = std::sqrt(dx * dx + dy * dy) - r;  // signed distance to the rounded edge
      float a = Clamp01(0.5f - d);
      float cx = (x + 0.5f - n / 2.0f) / (n / 2.0f), cy = (y + 0.5f - n / 2.0f) / (n / 2.0f);
      float glow = Clamp01(1.0f - std::sqrt(cx * cx + cy * cy));
      float rim = Clamp01(1.0f - std::abs(d + 4) / 3.0f);
      float v = Clamp01(0.72f + 0.28f * glow + 0.3f * rim);
      img.SetColor(x, y, mt::Color{v, v, v, a});
    }
  // The border is wider than the corner radius, 26 against 22, so the rounded corners lie wholly
  // within it and keep their shape when the pad is stretched.
  img.border = {r + 4, r + 4, r + 4, r + 4};
  return img;
}

// A drum head: a disc with a darker rim and a faint sheen, so drums read as drums.
mt::Image DrumHead() {
  const int n = 160;
  mt::Image img(n, n, mt::Color{1, 1, 1, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float cx = (x + 0.5f - n / 2.0f), cy = (y + 0.5f - n / 2.0f);
      float d = std::sqrt(cx * cx + cy * cy);
      // Fades over the outermost pixel to smooth the edge: opaque up to a distance of 78.5 and
      // clear from 79.5.
      float a = Clamp01(n / 2.0f - 0.5f - d);
      // The rim darkens over the last 12 px. Halfway, at a distance of 74, rimT is 0.5 and the
      // brightness falls from 0.92 to about 0.70 before any sheen.
      float rimT = Clamp01((d - (n / 2.0f - 12)) / 12.0f);
      float sheen = Clamp01(1.0f - std::sqrt((cx + 25) * (cx + 25) + (cy - 25) * (cy - 25)) / 70.0f) * 0.18f;
      float v = Clamp01(0.92f - 0.45f * rimT + sheen);
      img.SetColor(x, y, mt::Color{v, v, v, a});
    }
  return img;
}

// A loudspeaker: a box and its cone, then two sound waves, or a cross when `off`.
mt::Image Speaker(bool off) {
  const int n = 128;
  mt::Image img(n, n, mt::Color{1, 1, 1, 0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const float px = x + 0.5f, py = y + 0.5f, cy = py - 64;
      float a = 0;
      if (px >= 14 && px <= 38 && std::abs(cy) <= 16) a = 1;   // the box
      // This is half the cone's height: 16 where it meets the box at x = 38, growing to 50 at x =
      // 66.
      const float cone = 16 + (px - 38) * (34.0f / 28.0f);     // widens to the right
      if (px > 38 && px <= 66 && std::abs(cy) <= cone) a = 1;  // the cone
      if (!off) {
        // The waves are rings of radius 30 and 50 around a point inside the cone, each 10 px
        // thick. The wedge test keeps only the part facing right, and px > 70 keeps them clear of
        // the cone.
        const float d = std::sqrt((px - 60) * (px - 60) + cy * cy);
        const bool right = px > 70 && std::abs(cy) < (px - 60) * 1.1f;
        if (right && (std::abs(d - 30) < 5 || std::abs(d - 50) < 5)) a = 1;  // the waves
      } else {
        // The cross is two diagonal strokes inside a square reaching 22 px each way from (96, 64),
        // in the place where the waves would be.
        const float u = px - 96, v = cy;
        if (std::abs(u) < 22 && std::abs(v) < 22 && (std::abs(u - v) < 7 || std::abs(u + v) < 7)) a = 1;
      }
      img.SetColor(x, y, mt::Color{1, 1, 1, a});
    }
  return img;
}

}  // namespace

void RegisterAppPictures() {
  // Lets the registration run only the first time, so calling this again does nothing. The names
  // below are what sprites ask for, "icon_speaker" in AddSoundControls for one, and must change
  // together with those uses.
  if (!mt::Theme::FirstRegistration("app")) return;
  mt::Theme::Register("pad_lit", LitPad);
  mt::Theme::Register("drum_head", DrumHead);
  mt::Theme::Register("icon_speaker", [] { return Speaker(false); });
  mt::Theme::Register("icon_speaker_off", [] { return Speaker(true); });
}

}  // namespace kit

}  // namespace musictoy
