/*
 * Passes a behaviour's requests on to the world of its object: changes of the enabled flag go to
 * the object world, tasks and delayed calls to that world's scheduler. The scheduler is looked up
 * anew on each call. A behaviour not yet attached to an object has none, so those calls then do
 * nothing or answer false.
 */
#include "engine/core/component.h"

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/object_world.h"
#include "engine/core/scheduler.h"

namespace mt {
namespace {

// The scheduler that runs a behaviour's tasks and delayed calls: its world's.
Scheduler* SchedulerOf(const Behaviour& b) {
  return b.GetGameObject() ? &b.GetGameObject()->World()->GetScheduler() : nullptr;
}

}  // namespace

Transform& Component::GetTransform() const { return gameObject_->transform; }

bool Component::IsActiveAndEnabled() const {
  return gameObject_ && !destroyed_ && gameObject_->ActiveInHierarchy() && IsEnabled();
}

void Behaviour::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  GameObject* o = GetGameObject();
  // The flag is already stored, so before Awake or under an inactive object the change is just
  // remembered and the world is not told.
  if (!o || destroyed_ || !awoken_ || !o->ActiveInHierarchy()) return;
  if (on)
    o->World()->Enable(this);
  else
    o->World()->Disable(this, false);
}

void Behaviour::StartCoroutine(Task task, std::string name) {
  Scheduler* s = SchedulerOf(*this);
  if (!s || !task) return;
  if (destroyed_ || !GetGameObject()->ActiveInHierarchy()) {
    Log::Error("Task " + (name.empty() ? std::string("(unnamed)") : "'" + name + "'") +
               " couldn't be started because the object '" + GetGameObject()->name + "' is inactive");
    return;
  }
  s->StartTask(this, std::move(task), std::move(name));
}

void Behaviour::StopCoroutine(const std::string& name) {
  // The pointer to the name limits the stop to tasks of that name; StopAllCoroutines passes null
  // instead. CancelInvoke uses the same convention.
  if (Scheduler* s = SchedulerOf(*this)) s->StopTasks(this, &name);
}

void Behaviour::StopAllCoroutines() {
  if (Scheduler* s = SchedulerOf(*this)) s->StopTasks(this, nullptr);
}

bool Behaviour::IsRunningCoroutine(const std::string& name) const {
  const Scheduler* s = SchedulerOf(*this);
  return s && s->HasTask(this, name);
}

void Behaviour::Invoke(const std::string& name, float seconds, std::function<void()> fn) {
  if (Scheduler* s = SchedulerOf(*this)) s->AddInvoke(this, name, seconds, std::move(fn));
}

void Behaviour::CancelInvoke(const std::string& name) {
  if (Scheduler* s = SchedulerOf(*this)) s->CancelInvokes(this, &name);
}

void Behaviour::CancelInvoke() {
  if (Scheduler* s = SchedulerOf(*this)) s->CancelInvokes(this, nullptr);
}

bool Behaviour::IsInvoking(const std::string& name) const {
  const Scheduler* s = SchedulerOf(*this);
  return s && s->HasInvoke(this, name);
}

}  // namespace mt
