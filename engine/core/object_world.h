#pragma once
// The object world: owns every scene object and drives their components' lifecycle (Awake,
// OnEnable, Start, Update, LateUpdate, OnDisable, OnDestroy). Objects and components made while a
// build scope is open wait and wake together when it closes; elsewhere a component added to an
// active object wakes at once. Destroy only marks; DestroyPending, at the end of the frame, tears
// down and deletes. Tasks and delayed calls of the world's behaviours run on its scheduler, which
// must outlive the world: deactivating a behaviour stops its tasks, destroying it its calls too.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace mt {

class Scheduler;

class ObjectWorld {
 public:
  explicit ObjectWorld(Scheduler& scheduler);
  // Tears down (OnDisable, OnDestroy) and deletes whatever is left.
  ~ObjectWorld();
  ObjectWorld(const ObjectWorld&) = delete;
  ObjectWorld& operator=(const ObjectWorld&) = delete;

  Scheduler& GetScheduler() const { return scheduler_; }

  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Roots not marked for destruction.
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

  // --- the frame's passes, over the woken components in wake order ---
  // Start of every active, enabled component that has not started.
  void RunStart();
  // Update / LateUpdate of every started, active, enabled component.
  void RunUpdate();
  void RunLateUpdate();
  // Tears down and deletes what was marked for destruction, again until nothing is marked (an
  // OnDestroy may destroy more).
  void DestroyPending();
  // Drops destroyed components from the wake order.
  void CompactLive();

  // Tears down and deletes every root not kept across scene changes, now.
  void DestroySceneObjects();
  // Tears down every object without deleting it; DeleteAll then deletes them. The engine frees
  // its tasks between the two, while their owners still exist.
  void TearDownAll();
  void DeleteAll();

 private:
  friend class GameObject;
  friend class Behaviour;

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
  void DeleteObject(GameObject* o);
  // Wakes c, then enables it if it is still there, enabled and active.
  void WakeAndEnable(Component* c);
  // Calls hook on every started, active, enabled component woken before the pass began.
  void RunFramePass(void (Component::*hook)(), const char* hookName);

  Scheduler& scheduler_;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<Component*> live_;  // woken components, in wake order; null where destroyed
  bool startsPending_ = false;    // a component has been enabled that may not have started
  // Weak, so one marked while an ancestor is torn down reads empty once it is deleted with it.
  std::vector<Ref<GameObject>> destroyQueue_;
  std::vector<Ref<Component>> componentDestroyQueue_;
  int buildDepth_ = 0;
  std::vector<Object*> built_;  // objects and components made in the open build scope
  std::vector<std::weak_ptr<const void>> builtTokens_;
};

}  // namespace mt
