#include "engine/ui/back_key.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/service_context.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace mt {
namespace {

// The run's targets, in the current service context.
struct BackKeys : ServiceContext::State {
  std::vector<BackKeyTarget*> targets;  // in the order they were enabled
  // The frame whose key press a target has answered, for all of them.
  const Engine* handledBy = nullptr;
  int64_t handledFrame = -1;
};

BackKeys& S() { return ServiceContext::Get<BackKeys>(); }

}  // namespace

void BackKeyTarget::OnEnable() { S().targets.push_back(this); }

void BackKeyTarget::OnDisable() { std::erase(S().targets, this); }

void BackKeyTarget::Update() {
  // Every target sees the key; the first to run this frame answers for all of them.
  if (!Input::GetKeyDown("escape")) return;
  BackKeys& s = S();
  if (s.handledBy == Engine::Current() && s.handledFrame == Time::FrameCount()) return;
  s.handledBy = Engine::Current();
  s.handledFrame = Time::FrameCount();
  Press();
}

bool BackKeyTarget::Press() {
  // A copy: closing may disable targets (or enable others) while the list is walked.
  std::vector<BackKeyTarget*> order = S().targets;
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
