/*
 * Fades the label by the time elapsed since Start and destroys the object once nothing is left to
 * see.
 */
#include "app/recording/toast.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"

namespace musictoy {

void Toast::Start() { startTime = mt::Time::TimeSinceStart(); }

void Toast::Update() {
  const double elapsed = mt::Time::TimeSinceStart() - startTime;
  // With fadeTime 2, half a second gives 0.75. A fadeTime of zero or less gives 0, so the first
  // Update removes the toast.
  const float alpha = fadeTime > 0 ? 1.0f - static_cast<float>(elapsed / fadeTime) : 0.0f;
  if (label) label->alpha = alpha < 0 ? 0 : alpha;
  if (alpha <= 0) mt::GameObject::Destroy(GetGameObject());
}

void Toast::SetText(const std::string& text) {
  label = GetComponent<mt::Label>();
  if (label) label->SetText(text);
}

}  // namespace musictoy
