#pragma once
// Desktop conveniences the instrument screens carry: the keyboard plays the visible pads, a mark
// shows which pads loop, and Escape goes back to the menu.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/sprite.h"

// Maps keys (by default a 4×4 block: 1234 / qwer / asdf / zxcv) to the pads that are visible, in
// order: key down presses a pad, key up releases it, exactly as a finger would. Keys are handled when
// they are delivered (on arrival between frames, in the input phase otherwise), not in Update.
class PadKeyboard : public mt::Behaviour {
 public:
  static constexpr std::array<const char*, 16> kKeys = {"1", "2", "3", "4", "q", "w", "e", "r",
                                                        "a", "s", "d", "f", "z", "x", "c", "v"};
  std::vector<std::string> keys{kKeys.begin(), kKeys.end()};
  // The pads in key order; hidden ones are skipped, so each key plays the n-th visible pad.
  std::vector<mt::Ref<mt::GameObject>> pads;
  // The small key hint label of each pad, kept in step with the mapping: a child of the pad, or,
  // with `hintBesidePad`, a child of the pad's parent (for pads that must keep no children).
  std::string hintChild = "KeyHint";
  bool hintBesidePad = false;

  const char* ClassName() const override { return "PadKeyboard"; }
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  // The pads were replaced: the hints are written again on the next frame.
  void PadsChanged() { hintsFor_ = static_cast<size_t>(-1); }

 private:
  void OnKey(std::string_view key, bool down);
  int listener_ = 0;
  std::vector<mt::Ref<mt::GameObject>> held_;  // by key
  std::vector<mt::GameObject*> visible_;  // kept between frames so a frame allocates nothing
  void CollectVisible();
  void UpdateHints();
  size_t hintsFor_ = static_cast<size_t>(-1);
};

// Shows its object (a ring on a pad) while `isLooping` says the pad's loop runs, with a slow pulse.
class LoopIndicator : public mt::Behaviour {
 public:
  std::function<bool()> isLooping;
  mt::Ref<mt::Sprite> mark;

  const char* ClassName() const override { return "LoopIndicator"; }
  void Update() override;

 private:
  float phase_ = 0;
};

// The ring in a pad's corner that pulses while `isLooping` holds.
LoopIndicator* AddLoopMark(mt::GameObject* pad, mt::Vec2 corner, int depth, std::function<bool()> isLooping);

// Escape clicks the screen's back button, so leaving by key goes the same way as by touch.
class EscapeToMenu : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> backButton;
  const char* ClassName() const override { return "EscapeToMenu"; }
  void Update() override;
};
