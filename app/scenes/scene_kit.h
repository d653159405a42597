#pragma once
// Small helpers for putting screens together out of objects and widgets. Positions are canvas
// pixels (1280×720, origin bottom-left), relative to the parent object.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "app/scenes/key_uses.h"
#include "app/scenes/layers.h"
#include "app/sound/audio_player.h"
#include "app/sound/loop_tempo.h"
#include "app/sound/metronome.h"
#include "app/sound/pack_tempo.h"
#include "app/sound/sound_controls.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/render/theme.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class RecordSystem;

namespace kit {

constexpr int kCanvasWidth = mt::Canvas::width;
constexpr int kCanvasHeight = mt::Canvas::height;

mt::GameObject* Object(const std::string& name, mt::GameObject* parent, mt::Vec2 position = {});
using mt::AddSprite;
mt::Label* AddLabel(mt::GameObject* o, const std::string& text, int fontSize, mt::Color color, int depth, int w = 300,
                    int h = 60);
// A sprite with a label on it and a Button that runs `onClick`.
mt::GameObject* MakeButton(const std::string& name, mt::GameObject* parent, mt::Vec2 position, int w, int h,
                           const std::string& text, mt::Color color, int depth, std::function<void()> onClick = {},
                           const std::string& picture = "button");
// A button whose face is an icon of the theme.
mt::GameObject* MakeIconButton(const std::string& name, mt::GameObject* parent, mt::Vec2 position, int size,
                               const std::string& icon, mt::Color color, int depth, std::function<void()> onClick = {});
// `text` broken into lines at spaces, each of at most `lineChars` letters (a longer word goes in
// pieces of a line each, cut after a '/' where it has one); line breaks already in it stay. For a box whose size is
// fixed and whose texts are sentences in any language.
std::string WrapText(const std::string& text, size_t lineChars);
// A full-canvas background: a vertical gradient between two colours.
mt::GameObject* MakeBackground(const std::string& name, mt::GameObject* parent, mt::Color bottom, mt::Color top,
                               int depth);

// A modal window: a canvas-wide blocker that takes every press meant for what is behind it, a
// panel with a title and a close button, and, as a window needs them, a message line and buttons,
// one of them the default. The window object (named `name`, centred on the canvas) is hidden until
// it is opened. Escape closes the topmost open modal (each is a back-key target at its depth);
// Enter runs the topmost one's default action.
class Modal : public mt::Behaviour, public DescribesKeys {
 public:
  static constexpr std::array<const char*, 2> kConfirmKeys = {"return", "keypad enter"};
  int depth = layers::kDialog;    // the blocker's; the panel and its contents draw above it
  std::function<void()> close;    // the close button's and Escape's
  std::function<void()> confirm;  // Enter's: the default button's action; none, Enter does nothing
  mt::Ref<mt::GameObject> panel;
  mt::Ref<mt::Label> title;
  mt::Ref<mt::Label> message;  // AddModalMessage's line

  const char* ClassName() const override { return "Modal"; }
  // The depth the panel's contents are drawn at.
  int ContentDepth() const { return depth + 2; }
  // True while a modal is open, or when one took a key in this frame: the keys of the screen
  // behind are not for that screen now.
  static bool HoldsKeys();
  // The open modal drawn on top (at equal depths the one opened last); nullptr when none is open.
  static Modal* Topmost();
  // Enter, while this is the topmost open modal and has a default button.
  void DescribeKeys(std::vector<KeyUse>& out) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

// The window with its blocker, panel, title and close button; the panel is the modal's `panel`.
Modal* MakeModal(mt::GameObject* parent, const std::string& name, const std::string& title, int w, int h, int depth,
                 std::function<void()> onClose);
// A one-line message centred on the panel at height `y` (a refusal, a hint): empty until written.
mt::Label* AddModalMessage(Modal* modal, float y, int w, mt::Color color = mt::ThemeColors::accent,
                           const std::string& name = "Message");
// A button on the panel; the default one is also what Enter does.
mt::GameObject* AddModalButton(Modal* modal, const std::string& name, mt::Vec2 position, int w, int h,
                               const std::string& text, mt::Color color, std::function<void()> onClick,
                               bool isDefault = false);

// A screen's sound service on an object "Sound" under `root`, with its one-shot ("OneShot") and
// main loop ("Loop") voices, both muted and unmuted by it.
template <class Player>
Player* AddPlayerWithVoices(mt::GameObject* root) {
  mt::GameObject* sound = Object("Sound", root);
  auto* player = sound->AddComponent<Player>();
  auto* oneShot = Object("OneShot", sound)->AddComponent<mt::AudioSource>();
  auto* loop = Object("Loop", sound)->AddComponent<mt::AudioSource>();
  player->oneShotSoundsSource = oneShot;
  player->loopSoundSource = loop;
  player->sources = {oneShot, loop};
  return player;
}

// The sound service of an instrument screen: an AudioPlayer with its one-shot and main loop voices,
// and, given the screen's tempo, a transport that keeps its loops in time.
AudioPlayer* AddAudioPlayer(mt::GameObject* root, std::optional<pack::Tempo> tempo = {});

// The top bar's mute button and master volume slider ("SoundControls" at `position`, the mute
// button on the left, the slider to its right with its level written above it).
SoundControls* AddSoundControls(mt::GameObject* bar, mt::Vec2 position, int depth);

// A light for each beat of the bar of the screen's transport, and the bar and beat in words
// (`width` wide).
mt::GameObject* AddBeatLight(mt::GameObject* parent, mt::Vec2 position, int depth, int width = 200);

// The screen's tempo in words ("120 BPM"), `width` wide, one line.
mt::Label* AddTempoLabel(mt::GameObject* parent, mt::Vec2 position, pack::Tempo tempo, int depth, int width);
std::string TempoText(pack::Tempo tempo);

// The settable tempo of a screen's loops (LoopTempo) as a row: "−", the tempo in words ("Tempo",
// as AddTempoLabel writes it), "+", and keys for both, each a step of LoopTempo::kStepBpm. The
// words say "100 BPM…" while a change is prepared or waits for its bar; at an end of the range
// its button is dimmed and does nothing. While a window is open the keys are the window's.
class TempoControl : public mt::Behaviour, public DescribesKeys {
 public:
  inline static const std::vector<std::string> kSlowerKeys{"-", "keypad -"};
  inline static const std::vector<std::string> kFasterKeys{"=", "keypad +"};
  mt::Ref<LoopTempo> tempo;
  mt::Ref<mt::Label> label;
  mt::Ref<mt::Sprite> slowerFace, fasterFace;

  const char* ClassName() const override { return "TempoControl"; }
  void Update() override;
  void DescribeKeys(std::vector<KeyUse>& out) const override;
  // The words for a tempo: "120 BPM", and "100 BPM…" while it is pending.
  static std::string Text(int bpm, bool pending);

 private:
  std::string shown_;
  int shownEnds_ = -1;
};
struct TempoPlan {
  AudioPlayer* player = nullptr;
  pack::Tempo tempo;               // the pack's, the default
  std::vector<std::string> loops;  // the clips that follow it
  std::string key;                 // where the choice is kept
  std::string what;                // the screen, for the log
};
// The row ("TempoRow", `width` wide) at `position`, with its LoopTempo.
TempoControl* AddTempoControl(mt::GameObject* parent, mt::Vec2 position, int width, const TempoPlan& plan, int depth);

// The metronome of an instrument screen and its switch: a button "Metronome" (`w` × `h` at
// `position`) that turns it on and off, kept under Metronome::Key(screen).
struct MetronomePlan {
  std::string screen;  // the screen's name, for the stored switch
  AudioPlayer* player = nullptr;
  mt::AudioClipPtr beat, accent;
};
Metronome* AddMetronomeSwitch(mt::GameObject* parent, mt::Vec2 position, int w, int h, const MetronomePlan& plan,
                              int depth);

// The top bar of an instrument screen ("TopBar"), one row laid out left to right: the back button,
// the sound controls, the title, which takes the room the others leave, then what the screen has
// of the recorder, the beat light, the MIDI learn toggle, "stop all" and help. Each control keeps
// its own width, so nothing overlaps in any language; a text too long for its room shrinks.
struct TopBarPlan {
  std::string title;
  std::string recorderPrefix;  // the recorder's file prefix; empty: the screen puts its recorder elsewhere
  bool beatLight = false;
  bool midiLearn = false;         // room for the MIDI learn toggle, which AddMidiPads puts there
  std::function<void()> stopAll;  // none: no "stop all" button
  std::function<void()> help;     // none: no help button
};
struct TopBar {
  mt::GameObject* bar = nullptr;
  mt::GameObject* back = nullptr;
  mt::GameObject* help = nullptr;
  mt::Vec2 midiLearnAt;              // the toggle's place in the bar
  RecordSystem* recorder = nullptr;  // the recorder the bar holds, if any
};
constexpr int kTopBarY = 680;  // the bar's middle on the canvas
constexpr int kTopBarDepth = 40;
constexpr int kMidiLearnWidth = 120;
TopBar AddInstrumentTopBar(mt::GameObject* parent, const TopBarPlan& plan);

// Registers the app's own pictures with the theme (once).
void RegisterAppPictures();

}  // namespace kit

}  // namespace musictoy
