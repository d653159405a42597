/*
 * Moves through two independent item lists by hiding the current entry and showing its neighbour,
 * and swaps the two panels that hold them. Awake must run before the switch methods, since it
 * derives the last indexes at which they wrap.
 */
#include "app/shell/select.h"

#include "app/instruments/launchpad_set.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

namespace {

void SetActive(std::vector<mt::Ref<mt::GameObject>>& list, int index, bool on) {
  // Indexes outside the list and empty references are ignored, so an empty list, whose last index
  // is -1, is harmless here.
  if (index >= 0 && index < static_cast<int>(list.size()) && list[index]) list[index]->SetActive(on);
}

// Hides the current item and shows the new one; with one item both are the same and it stays shown.
void Step(std::vector<mt::Ref<mt::GameObject>>& list, int& index, int newIndex) {
  // Hiding comes first: in the reverse order a lone item would end up hidden.
  SetActive(list, index, false);
  index = newIndex;
  SetActive(list, index, true);
}

}  // namespace

void Select::Awake() {
  Instance = this;
  maxIndex = static_cast<int>(items.size()) - 1;
  maxIndex2 = static_cast<int>(items2.size()) - 1;
  SetActive(items, 0, true);
}

void Select::SwitchLeft() {
  // Saved before Step overwrites itemIndex.
  prevIndex = itemIndex;
  // With four items maxIndex is 3, so left from 0 goes to 3 and right from 3 goes to 0.
  Step(items, itemIndex, itemIndex == 0 ? maxIndex : itemIndex - 1);
}

void Select::SwitchRight() {
  prevIndex = itemIndex;
  Step(items, itemIndex, itemIndex == maxIndex ? 0 : itemIndex + 1);
}

void Select::SwitchLeft2() { Step(items2, itemIndex2, itemIndex2 == 0 ? maxIndex2 : itemIndex2 - 1); }

void Select::SwitchRight2() { Step(items2, itemIndex2, itemIndex2 == maxIndex2 ? 0 : itemIndex2 + 1); }

void Select::ShowSelect() {
  if (selectContainer) selectContainer->SetActive(true);
}

void Select::OpenSelect2() {
  if (selectContainer) selectContainer->SetActive(false);
  if (selectContainer2) selectContainer2->SetActive(true);
}

void Select::CloseSelect2() {
  if (selectContainer) selectContainer->SetActive(true);
  if (selectContainer2) selectContainer2->SetActive(false);
}

// Only stores the choice; no scene is loaded here.
void Select::LoadGameDubstep(int index) { mt::PlayerPrefs::SetInt(kLaunchpadSetKey, index); }

}  // namespace musictoy
