#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace mt {

Transform& Component::transform() const { return gameObject_->transform; }

bool Component::isActiveAndEnabled() const {
  return gameObject_ && !destroyed_ && gameObject_->activeInHierarchy() && IsEnabled();
}

void Behaviour::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  GameObject* o = gameObject();
  if (!o || destroyed_ || !awoken_ || !o->activeInHierarchy()) return;
  if (on)
    o->engine()->Enable(this);
  else
    o->engine()->Disable(this, false);
}

void Behaviour::StartCoroutine(Task task, std::string name) {
  if (!gameObject()) return;
  gameObject()->engine()->StartTask(this, std::move(task), std::move(name));
}

void Behaviour::StopCoroutine(const std::string& name) {
  if (gameObject()) gameObject()->engine()->StopTasks(this, &name);
}

void Behaviour::StopAllCoroutines() {
  if (gameObject()) gameObject()->engine()->StopTasks(this, nullptr);
}

bool Behaviour::IsRunningCoroutine(const std::string& name) const {
  return gameObject() && gameObject()->engine()->HasTask(this, name);
}

void Behaviour::Invoke(const std::string& name, float seconds, std::function<void()> fn) {
  if (gameObject()) gameObject()->engine()->AddInvoke(this, name, seconds, std::move(fn));
}

void Behaviour::CancelInvoke(const std::string& name) {
  if (gameObject()) gameObject()->engine()->CancelInvokes(this, &name);
}

void Behaviour::CancelInvoke() {
  if (gameObject()) gameObject()->engine()->CancelInvokes(this, nullptr);
}

bool Behaviour::IsInvoking(const std::string& name) const {
  return gameObject() && gameObject()->engine()->HasInvoke(this, name);
}

}  // namespace mt
