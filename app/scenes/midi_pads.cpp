/*
 * Turns notes from a MIDI listener into presses, releases or clicks on a screen's pads, and lets
 * the user reassign a note to a pad. An incoming note is looked up in a map whose values are
 * positions in a list rebuilt from the pads just before use, then delivered through the UI input
 * like a touch. In learn mode, a pad press reported by the target component on that pad picks it,
 * and the next note-on rewrites the map and stores it. The free functions at the end build default
 * maps and attach all this to a scene.
 */
#include "app/scenes/midi_pads.h"

#include <charconv>
#include <sstream>

#include "app/scenes/scene_kit.h"
#include "app/scenes/screen_behaviours.h"
#include "engine/core/log.h"
#include "engine/platform/player_prefs.h"
#include "engine/platform/translation.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_input.h"

namespace musictoy {

namespace {

std::string NoteText(int note) { return mt::MidiNoteName(note) + " (" + std::to_string(note) + ")"; }

// The learn line's box, and the letters a line of it holds at its size.
constexpr int kStatusWidth = 264, kStatusHeight = 100;
constexpr size_t kStatusLineChars = 28;

}  // namespace

// The default map goes in first, so a missing or unreadable stored map leaves it in force. Parsing
// fills a separate map because a failed parse can leave its output half filled.
void MidiPads::Awake() {
  map_ = defaultMap;
  if (prefsKey.empty() || !mt::PlayerPrefs::HasKey(prefsKey)) return;
  NoteMap stored;
  if (Parse(mt::PlayerPrefs::GetString(prefsKey), pads.size(), stored))
    map_ = std::move(stored);
  else
    mt::Log::Warning("The stored MIDI map \"" + prefsKey + "\" can't be read; the screen's default map plays");
}

void MidiPads::OnEnable() {
  // Both callbacks capture this object, so OnDisable has to remove the listener before the object
  // goes.
  listener_ = mt::MidiInput::AddListener([this](const mt::MidiEvent& e) { OnNote(e); }, [this] { return Ready(); });
}

void MidiPads::Start() { started_ = true; }

bool MidiPads::Ready() {
  // Its pads have started (they know their sounds) and one of them is on the screen to be hit.
  if (!started_) return false;
  CollectVisible();
  // With skipHidden off the list also holds hidden pads, hence the second check that the pad is
  // active.
  for (mt::GameObject* pad : visible_)
    if (pad->ActiveInHierarchy() && PadReachable(pad)) return true;
  return false;
}

void MidiPads::OnDisable() {
  mt::MidiInput::RemoveListener(listener_);
  listener_ = 0;
  // Held notes are forgotten, not released: the screen is going, and its pads and sounds stop
  // with it (a release now would start work on objects being torn down).
  for (auto& pad : held_) pad.Reset();
}

int MidiPads::PadForNote(int note) const {
  auto it = map_.find(note);
  return it == map_.end() ? -1 : it->second;
}

// Defines what an index means. For pads A, B (hidden) and C, index 1 is C with skipHidden on and B
// with it off.
void MidiPads::CollectVisible() {
  visible_.clear();
  for (auto& p : pads)
    if (p && (!skipHidden || p->ActiveInHierarchy())) visible_.push_back(p.Get());
}

std::string MidiPads::Caption(mt::GameObject* pad) const {
  if (mt::GameObject* caption = pad->Find("Caption"))
    if (auto* label = caption->GetComponent<mt::Label>(); label && !label->text.empty()) return label->text;
  return pad->name;
}

void MidiPads::Show(const std::string& status) {
  if (mt::Label* l = statusText.Get()) {
    l->text = kit::WrapText(status, kStatusLineChars);
    // The box follows learning_, so SetLearning must change that flag before it calls Show; this
    // is also how the box disappears when learning ends.
    l->GetGameObject()->Parent()->SetActive(learning_);  // the box the line sits in
  }
  if (mt::Label* l = learnText.Get()) l->text = learning_ ? mt::Tr("MIDI learn\non") : mt::Tr("MIDI learn\noff");
  if (mt::Sprite* face = learnFace.Get()) face->color = learning_ ? mt::ThemeColors::accent : mt::ThemeColors::panel;
}

void MidiPads::SetLearning(bool on) {
  learning_ = on;
  learnPad_.Reset();
  learnIndex_ = -1;
  Show(mt::Tr("MIDI learn: press a pad on the screen, then a key on your controller"));
}

// Pressing a pad for a note also reaches this method through MidiLearnTarget, so delivering_ keeps
// a played note from picking its own pad.
void MidiPads::PadPressed(mt::GameObject* pad) {
  if (!learning_ || delivering_) return;
  CollectVisible();
  for (size_t i = 0; i < visible_.size(); ++i)
    if (visible_[i] == pad) {
      learnPad_ = pad;
      learnIndex_ = static_cast<int>(i);
      Show(mt::Tr("MIDI learn: now play the note for \"{0}\" on your controller", {Caption(pad)}));
      return;
    }
}

// With 36:0 38:1 40:1 and pad 1 picked, learning note 36 drops 38 and 40 and leaves just 36:1, so
// pad 0 has no note until it is taught one.
void MidiPads::Learn(int note) {
  // The pad plays on this note alone; a note that played another pad moves to this one.
  std::erase_if(map_, [this](const auto& entry) { return entry.second == learnIndex_; });
  map_[note] = learnIndex_;
  // The whole map is stored, untouched defaults included, so from then on Awake takes it in place
  // of defaultMap.
  if (!prefsKey.empty()) mt::PlayerPrefs::SetString(prefsKey, Format(map_));
  mt::Log::Info("MIDI learn: note " + NoteText(note) + " plays '" + learnPad_->Path() + "'");
  Show(mt::Tr("MIDI learn: \"{0}\" plays on note {1}. Press another pad, or switch learn off",
              {Caption(learnPad_.Get()), NoteText(note)}));
  // Forgetting the earlier report lets the log speak again if the note later fails to play a pad.
  reported_.erase(note);
  learnPad_.Reset();
  learnIndex_ = -1;
}

void MidiPads::OnNote(const mt::MidiEvent& e) {
  if (e.note < 0 || e.note >= static_cast<int>(held_.size())) return;
  mt::Ref<mt::GameObject>& held = held_[e.note];
  if (!e.on) {
    // The release goes to the pad recorded at note-on, not to a fresh lookup, because the map or
    // the visible pads may have changed while the note was held.
    if (held) {
      delivering_ = true;
      mt::UiInput::Release(held.Get());
      delivering_ = false;
      held.Reset();
    }
    return;
  }
  // Learning comes before the lookup, so the note that teaches a pad also plays it at once.
  if (learning_ && learnPad_) Learn(e.note);
  const int index = PadForNote(e.note);
  if (index < 0) {
    if (reported_.insert(e.note).second)
      mt::Log::Info("MIDI note " + NoteText(e.note) + " plays no pad on " + GetGameObject()->name +
                    (learning_ ? "" : "; MIDI learn on the top bar can give it one"));
    return;
  }
  CollectVisible();
  if (playHidden && index < static_cast<int>(visible_.size()) && !visible_[index]->ActiveInHierarchy()) {
    playHidden(visible_[index]);
    return;
  }
  // The index can lie past the end when fewer pads are visible than the map expects.
  if (index >= static_cast<int>(visible_.size()) || !visible_[index]->ActiveInHierarchy()) {
    if (reported_.insert(e.note).second)
      mt::Log::Info("MIDI note " + NoteText(e.note) + " plays pad " + std::to_string(index + 1) + ", which " +
                    GetGameObject()->name + " doesn't show");
    return;
  }
  delivering_ = true;
  // A note struck again before its note-off (drum pads that send no note-off do) strikes again.
  if (held) mt::UiInput::Release(held.Get());
  held.Reset();
  if (PadReachable(visible_[index])) {
    // A click records nothing in held_, so its note-off does nothing.
    if (clickOnNoteOn)
      mt::UiInput::Click(visible_[index]);
    else if (mt::UiInput::Press(visible_[index]))
      held = visible_[index];
  }
  delivering_ = false;
}

std::string MidiPads::Format(const NoteMap& map) {
  std::string out;
  for (const auto& [note, index] : map) {
    if (!out.empty()) out += ' ';
    out += std::to_string(note) + ':' + std::to_string(index);
  }
  return out;
}

// A repeated note keeps its last pair. The index is checked against all the pads, not just the
// visible ones, and on false the output may hold the pairs read so far.
bool MidiPads::Parse(const std::string& text, size_t padCount, NoteMap& out) {
  out.clear();
  std::istringstream in(text);
  for (std::string item; in >> item;) {
    const size_t colon = item.find(':');
    if (colon == std::string::npos) return false;
    int note = -1, index = -1;
    const char* a = item.data();
    const char* m = a + colon;
    const char* z = a + item.size();
    // Each number must fill its side of the colon, so "36:0x" fails here. An empty side or an
    // overflowing number leaves -1 in place and fails the range check below.
    if (std::from_chars(a, m, note).ptr != m || std::from_chars(m + 1, z, index).ptr != z) return false;
    if (note < 0 || note > 127 || index < 0 || static_cast<size_t>(index) >= padCount) return false;
    out[note] = index;
  }
  return true;
}

void MidiLearnTarget::OnPress(bool isPress) {
  if (isPress && owner) owner->PadPressed(GetGameObject());
}

// Names must match exactly, and of two pads with the same name the later gets the notes. Kick,
// Loop, Snare gives 36:0 38:2 40:2.
MidiPads::NoteMap GeneralMidiDrumMap(const std::vector<std::string>& padNames) {
  // General MIDI percussion: each drum of a kit with the notes a drum controller sends for it.
  static const std::vector<std::pair<std::string, std::vector<int>>> kRoles = {
      {"Kick2", {35}},
      {"Kick", {36}},
      {"Rim", {37}},
      {"Snare", {38, 40}},
      {"Clap", {39}},
      {"TomLow", {41, 43}},
      {"HatClosed", {42, 44}},
      {"TomMid", {45, 47}},
      {"HatOpen", {46}},
      {"TomHigh", {48, 50}},
      {"Crash", {49, 52, 55, 57}},
      {"Ride", {51, 53, 59}},
  };
  MidiPads::NoteMap map;
  for (size_t i = 0; i < padNames.size(); ++i)
    for (const auto& [role, notes] : kRoles)
      if (padNames[i] == role)
        for (int note : notes) map[note] = static_cast<int>(i);
  return map;
}

MidiPads::NoteMap PadGridNotes(int first, int columns, int rows) {
  MidiPads::NoteMap map;
  // For first 36 on a 4 by 4 grid, note 36 gives index 12 (bottom left), 41 gives 9 and 51 gives 3
  // (top right). Notes stop at 127, so starting at 120 fills just the two bottom rows.
  for (int i = 0; i < columns * rows && first + i <= 127; ++i)
    map[first + i] = (rows - 1 - i / columns) * columns + i % columns;
  return map;
}

MidiPads* AddMidiPads(mt::GameObject* root, const std::vector<mt::GameObject*>& pads, MidiPads::NoteMap defaults,
                      const std::string& screen, mt::GameObject* bar, mt::Vec2 position, mt::GameObject* statusParent,
                      mt::Vec2 statusPosition, int depth) {
  auto* midi = root->AddComponent<MidiPads>();
  midi->defaultMap = std::move(defaults);
  midi->prefsKey = "MidiMap_" + screen;
  for (mt::GameObject* pad : pads) {
    midi->pads.push_back(pad);
    pad->AddComponent<MidiLearnTarget>()->owner = midi;
  }
  if (!bar) return midi;  // played from MIDI with the default map alone
  mt::GameObject* toggle =
      kit::MakeButton("MidiLearn", bar, position, kit::kMidiLearnWidth, 58, mt::Tr("MIDI learn\noff"),
                      mt::ThemeColors::panel, depth, [midi] { midi->SetLearning(!midi->learning()); });
  midi->learnText = toggle->Find("Text")->GetComponent<mt::Label>();
  midi->learnText->fontSize = 18;
  midi->learnFace = toggle->GetComponent<mt::Sprite>();
  mt::GameObject* status = kit::Object("MidiLearnStatus", statusParent, statusPosition);
  kit::AddSprite(status, "panel", kStatusWidth, kStatusHeight, mt::Color{0, 0, 0, 0.7f}, depth);
  midi->statusText = kit::AddLabel(kit::Object("Text", status), "", 15, mt::ThemeColors::gold, depth + 1,
                                   kStatusWidth - 16, kStatusHeight - 8);
  // Hidden until learning is switched on; Show reaches this box as the parent of the text object.
  status->SetActive(false);
  return midi;
}

}  // namespace musictoy
