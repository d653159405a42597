#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/time.h"

namespace mt {
namespace {

// The run's engine, in the current service context.
struct CurrentEngine : ServiceContext::State {
  Engine* engine = nullptr;
};

Engine*& CurrentSlot() { return ServiceContext::Get<CurrentEngine>().engine; }

}  // namespace

Engine::Engine() : ownContext_(ServiceContext::Current() ? nullptr : std::make_unique<ServiceContext>()) {
  MakeCurrent();
  Time::Reset();
}

void Engine::MakeCurrent() {
  Engine*& current = CurrentSlot();
  if (current == this) return;
  previous_ = current;
  current = this;
}

Engine::~Engine() {
  // Everything left is torn down with its hooks; the tasks are freed while their owners still
  // exist, then the objects are deleted.
  world_.TearDownAll();
  scheduler_.DestroyTasks();
  world_.DeleteAll();
  if (Engine*& current = CurrentSlot(); current == this) current = previous_;
}

Engine* Engine::Current() { return ServiceContext::Current() ? CurrentSlot() : nullptr; }

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
  return scenes_.LoadAsync(name, Time::FrameCount());
}

// --- frame hooks ---

int Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  static_assert(static_cast<size_t>(FramePhase::Arrival) + 1 == kPhaseCount);
  hooks_[static_cast<size_t>(phase)].push_back({nextHookId_, std::move(hook)});
  return nextHookId_++;
}

void Engine::RemoveFrameHook(int id) {
  // A hook may remove itself or others while hooks run: mark now, compact after the phase.
  for (auto& list : hooks_)
    for (Hook& h : list)
      if (h.id == id) {
        h.id = 0;
        hooksRemoved_ = true;
        return;
      }
}

void Engine::RunHooks(FramePhase phase) {
  // By index: a hook added while this phase runs joins it; no copy of the list is made per frame.
  std::deque<Hook>& list = hooks_[static_cast<size_t>(phase)];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id != 0) list[i].fn();
  if (hooksRemoved_) CompactHooks();
}

void Engine::CompactHooks() {
  hooksRemoved_ = false;
  for (auto& list : hooks_) std::erase_if(list, [](const Hook& h) { return h.id == 0; });
}

void Engine::DispatchArrivals() {
  if (inFrame_) return;  // inside a frame the Input hooks deliver them
  RunHooks(FramePhase::Arrival);
}

// --- the frame ---

void Engine::Step(double realDeltaSeconds) {
  inFrame_ = true;
  Time::Advance(realDeltaSeconds);
  RunHooks(FramePhase::Input);
  world_.RunStart();
  world_.RunUpdate();
  scheduler_.ResumeTasks(false);
  scheduler_.RunInvokes();
  world_.RunLateUpdate();
  RunHooks(FramePhase::LateUpdate);
  RunHooks(FramePhase::Render);
  scheduler_.ResumeTasks(true);
  scenes_.CarryOutLoad(Time::FrameCount());
  world_.DestroyPending();
  scheduler_.ReapTasks();
  world_.CompactLive();
  RunHooks(FramePhase::AfterFrame);
  inFrame_ = false;
}

}  // namespace mt
