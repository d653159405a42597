/*
 * Moves between the select, game and end screens and opens the chosen pad set through GameHero.
 * The switch methods change itemIndex, SetMode records a mode, and LoadGame passes both to
 * OpenGame before showing the game screen. Derived classes only decide where the object is
 * published.
 */
#include "app/rhythm/hero_select.h"

#include "app/rhythm/game_hero.h"
#include "engine/core/engine.h"

namespace musictoy {

void CarouselSelect::Awake() {
  Publish();
  maxIndex = static_cast<int32_t>(selectItems.size()) - 1;
  if (!selectItems.empty()) mt::SetActive(selectItems[0], true);
  mt::SetActive(container0, true);
  mt::SetActive(container1, false);
}

// The first set opens in the game mode straight away, without a stop at the select screen.
void CarouselSelect::Start() {
  itemIndex = 0;
  mode = static_cast<int32_t>(Mode::mode_2d_game);
  LoadGame();
}

void CarouselSelect::SwitchLeft() {
  prevIndex = itemIndex;
  // Both ends wrap: with three sets maxIndex is 2, so left from 0 leads to 2 and right from 2
  // leads to 0.
  itemIndex = itemIndex == 0 ? maxIndex : itemIndex - 1;
  mt::SetActive(selectItems[prevIndex], false);
  mt::SetActive(selectItems[itemIndex], true);
}

void CarouselSelect::SwitchRight() {
  prevIndex = itemIndex;
  itemIndex = itemIndex == maxIndex ? 0 : itemIndex + 1;
  mt::SetActive(selectItems[prevIndex], false);
  mt::SetActive(selectItems[itemIndex], true);
}

void CarouselSelect::ShowSelect() {
  mt::SetActive(selectContainer, true);
  mt::SetActive(gameContainer, false);
  mt::SetActive(endContainer, false);
}

void CarouselSelect::ShowGame() {
  mt::SetActive(selectContainer, false);
  mt::SetActive(gameContainer, true);
  mt::SetActive(endContainer, false);
}

void CarouselSelect::ShowEnd() {
  mt::SetActive(selectContainer, false);
  mt::SetActive(gameContainer, false);
  mt::SetActive(endContainer, true);
}

void CarouselSelect::LoadGame() {
  GameHero::Instance->OpenGame(itemIndex, mode);
  ShowGame();
}

void CarouselSelect::Next() {
  mt::SetActive(container0, false);
  mt::SetActive(container1, true);
}

void CarouselSelect::SetMode(int _mode) {
  mode = _mode;
  LoadGame();
}

// The first page leads out to the menu scene; from the second page the button only returns to the
// first.
void CarouselSelect::BtnBack() {
  if (container0->ActiveSelf()) {
    mt::SceneManager::LoadSceneAsync("menu");
  } else {
    mt::SetActive(container0, true);
    mt::SetActive(container1, false);
  }
}

}  // namespace musictoy
