#pragma once
// The dubstep launchpad screen: three pad sets in one grid, a sound table by pad type, the
// one-time grid layout a few frames after Open(), and the help window that quietens the loops.
#include <map>
#include <vector>

#include "app/instruments/button_types.h"
#include "app/sound/sound_service.h"
#include "engine/core/game_object.h"
#include "engine/ui/grid.h"
#include "engine/ui/widget.h"

namespace musictoy {

class SoundButtonDubstep;

class GameDubsteb2 : public mt::Behaviour {
 public:
  static inline mt::Ref<GameDubsteb2> Instance;

  std::vector<AudioClipPtr> oneshotSounds;
  std::vector<AudioClipPtr> loopSounds;
  std::vector<mt::Ref<SoundButtonDubstep>> soundButtonsAll;
  mt::Ref<mt::GameObject> helpWindow;
  mt::Ref<mt::GameObject> gameWindow;
  std::map<ButtonType, std::vector<AudioClipPtr>> currentSounds;
  mt::Ref<mt::Grid> grid;
  mt::Ref<mt::Widget> setGrid;
  std::vector<mt::Ref<mt::Widget>> gridButtons;
  std::vector<mt::Ref<mt::Widget>> gridButtons2;
  std::vector<mt::Ref<mt::Widget>> gridButtons3;
  std::vector<mt::Ref<mt::GameObject>> backGrounds;
  bool repoOnFirstFrame = false;
  bool gameStarted = false;
  int frameCounter = 0;
  // Desktop play with one mouse: a click on a hold-loop pad keeps its loop running until the next
  // click. Off unless switched on.
  bool latch = false;

  const char* ClassName() const override { return "GameDubsteb2"; }
  void Awake() override;
  void Update() override;

  // The clip array of a pad type, or null for a type the table has no entry for.
  const std::vector<AudioClipPtr>* GetSoundsByType(ButtonType type) const;
  void StopAllSounds();
  void GridSetting();
  // The set stored under "GameDubstepIndex"; a stored value that is not 0, 1 or 2 (or not a number)
  // gives set 0, with a warning when `warn` is set.
  static int StoredSet(bool warn);
  void ShowLevelHelp();
  void CloseLevelHelp();
  void Open();
  // Switching latch off stops the loops it kept running (those of hold pads nobody holds).
  void SetLatch(bool on);
};

}  // namespace musictoy
