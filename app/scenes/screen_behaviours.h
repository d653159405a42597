#pragma once
// Desktop conveniences the instrument screens carry: the keyboard plays the visible pads, a mark
// shows which pads loop, and Escape closes what is open and then goes back to the menu.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/scenes/key_uses.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace musictoy {

// Maps a 4×4 block of keys (the places of 1234 / qwer / asdf / zxcv on a US keyboard, whatever the
// layout) to the pads that are visible, in order: key down presses a pad, key up releases it,
// exactly as a finger would, so a key does nothing to a pad that something covers. Each pad's
// hint shows the letter the user's layout has there. Keys are handled when they are delivered (on
// arrival between frames, in the input phase otherwise), not in Update.
class PadKeyboard : public mt::Behaviour, public DescribesKeys {
 public:
  static constexpr std::array<const char*, 16> kKeys = {"1", "2", "3", "4", "q", "w", "e", "r",
                                                        "a", "s", "d", "f", "z", "x", "c", "v"};
  std::vector<std::string> keys{kKeys.begin(), kKeys.end()};
  // The pads in key order; hidden ones are skipped, so each key plays the n-th visible pad —
  // unless `skipHidden` is off: then each key belongs to its pad, and a hidden one (a locked drum)
  // keeps its key and plays nothing, or is played by `playHidden` when that is set.
  std::vector<mt::Ref<mt::GameObject>> pads;
  bool skipHidden = true;
  std::function<void(mt::GameObject* pad)> playHidden;
  // Key down clicks the pad (for buttons that act on a click) instead of press and release.
  bool clickOnKeyDown = false;
  // The small key hint label of each pad, kept in step with the mapping: a child of the pad, or,
  // with `hintBesidePad`, for a pad without one, a child of the pad's parent (for pads that must
  // keep no children: the rhythm game's lanes, turned on their side).
  std::string hintChild = "KeyHint";
  bool hintBesidePad = false;
  // A text that names the four rows of keys, kept in the user's letters: `keysText` (translated)
  // with {0} to {3} for the rows (optional).
  mt::Ref<mt::Label> keysLabel;
  std::string keysText;
  // What its keys do, for the card of keys (untranslated).
  std::string what;

  const char* ClassName() const override { return "PadKeyboard"; }
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  // The pads were replaced: the hints are written again on the next frame.
  void PadsChanged() { hintsFor_ = static_cast<size_t>(-1); }
  // The keys that reach a pad now: a shown one a finger could press, or a hidden one `playHidden` plays.
  void DescribeKeys(std::vector<KeyUse>& out) const override;

 private:
  void OnKey(std::string_view key, bool down);
  int listener_ = 0;
  std::vector<mt::Ref<mt::GameObject>> held_;  // by key; sized when the keys are first used
  std::vector<mt::GameObject*> visible_;       // kept between frames so a frame allocates nothing
  void CollectVisible();
  void UpdateHints();
  size_t hintsFor_ = static_cast<size_t>(-1);
  int labelsVersion_ = -1;
};

// A key or a controller reaches only a pad a finger could: one that nothing (an advert, a help
// window) covers.
bool PadReachable(mt::GameObject* pad);

// Shows its object (a ring on a pad) while `isLooping` says the pad's loop runs, with a slow pulse
// at decoration's pace.
class LoopIndicator : public mt::Behaviour {
 public:
  std::function<bool()> isLooping;
  mt::Ref<mt::Sprite> mark;

  const char* ClassName() const override { return "LoopIndicator"; }
  void Update() override;

 private:
  float phase_ = 0;
  mt::DecorativeStep step_;
};

// The ring in a pad's corner that pulses while `isLooping` holds.
LoopIndicator* AddLoopMark(mt::GameObject* pad, mt::Vec2 corner, int depth, std::function<bool()> isLooping);

// Lights the dot of the current beat of the screen's transport (AudioPlayer::Instance) and writes
// the bar and beat under the dots; dim dots and "No loop playing" while no loop runs.
class BeatLight : public mt::Behaviour {
 public:
  std::array<mt::Ref<mt::Sprite>, 4> dots;
  mt::Ref<mt::Label> label;

  const char* ClassName() const override { return "BeatLight"; }
  void Update() override;

 private:
  int64_t shownBar_ = -2;
  int shownBeat_ = -1;
};

// The back button at the left of an instrument screen's top bar: it goes to the menu.
mt::GameObject* MakeBackToMenuButton(mt::GameObject* bar);
// Escape with nothing open above the screen clicks its back button, so leaving by key goes the
// same way as by touch.
void AddEscapeToBack(mt::GameObject* root, mt::GameObject* backButton);
// Escape closes `window` while it is shown, through `close`.
void AddEscapeCloses(mt::GameObject* owner, int depth, mt::GameObject* window, std::function<void()> close);

}  // namespace musictoy
