#pragma once
// Desktop conveniences the instrument screens carry: the keyboard plays the visible pads, a mark
// shows which pads loop, and Escape goes back to the menu.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

// Maps a 4×4 block of keys (1234 / qwer / asdf / zxcv) to the pads that are visible, in order:
// key down presses a pad, key up releases it, exactly as a finger would.
class PadKeyboard : public mt::Behaviour {
 public:
  static constexpr std::array<const char*, 16> kKeys = {"1", "2", "3", "4", "q", "w", "e", "r",
                                                        "a", "s", "d", "f", "z", "x", "c", "v"};
  // The pads in key order; hidden ones are skipped, so each key plays the n-th visible pad.
  std::vector<mt::Ref<mt::GameObject>> pads;
  // The keys in pad order: the 4×4 block unless the screen gives its own.
  std::vector<std::string> keys{kKeys.begin(), kKeys.end()};
  // Key down clicks the pad (for buttons that act on a click) instead of press and release.
  bool clickOnKeyDown = false;
  // The small key hint label on each pad, kept in step with the mapping.
  std::string hintChild = "KeyHint";

  const char* ClassName() const override { return "PadKeyboard"; }
  void Update() override;

 private:
  std::vector<mt::Ref<mt::GameObject>> held_;  // by key; sized once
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

// Escape clicks the screen's back button, so leaving by key goes the same way as by touch.
class EscapeToMenu : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> backButton;
  const char* ClassName() const override { return "EscapeToMenu"; }
  void Update() override;
};
