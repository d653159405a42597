#pragma once
// The engine: the facade the rest of the code calls, and the frame loop over its three parts:
// the object world (objects, lifecycle, destruction at the end of the frame), the scheduler (tasks
// and delayed calls) and the scene catalogue (scenes by name, loads). It also holds the frame
// hooks. One engine is current at a time; class-wide facades (GameObject::Create, SceneManager)
// act on it. The facades of the run's services (Time, Input, AudioEngine, ...) act on the current
// service context: the one made before the engine, or else one the engine makes and owns.
//
// A frame (Step), in order:
//   1. clocks advance (Time)
//   2. Input hooks: the backend's events, touches, widget press/click messages, scripted commands
//   3. Start of every active, enabled component that has not started yet
//   4. Update of every started, active, enabled component (in the order they woke up)
//   5. tasks waiting on game seconds, real seconds, the next frame or a condition; delayed calls due
//   6. LateUpdate of components, then LateUpdate hooks (tweens, particles)
//   7. Render hooks
//   8. tasks waiting for the end of the frame
//   9. a scene load requested before this frame is carried out (old scene destroyed, new one opened)
//  10. objects marked for destruction are destroyed
//  11. AfterFrame hooks (the headless audio renders exactly this frame's samples)
// Between frames, a backend that waits for events calls DispatchArrivals for each press, release or
// key that arrives: the Arrival hooks deliver it at once, on this thread, through the same handlers
// the Input hooks would have used in the next frame (engine/input/input.h).
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object_world.h"
#include "engine/core/scene_catalogue.h"
#include "engine/core/scheduler.h"
#include "engine/core/service_context.h"
#include "engine/core/task.h"

namespace mt {

enum class FramePhase { Input, LateUpdate, Render, AfterFrame, Arrival };

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine made last in the current service context and not yet gone; null when none is.
  static Engine* Current();
  // Makes this engine the current context's, as a run's services started again under a living
  // engine need (tests of a restart).
  void MakeCurrent();

  ObjectWorld& World() { return world_; }
  Scheduler& GetScheduler() { return scheduler_; }
  SceneCatalogue& Scenes() { return scenes_; }

  // --- objects (the world's) ---
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr) {
    return world_.CreateObject(std::move(name), parent);
  }
  std::vector<GameObject*> Roots() const { return world_.Roots(); }
  template <class F>
  void ForEachRoot(F&& f) const {
    world_.ForEachRoot(std::forward<F>(f));
  }
  GameObject* Find(std::string_view path) const { return world_.Find(path); }
  void BeginBuild() { world_.BeginBuild(); }
  void EndBuild() { world_.EndBuild(); }

  // --- frames ---
  void Step(double realDeltaSeconds);
  // Runs the Arrival hooks now, between two frames.
  void DispatchArrivals();
  // Hooks of a phase run in the order they were added; one added while its phase runs joins it.
  int AddFrameHook(FramePhase phase, std::function<void()> hook);
  // Safe at any time, also from inside a hook (itself included).
  void RemoveFrameHook(int id);
  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // --- scenes (the catalogue's) ---
  using SceneBuilder = SceneCatalogue::Builder;
  void RegisterScene(std::string name, SceneBuilder builder) { scenes_.Register(std::move(name), std::move(builder)); }
  bool HasScene(std::string_view name) const { return scenes_.Has(name); }
  std::vector<std::string> SceneNames() const { return scenes_.Names(); }
  bool LoadScene(std::string_view name) { return scenes_.Load(name); }
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
  bool IsLoading() const { return scenes_.IsLoading(); }
  const std::string& ActiveSceneName() const { return scenes_.ActiveSceneName(); }

 private:
  static constexpr size_t kPhaseCount = 5;
  struct Hook {
    int id;  // 0 once removed
    std::function<void()> fn;
  };

  void RunHooks(FramePhase phase);
  void CompactHooks();

  // Declared in this order so that each part outlives the ones that use it. The context (only when
  // none was current) outlives the objects, which still call facades as they go.
  std::unique_ptr<ServiceContext> ownContext_;
  Scheduler scheduler_;
  ObjectWorld world_{scheduler_};
  SceneCatalogue scenes_{world_};
  // One list a phase. Deques: hooks added while one runs never move the running one.
  std::array<std::deque<Hook>, kPhaseCount> hooks_;
  int nextHookId_ = 1;
  bool hooksRemoved_ = false;
  bool quitRequested_ = false;
  bool inFrame_ = false;
  Engine* previous_ = nullptr;  // current before this one, in its context
};

// Class-wide access to the current engine's scenes.
class SceneManager {
 public:
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name) {
    return Engine::Current()->LoadSceneAsync(name);
  }
  static bool IsLoading() { return Engine::Current()->IsLoading(); }
  static const std::string& ActiveSceneName() { return Engine::Current()->ActiveSceneName(); }
};

}  // namespace mt
