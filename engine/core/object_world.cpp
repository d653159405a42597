/*
 * Owns the scene tree through its list of roots and moves components through waking, enabling,
 * starting, frame passes and teardown. Components enter the wake list when woken and leave an
 * empty slot when torn down, so passes can walk it by index while hooks add or destroy things.
 * Code that runs hooks while walking objects or components first takes weak references or life
 * tokens, since a hook may delete what comes next. Destruction has two steps: teardown runs the
 * closing hooks while the objects still exist, then deletion frees them.
 */
#include "engine/core/object_world.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/scheduler.h"

namespace mt {
namespace {

// A hook that throws must not take the frame down with it.
template <class F>
void Guarded(const Component* c, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Error(std::string(c->ClassName()) + "." + hook + " failed: " + e.what());
  } catch (...) {
    Log::Error(std::string(c->ClassName()) + "." + hook + " failed");
  }
}

bool Alive(const std::weak_ptr<const void>& token) { return !token.expired(); }

}  // namespace

ObjectWorld::ObjectWorld(Scheduler& scheduler) : scheduler_(scheduler) {}

ObjectWorld::~ObjectWorld() {
  TearDownAll();
  DeleteAll();
}

// --- objects ---

GameObject* ObjectWorld::CreateObject(std::string name, GameObject* parent) {
  // The constructor is private and this class is a friend, so plain new works here where
  // std::make_unique could not reach it.
  auto obj = std::unique_ptr<GameObject>(new GameObject(this, std::move(name)));
  GameObject* raw = obj.get();
  if (parent) {
    raw->parent_ = parent;
    parent->children_.push_back(std::move(obj));
  } else {
    roots_.push_back(std::move(obj));
  }
  return raw;
}

std::vector<GameObject*> ObjectWorld::Roots() const {
  std::vector<GameObject*> out;
  for (auto& r : roots_)
    if (!r->destroyPending_) out.push_back(r.get());
  return out;
}

GameObject* ObjectWorld::Find(std::string_view path) const {
  // For "a/b/c" the head is "a" and the root searches itself for "b/c". With no slash the head is
  // the whole path. When several roots share the name, a failed search in one moves on to the
  // next.
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto& r : roots_) {
    if (r->destroyPending_ || r->name != head) continue;
    if (slash == std::string_view::npos) return r.get();
    if (GameObject* o = r->Find(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

void ObjectWorld::BeginBuild() { ++buildDepth_; }

void ObjectWorld::EndBuild() {
  // Only the outermost close goes on: at depth 2 this drops to 1 and returns. A close with no open
  // scope is ignored.
  if (buildDepth_ == 0 || --buildDepth_ > 0) return;
  // The lists are moved out first, because an Awake below may open a build scope of its own and
  // fill them again.
  std::vector<Object*> made = std::move(built_);
  std::vector<std::weak_ptr<const void>> tokens = std::move(builtTokens_);
  built_.clear();
  builtTokens_.clear();
  // Every flag is cleared before anything wakes, so an Awake that activates another object from
  // this build can wake its components at once. The awoken_ test below then skips those.
  for (size_t i = 0; i < made.size(); ++i)
    if (Alive(tokens[i])) static_cast<Component*>(made[i])->deferred_ = false;
  for (size_t i = 0; i < made.size(); ++i) {
    if (!Alive(tokens[i])) continue;
    auto* c = static_cast<Component*>(made[i]);
    if (c->destroyed_ || c->awoken_ || !c->gameObject_->ActiveInHierarchy()) continue;
    WakeAndEnable(c);
  }
}

// --- lifecycle ---

void ObjectWorld::OnComponentAttached(Component* c) {
  if (buildDepth_ > 0) {
    c->deferred_ = true;
    built_.push_back(c);
    builtTokens_.push_back(c->LifeToken());
    return;
  }
  if (c->gameObject_->ActiveInHierarchy()) WakeAndEnable(c);
}

void ObjectWorld::WakeAndEnable(Component* c) {
  // The token is taken before Awake runs, because Awake may delete the component, and then c can't
  // be read to find out.
  auto token = c->LifeToken();
  Wake(c);
  if (Alive(token) && !c->destroyed_ && c->IsEnabled() && c->gameObject_->ActiveInHierarchy()) Enable(c);
}

void ObjectWorld::Wake(Component* c) {
  // Set before the hook, so that code reached from Awake doesn't wake the component a second time.
  c->awoken_ = true;
  c->liveIndex_ = static_cast<int>(live_.size());
  live_.push_back(c);
  Guarded(c, "Awake", [&] { c->Awake(); });
}

void ObjectWorld::Enable(Component* c) {
  if (c->on_ || c->destroyed_) return;
  c->on_ = true;
  // A component disabled before its Start ran is still unstarted, so enabling it again asks for
  // another start pass.
  if (!c->started_) startsPending_ = true;
  Guarded(c, "OnEnable", [&] { c->OnEnable(); });
}

void ObjectWorld::Disable(Component* c, bool stopTasks) {
  if (c->on_) {
    c->on_ = false;
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
  }
  // Outside the on_ test, so tasks stop even when the component was already off.
  if (stopTasks)
    if (auto* b = dynamic_cast<Behaviour*>(c)) scheduler_.StopTasks(b, nullptr);
}

void ObjectWorld::Activate(GameObject* o) {
  auto token = o->LifeToken();
  std::vector<Ref<Component>> comps;
  for (auto& c : o->components_) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.Get();
    // Tested again for each component, since an earlier hook may have deactivated the object.
    // Deferred components are left for EndBuild to wake.
    if (!c || c->destroyed_ || c->deferred_ || !o->ActiveInHierarchy()) continue;
    if (!c->awoken_) {
      Wake(c);
      if (!ref || c->destroyed_) continue;
    }
    if (c->IsEnabled() && o->ActiveInHierarchy()) Enable(c);
  }
  if (!Alive(token) || !o->ActiveInHierarchy()) return;
  std::vector<Ref<GameObject>> kids;
  for (auto& k : o->children_) kids.emplace_back(k.get());
  for (auto& k : kids)
    if (k && k->activeSelf_ && k->ActiveInHierarchy()) Activate(k.Get());
}

// Children that are inactive themselves are skipped with their whole subtree, as they were already
// off under an active parent.
void ObjectWorld::Deactivate(GameObject* o) {
  std::vector<Ref<Component>> comps;
  for (auto& c : o->components_) comps.emplace_back(c.get());
  for (auto& ref : comps)
    if (Component* c = ref.Get()) Disable(c, true);
  std::vector<Ref<GameObject>> kids;
  for (auto& k : o->children_) kids.emplace_back(k.get());
  for (auto& k : kids)
    if (k && k->activeSelf_) Deactivate(k.Get());
}

// --- the frame's passes ---

void ObjectWorld::RunStart() {
  if (!startsPending_) return;  // nothing was enabled since the last pass: a steady frame walks nothing
  startsPending_ = false;       // set again by whatever a Start enables, for the next pass
  // The count is fixed up front, so components woken by a Start wait for the next pass. Slots are
  // read by index because the list may reallocate as it grows.
  const size_t n = live_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = live_[i];
    if (c && c->on_ && !c->started_) {
      c->started_ = true;
      Guarded(c, "Start", [&] { c->Start(); });
    }
  }
}

void ObjectWorld::RunUpdate() { RunFramePass(&Component::Update, "Update"); }

void ObjectWorld::RunLateUpdate() { RunFramePass(&Component::LateUpdate, "LateUpdate"); }

void ObjectWorld::RunFramePass(void (Component::*hook)(), const char* hookName) {
  // Components woken during the pass wait for the next frame: they have not started.
  const size_t n = live_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = live_[i];
    if (c && c->on_ && c->started_) Guarded(c, hookName, [&] { (c->*hook)(); });
  }
}

// --- destruction ---

void ObjectWorld::MarkDestroy(GameObject* o) {
  // A repeated mark queues nothing, and neither does marking an object whose teardown has begun.
  if (o->destroyPending_) return;
  o->destroyPending_ = true;
  destroyQueue_.push_back(o);
}

void ObjectWorld::MarkDestroy(Component* c) {
  if (c->destroyed_) return;
  componentDestroyQueue_.push_back(c);
}

void ObjectWorld::TearDown(Component* c) {
  if (c->destroyed_) return;
  Disable(c, true);
  if (auto* b = dynamic_cast<Behaviour*>(c)) scheduler_.CancelInvokes(b, nullptr);
  // A component that never woke gets no OnDestroy, so the two hooks stay paired.
  if (c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
  c->destroyed_ = true;
  // The slot is emptied rather than erased, which keeps the positions of a running pass and the
  // other components' indices valid. CompactLive closes the gaps later.
  if (c->liveIndex_ >= 0 && c->liveIndex_ < static_cast<int>(live_.size()) && live_[c->liveIndex_] == c)
    live_[c->liveIndex_] = nullptr;
  c->liveIndex_ = -1;
}

// Takes the object's own components first, then its children, and deletes nothing.
void ObjectWorld::TearDown(GameObject* o) {
  o->destroyPending_ = true;
  std::vector<Ref<Component>> comps;
  for (auto& c : o->components_) comps.emplace_back(c.get());
  for (auto& ref : comps)
    if (Component* c = ref.Get()) TearDown(c);
  std::vector<Ref<GameObject>> kids;
  for (auto& k : o->children_) kids.emplace_back(k.get());
  for (auto& k : kids)
    if (k) TearDown(k.Get());
}

void ObjectWorld::DeleteObject(GameObject* o) {
  // The owning list holds the unique_ptr, so erasing the entry deletes the object and its whole
  // subtree.
  auto& from = o->parent_ ? o->parent_->children_ : roots_;
  auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == o; });
  if (it != from.end()) from.erase(it);
}

void ObjectWorld::DestroyPending() {
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    // Moving the queue out lets hooks mark more while this batch is handled; the outer loop picks
    // those up on its next turn.
    std::vector<Ref<Component>> comps = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (auto& ref : comps) {
      Component* c = ref.Get();
      if (!c) continue;
      TearDown(c);
      auto& list = c->gameObject_->components_;
      auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; });
      if (it != list.end()) list.erase(it);
    }
    std::vector<Ref<GameObject>> objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    // The whole batch is torn down before any of it is deleted, so an OnDestroy can still reach
    // other objects in the batch. If a parent and its child are both queued, deleting the parent
    // empties the child's reference.
    for (auto& ref : objs)
      if (GameObject* o = ref.Get()) TearDown(o);
    for (auto& ref : objs)
      if (GameObject* o = ref.Get()) DeleteObject(o);
  }
}

// With live_ holding A, null, B, B moves from slot 2 to slot 1 and the size becomes 2. Indices
// shift, so this must not run from inside a pass over live_.
void ObjectWorld::CompactLive() {
  size_t w = 0;
  for (size_t r = 0; r < live_.size(); ++r) {
    if (!live_[r]) continue;
    live_[r]->liveIndex_ = static_cast<int>(w);
    live_[w++] = live_[r];
  }
  live_.resize(w);
}

void ObjectWorld::DestroySceneObjects() {
  std::vector<Ref<GameObject>> old;
  // Only the root's flag is read, so everything below a persistent root stays with it.
  for (auto& r : roots_)
    if (!r->persistent_) old.emplace_back(r.get());
  for (auto& ref : old)
    if (GameObject* o = ref.Get()) TearDown(o);
  for (auto& ref : old)
    if (GameObject* o = ref.Get()) DeleteObject(o);
}

void ObjectWorld::TearDownAll() {
  // By index: an OnDestroy may still make objects, and they are torn down too.
  for (size_t i = 0; i < roots_.size(); ++i) TearDown(roots_[i].get());
}

void ObjectWorld::DeleteAll() { roots_.clear(); }

}  // namespace mt
