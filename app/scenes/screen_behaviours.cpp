#include "app/scenes/screen_behaviours.h"

#include <cmath>

#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_input.h"

void PadKeyboard::CollectVisible() {
  visible_.clear();
  for (auto& p : pads)
    if (p && p->activeInHierarchy()) visible_.push_back(p.Get());
}

void PadKeyboard::UpdateHints() {
  for (size_t i = 0; i < visible_.size(); ++i) {
    mt::GameObject* owner = hintBesidePad ? visible_[i]->parent() : visible_[i];
    if (mt::GameObject* hint = owner ? owner->Find(hintChild) : nullptr)
      if (auto* label = hint->GetComponent<mt::Label>()) label->text = i < keys.size() ? keys[i] : std::string();
  }
  hintsFor_ = visible_.size();
}

void PadKeyboard::OnEnable() {
  held_.resize(keys.size());
  listener_ = mt::Input::AddKeyListener([this](std::string_view key, bool down) { OnKey(key, down); });
}

void PadKeyboard::OnDisable() {
  mt::Input::RemoveKeyListener(listener_);
  listener_ = 0;
}

void PadKeyboard::OnKey(std::string_view key, bool down) {
  size_t k = 0;
  while (k < keys.size() && key != keys[k]) ++k;
  if (k == keys.size() || k >= held_.size()) return;
  if (down) {
    CollectVisible();
    if (k < visible_.size() && !held_[k]) {
      held_[k] = visible_[k];
      mt::UiInput::Press(visible_[k]);
    }
  } else if (held_[k]) {
    mt::UiInput::Release(held_[k].Get());
    held_[k].Reset();
  }
}

void PadKeyboard::Update() {
  CollectVisible();
  if (visible_.size() != hintsFor_) UpdateHints();
}

void LoopIndicator::Update() {
  const bool on = isLooping && isLooping();
  mt::Sprite* m = mark.Get();
  if (!m) return;
  if (!on) {
    m->alpha = 0;
    phase_ = 0;
    return;
  }
  phase_ += mt::Time::DeltaTime();
  m->alpha = 0.55f + 0.45f * std::cos(phase_ * 2 * 3.14159265f * 1.1f);  // about one pulse a second
}

LoopIndicator* AddLoopMark(mt::GameObject* pad, mt::Vec2 corner, int depth, std::function<bool()> isLooping) {
  mt::GameObject* mark = mt::GameObject::Create("LoopMark", pad);
  mark->transform.localPosition = {corner.x, corner.y, 0};
  auto* ring = mark->AddComponent<mt::Sprite>();
  ring->spriteName = "ring";
  ring->SetDimensions(20, 20);
  ring->depth = depth;
  ring->alpha = 0;
  auto* indicator = mark->AddComponent<LoopIndicator>();
  indicator->mark = ring;
  indicator->isLooping = std::move(isLooping);
  return indicator;
}

void EscapeToMenu::Update() {
  if (mt::Input::GetKeyDown("escape") && backButton && backButton->activeInHierarchy())
    mt::UiInput::Click(backButton.Get());
}
