#pragma once
// Playing a screen's pads from MIDI controllers. A note-on presses a pad and its note-off releases
// it, exactly as a finger or a key would (a pad that something covers is not reached), at the
// note's time and with its velocity as the volume of the pad's one-shot.
//
// Which note plays which pad is a map from note to the n-th visible pad of the list, as with
// PadKeyboard's keys: the screen's default map until the user teaches it another. With learn mode
// on, a pad pressed on the screen (touch, mouse or key) waits for a note, and that note plays the
// pad from then on. The map is kept in the preferences under `prefsKey` once anything is learned.
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/input/midi.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace musictoy {

class MidiPads : public mt::Behaviour {
 public:
  using NoteMap = std::map<int, int>;  // note -> index among the visible pads

  // The pads in order; hidden ones are skipped, so an index names the n-th visible pad — unless
  // `skipHidden` is off: then an index names the pad itself, and a hidden one (a locked drum)
  // keeps its place and plays nothing.
  std::vector<mt::Ref<mt::GameObject>> pads;
  bool skipHidden = true;
  // With `skipHidden` off, a note-on for a pad that is not shown (a song kept in a closed window)
  // is given to this, when set, instead of playing nothing.
  std::function<void(mt::GameObject* pad)> playHidden;
  // A note-on clicks its pad (for buttons that act on a click, as the DJ console's songs and beats
  // do) instead of pressing it until the note-off.
  bool clickOnNoteOn = false;
  NoteMap defaultMap;
  // The preferences key of this screen's learned map, "MidiMap_" and the screen's name.
  std::string prefsKey;
  // The learn toggle's text, and the line that says what learn mode waits for (shown while on).
  mt::Ref<mt::Label> learnText;
  mt::Ref<mt::Sprite> learnFace;  // lit while learning
  mt::Ref<mt::Label> statusText;  // in a box of its own, shown with it

  const char* ClassName() const override { return "MidiPads"; }
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  // Whether a note can play a pad now: the pads have started and one is shown and reachable. A
  // MIDI file waits for this before its first note (MidiInput::AddListener).
  bool Ready();

  const NoteMap& map() const { return map_; }
  // The visible pad a note plays, or -1.
  int PadForNote(int note) const;
  bool learning() const { return learning_; }
  void SetLearning(bool on);
  // A pad of the list was pressed on the screen (MidiLearnTarget): in learn mode it waits for a note.
  void PadPressed(mt::GameObject* pad);

  // "36:0 38:5": note and pad index pairs, as stored. Parse is false for text that is not one.
  static std::string Format(const NoteMap& map);
  static bool Parse(const std::string& text, size_t padCount, NoteMap& out);

 private:
  void OnNote(const mt::MidiEvent& e);
  void Learn(int note);
  void Show(const std::string& status);
  void CollectVisible();
  std::string Caption(mt::GameObject* pad) const;

  NoteMap map_;
  int listener_ = 0;
  bool learning_ = false;
  bool started_ = false;
  bool delivering_ = false;  // a note is pressing a pad: that press is no pick for learning
  mt::Ref<mt::GameObject> learnPad_;
  int learnIndex_ = -1;
  std::array<mt::Ref<mt::GameObject>, 128> held_;
  std::set<int> reported_;  // notes that play no pad, said once each
  std::vector<mt::GameObject*> visible_;
};

// Sits on each pad of a MidiPads and tells it when the pad is pressed.
class MidiLearnTarget : public mt::Behaviour {
 public:
  mt::Ref<MidiPads> owner;
  const char* ClassName() const override { return "MidiLearnTarget"; }
  void OnPress(bool isPress) override;
};

// Notes of the General MIDI drum map for the drums of a kit, found by their names ("Kick", "Snare",
// "HatClosed", "TomLow", "Crash", ...): each name's notes go to its index in `padNames`. Names the
// map has no drum for (loops) get no note.
MidiPads::NoteMap GeneralMidiDrumMap(const std::vector<std::string>& padNames);
// Consecutive notes from `first` over a grid of pads listed row by row from the top, laid out as
// a pad controller has them: `first` on the bottom-left pad, rising to the right and then upwards.
MidiPads::NoteMap PadGridNotes(int first, int columns, int rows);

// Where the learn line goes on every screen: a box in the bottom-right corner, clear of the pads
// and of the advert banner, its text broken into lines that fit it.
inline const mt::Vec2 kMidiLearnStatusAt{1140, 56};

// Puts a MidiPads on `root` for `pads` with its default map, a "MIDI learn" toggle in `bar` at
// `position`, and the learn line at `statusPosition` under `statusParent`; each pad gets a
// MidiLearnTarget. `screen` names the preferences key ("MidiMap_" + screen). Without a `bar` there
// is no learn toggle: the pads play by the default map (or one learned before).
MidiPads* AddMidiPads(mt::GameObject* root, const std::vector<mt::GameObject*>& pads, MidiPads::NoteMap defaults,
                      const std::string& screen, mt::GameObject* bar, mt::Vec2 position, mt::GameObject* statusParent,
                      mt::Vec2 statusPosition, int depth);

}  // namespace musictoy
