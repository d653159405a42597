#include "app/rhythm/hero_select.h"

#include "app/rhythm/game_hero.h"
#include "engine/core/engine.h"

namespace musictoy {

namespace {
void Show(const mt::Ref<mt::GameObject>& o, bool on) {
  if (o) o->SetActive(on);
}
}  // namespace

void CarouselSelect::Awake() {
  Publish();
  maxIndex = static_cast<int32_t>(selectItems.size()) - 1;
  if (!selectItems.empty()) Show(selectItems[0], true);
  Show(container0, true);
  Show(container1, false);
}

void CarouselSelect::Start() {
  itemIndex = 0;
  mode = static_cast<int32_t>(Mode::mode_2d_game);
  LoadGame();
}

void CarouselSelect::SwitchLeft() {
  prevIndex = itemIndex;
  itemIndex = itemIndex == 0 ? maxIndex : itemIndex - 1;
  Show(selectItems[prevIndex], false);
  Show(selectItems[itemIndex], true);
}

void CarouselSelect::SwitchRight() {
  prevIndex = itemIndex;
  itemIndex = itemIndex == maxIndex ? 0 : itemIndex + 1;
  Show(selectItems[prevIndex], false);
  Show(selectItems[itemIndex], true);
}

void CarouselSelect::ShowSelect() {
  Show(selectContainer, true);
  Show(gameContainer, false);
  Show(endContainer, false);
}

void CarouselSelect::ShowGame() {
  Show(selectContainer, false);
  Show(gameContainer, true);
  Show(endContainer, false);
}

void CarouselSelect::ShowEnd() {
  Show(selectContainer, false);
  Show(gameContainer, false);
  Show(endContainer, true);
}

void CarouselSelect::LoadGame() {
  GameHero::Instance->OpenGame(itemIndex, mode);
  ShowGame();
}

void CarouselSelect::Next() {
  Show(container0, false);
  Show(container1, true);
}

void CarouselSelect::SetMode(int _mode) {
  mode = _mode;
  LoadGame();
}

void CarouselSelect::BtnBack() {
  if (container0->ActiveSelf()) {
    mt::SceneManager::LoadSceneAsync("menu");
  } else {
    Show(container0, true);
    Show(container1, false);
  }
}

}  // namespace musictoy
