#include "engine/ui/back_key.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace mt {

std::vector<BackKeyTarget*>& BackKeyTarget::Targets() {
  static std::vector<BackKeyTarget*> targets;  // in the order they were enabled
  return targets;
}

void BackKeyTarget::OnEnable() { Targets().push_back(this); }

void BackKeyTarget::OnDisable() { std::erase(Targets(), this); }

void BackKeyTarget::Update() {
  // Every target sees the key; the first to run this frame answers for all of them.
  static const Engine* handledBy = nullptr;
  static int64_t handledFrame = -1;
  if (!Input::GetKeyDown("escape")) return;
  if (handledBy == Engine::Current() && handledFrame == Time::FrameCount()) return;
  handledBy = Engine::Current();
  handledFrame = Time::FrameCount();
  Press();
}

bool BackKeyTarget::Press() {
  // A copy: closing may disable targets (or enable others) while the list is walked.
  std::vector<BackKeyTarget*> order = Targets();
  std::reverse(order.begin(), order.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const BackKeyTarget* a, const BackKeyTarget* b) { return a->depth > b->depth; });
  std::vector<Ref<BackKeyTarget>> refs(order.begin(), order.end());
  for (Ref<BackKeyTarget>& target : refs)
    if (target && target->IsActiveAndEnabled() && target->close && target->close()) return true;
  return false;
}

BackKeyTarget* AddBackKeyTarget(GameObject* object, int depth, std::function<bool()> close) {
  auto* target = object->AddComponent<BackKeyTarget>();
  target->depth = depth;
  target->close = std::move(close);
  return target;
}

}  // namespace mt
