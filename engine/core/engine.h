#pragma once
// The engine: owns every scene object, runs the frame loop, the task scheduler, the delayed calls
// and the scene catalogue. One engine is current at a time; class-wide facades (GameObject::Create,
// SceneManager, Time) act on it.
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
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/task.h"

namespace mt {

enum class FramePhase { Input, LateUpdate, Render, AfterFrame, Arrival };

class AsyncOperation {
 public:
  bool isDone() const { return done_; }
  const std::string& sceneName() const { return scene_; }

 private:
  friend class Engine;
  std::string scene_;
  bool done_ = false;
  int64_t requestFrame_ = 0;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine* Current();

  // --- objects ---
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  std::vector<GameObject*> Roots() const;
  // Calls f(GameObject*) for each root Roots() lists, without making the list. f must not create
  // or delete roots.
  template <class F>
  void ForEachRoot(F&& f) const {
    for (auto& r : roots_)
      if (!r->destroyPending_) f(r.get());
  }
  // An object by its path from a root: names joined by "/".
  GameObject* Find(std::string_view path) const;

  // While a build scope is open, new objects and components wait; when the outermost scope closes,
  // everything made in it that is active wakes up (Awake, OnEnable) in creation order.
  void BeginBuild();
  void EndBuild();

  // --- frames ---
  void Step(double realDeltaSeconds);
  // Runs the Arrival hooks now, between two frames.
  void DispatchArrivals();
  int AddFrameHook(FramePhase phase, std::function<void()> hook);
  void RemoveFrameHook(int id);
  void RequestQuit() { quitRequested_ = true; }
  bool QuitRequested() const { return quitRequested_; }

  // --- scenes ---
  using SceneBuilder = std::function<void()>;
  void RegisterScene(std::string name, SceneBuilder builder);
  bool HasScene(std::string_view name) const;
  std::vector<std::string> SceneNames() const;
  // Opens a scene now (used for the first scene). Unknown names log an error.
  bool LoadScene(std::string_view name);
  std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
  bool IsLoading() const { return !pendingLoads_.empty(); }
  const std::string& ActiveSceneName() const { return activeScene_; }

 private:
  friend class GameObject;
  friend class Behaviour;
  friend struct Transform;

  struct TaskRecord {
    Task::Handle handle;
    Behaviour* owner = nullptr;
    std::weak_ptr<const void> ownerToken;
    std::string name;
    bool cancelled = false;
    bool running = false;
  };
  struct InvokeRecord {
    Behaviour* owner = nullptr;
    std::weak_ptr<const void> ownerToken;
    std::string name;
    double due = 0;
    int64_t frame = 0;
    std::function<void()> fn;
    bool cancelled = false;
  };
  struct Hook {
    int id;
    FramePhase phase;
    std::function<void()> fn;
  };

  // lifecycle plumbing
  void OnComponentAttached(Component* c);
  void Activate(GameObject* o);    // o became active in hierarchy
  void Deactivate(GameObject* o);  // o stopped being active in hierarchy
  void Wake(Component* c);
  void Enable(Component* c);
  void Disable(Component* c, bool stopTasks);
  void MarkDestroy(GameObject* o);
  void MarkDestroy(Component* c);
  void TearDown(GameObject* o);
  void TearDown(Component* c);
  void DestroyPending();
  void DeleteObject(GameObject* o);
  void CompactLive();

  // tasks and delayed calls
  void StartTask(Behaviour* owner, Task task, std::string name);
  void StopTasks(const Behaviour* owner, const std::string* name);
  bool HasTask(const Behaviour* owner, const std::string& name) const;
  void ResumeTasks(bool endOfFrame);
  void ResumeRecord(size_t index);
  void ReapTasks();
  void AddInvoke(Behaviour* owner, const std::string& name, float seconds, std::function<void()> fn);
  void CancelInvokes(const Behaviour* owner, const std::string* name);
  bool HasInvoke(const Behaviour* owner, const std::string& name) const;
  void RunInvokes();

  void RunHooks(FramePhase phase);
  void CarryOutLoad();
  void OpenScene(const std::string& name);

  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<Component*> live_;  // woken components, in wake order; null where destroyed
  // Weak, so one marked while an ancestor is torn down reads empty once it is deleted with it.
  std::vector<Ref<GameObject>> destroyQueue_;
  std::vector<Ref<Component>> componentDestroyQueue_;
  std::vector<std::unique_ptr<TaskRecord>> tasks_;
  std::vector<InvokeRecord> invokes_;
  std::deque<Hook> hooks_;  // a deque: hooks added while one runs never move the running one
  int nextHookId_ = 1;
  int buildDepth_ = 0;
  std::vector<Object*> built_;  // objects and components made in the open build scope
  std::vector<std::weak_ptr<const void>> builtTokens_;
  std::vector<std::pair<std::string, SceneBuilder>> scenes_;
  std::vector<std::shared_ptr<AsyncOperation>> pendingLoads_;
  std::string activeScene_;
  bool quitRequested_ = false;
  bool inFrame_ = false;
  Engine* previous_ = nullptr;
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
