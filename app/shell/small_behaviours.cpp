/*
 * Mostly reacts to clicks and start-up by switching objects on or off, while the particle
 * behaviour works every frame, advancing its system by real time when the game clock has all but
 * stopped.
 */
#include "app/shell/small_behaviours.h"

#include "engine/core/time.h"
#include "engine/platform/device.h"

namespace musictoy {

void WindowManager::OpenHelpWindow() {
  if (helpContainer) helpContainer->SetActive(true);
  if (gameContainer) gameContainer->SetActive(false);
}

void WindowManager::OpenGameWindow() {
  if (helpContainer) helpContainer->SetActive(false);
  if (gameContainer) gameContainer->SetActive(true);
}

void CloseParent::OnClick() {
  // An object without a parent is left alone.
  if (mt::GameObject* parent = GetGameObject()->Parent()) parent->SetActive(false);
}

void OpenUrl::Start() {
  if (!android) GetGameObject()->SetActive(false);
}

void OpenUrl::OnClick() { mt::Device::OpenURL(andoidURL); }

void ParticleNoTimeScale::Awake() {
  particle = GetGameObject()->GetComponent<mt::ParticleSystem>();
  psRenderer = GetGameObject()->GetComponent<mt::Renderer>();
  if (psRenderer) psRenderer->sortingOrder = 1;
}

void ParticleNoTimeScale::Update() {
  // Scaled time barely advances below 0.01, so the step uses the unscaled delta.
  if (mt::Time::TimeScale() < 0.01f && particle) particle->Simulate(mt::Time::UnscaledDeltaTime(), true, false);
}

}  // namespace musictoy
