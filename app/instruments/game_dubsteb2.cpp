/*
 * Runs a launchpad screen and the pads on it. Awake copies the clip lists into a table by pad
 * type, and each pad picks its clip from that table in Start, so the screen has to wake first.
 * Presses go through the shared pad code, except those on hold pads while latch is on. Once Open()
 * has been called, Update counts frames and, if asked to, lays out the grid, showing the one pad
 * set that the stored preference selects.
 */
#include "app/instruments/game_dubsteb2.h"

#include "app/instruments/launchpad_set.h"
#include "app/instruments/pad_press.h"
#include "app/instruments/sound_button_dubstep.h"
#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

void GameDubsteb2::Awake() {
  Instance = this;
  mt::Device::SetSleepTimeout(mt::Device::NeverSleep);
  // emplace copies each list, so clips added to the members afterwards don't reach the table. Long
  // has no entry, and a pad of that type ends up silent.
  currentSounds.emplace(ButtonType::Short, oneshotSounds);
  currentSounds.emplace(ButtonType::LoopHold, loopSounds);
  // Toggle pads loop the same clips as the hold pads; without an entry they would be silent.
  currentSounds.emplace(ButtonType::LoopToggle, loopSounds);
}

void GameDubsteb2::Update() {
  if (!gameStarted) return;
  if (repoOnFirstFrame) {
    // With the counter at 0, two updates raise it to 2 and the third lays out the grid, once.
    if (frameCounter >= 2) {
      repoOnFirstFrame = false;
      GridSetting();
    } else {
      ++frameCounter;
    }
  }
  if (!repoOnFirstFrame && frameCounter <= 9) ++frameCounter;
}

const std::vector<AudioClipPtr>* GameDubsteb2::GetSoundsByType(ButtonType type) const {
  auto it = currentSounds.find(type);
  return it == currentSounds.end() ? nullptr : &it->second;
}

void GameDubsteb2::StopAllSounds() {
  for (auto& pad : soundButtonsAll)
    if (pad && pad->playLoopFlag) pad->StopLoopSound();
}

void GameDubsteb2::GridSetting() {
  mt::Widget* cell = setGrid.Get();
  if (!cell) return;
  if (mt::Grid* g = grid.Get()) {
    // A cell 100 wide gives a pitch of 130, leaving 30 between neighbours.
    g->cellWidth = static_cast<float>(cell->width + 30);
    g->cellHeight = static_cast<float>(cell->height + 30);
  }
  for (auto* set : {&gridButtons, &gridButtons2, &gridButtons3})
    for (auto& w : *set)
      if (w) {
        w->width = cell->width;
        w->height = cell->height;
      }
  int index = StoredSet(true);
  for (auto& w : gridButtons)
    if (w) w->GetGameObject()->SetActive(index == 0);
  for (auto& w : gridButtons2)
    if (w) w->GetGameObject()->SetActive(index == 1);
  for (auto& w : gridButtons3)
    if (w) w->GetGameObject()->SetActive(index == 2);
  for (auto& bg : backGrounds)
    if (bg) bg->SetActive(false);
  if (index >= 0 && index < static_cast<int>(backGrounds.size()) && backGrounds[index])
    backGrounds[index]->SetActive(true);
  // Repositioning comes last, when the cell size is set and the chosen set is the active one.
  if (mt::Grid* g = grid.Get()) {
    g->repositionNow = true;
    g->Reposition();
  }
}

int GameDubsteb2::StoredSet(bool warn) {
  constexpr const char* kKey = kLaunchpadSetKey;
  if (!mt::PlayerPrefs::HasKey(kKey)) return 0;
  // Read twice with different defaults: a value that is not a number gives each default back.
  const int index = mt::PlayerPrefs::GetInt(kKey, -1);
  if (index >= 0 && index <= 2) return index;
  if (warn) {
    // Text gives -1 and then 0, which differ; a stored 7 gives 7 both times, so it counts as a
    // number.
    const bool number = mt::PlayerPrefs::GetInt(kKey, 0) == index;
    mt::Log::Warning(std::string("The stored launchpad set \"") + kKey + "\" " +
                     (number ? "is " + std::to_string(index) + ", not 0, 1 or 2" : "is not a number") +
                     "; showing set 0");
  }
  return 0;
}

void GameDubsteb2::ShowLevelHelp() {
  if (AudioPlayer::Instance) AudioPlayer::Instance->SetLoopVolume(0.25f);
  if (helpWindow) helpWindow->SetActive(true);
}

void GameDubsteb2::CloseLevelHelp() {
  if (AudioPlayer::Instance) AudioPlayer::Instance->SetLoopVolume(1.0f);
  if (helpWindow) helpWindow->SetActive(false);
  if (gameWindow) gameWindow->SetActive(true);
}

void GameDubsteb2::Open() { gameStarted = true; }

void GameDubsteb2::SetLatch(bool on) {
  latch = on;
  if (on) return;
  // A pad still pressed is passed over: its release now takes the ordinary hold path, which stops
  // the loop.
  for (auto& pad : soundButtonsAll)
    if (pad && pad->type == ButtonType::LoopHold && pad->playLoopFlag && !pad->clicked) pad->StopLoopSound();
}

// --- the pad ---

void SoundButtonDubstep::Start() {
  SG = GameDubsteb2::Instance;
  aScript = AudioPlayer::Instance;
  const int index = static_cast<int>(value);
  const std::vector<AudioClipPtr>* list = SG ? SG->GetSoundsByType(type) : nullptr;
  if (!list) {
    noClipSlot = true;
    mt::Log::Warning("Pad " + GetGameObject()->Path() + " has no sounds for its type " + ButtonTypeName(type) +
                     " and stays silent");
  } else {
    soundsList = *list;
    if (index < static_cast<int>(soundsList.size())) {
      currentClip = soundsList[index];
    } else {
      noClipSlot = true;
      mt::Log::Warning("Pad " + GetGameObject()->Path() + " has no sound at " + ButtonTypeName(type) + " " +
                       std::to_string(index) + " and stays silent");
    }
  }
  InitPadLook(*this);
  loopPostfix = LoopPostfix(type, value);
}

void SoundButtonDubstep::OnPress(bool isPress) {
  if (type == ButtonType::LoopHold && SG && SG->latch) {
    // Latched: the press edge switches the loop on or off; the release leaves it as it is.
    if (isPress && !clicked) {
      // clicked lets a press switch the loop just once, even if press calls repeat before the
      // release.
      clicked = true;
      TogglePadLoop(*this);
    } else if (!isPress && clicked) {
      clicked = false;
    }
    return;
  }
  HandlePadPress(*this, isPress, [this] {
    // Loops of all listed pads, held ones included, stop before this pad switches, so toggle loops
    // don't pile up.
    if (SG) SG->StopAllSounds();
    TogglePadLoop(*this);
  });
}

void SoundButtonDubstep::StopLoopSound() { StopPadLoop(*this); }

}  // namespace musictoy
