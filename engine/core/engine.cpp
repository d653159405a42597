#include "engine/core/engine.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace mt {
namespace {

Engine* g_current = nullptr;
// Frame times add up in binary fractions and waits are given in float seconds; a wait that is due
// "exactly now" must not slip a frame. A microsecond is far below any frame length.
constexpr double kTimeEpsilon = 1e-6;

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

Engine::Engine() : previous_(g_current) {
  g_current = this;
  Time::Reset();
}

Engine::~Engine() {
  // Everything left is torn down with its hooks, then deleted.
  for (auto& r : roots_) TearDown(r.get());
  for (auto& t : tasks_)
    if (t->handle) t->handle.destroy();
  tasks_.clear();
  roots_.clear();
  g_current = previous_;
}

Engine* Engine::Current() { return g_current; }

// --- objects ---

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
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

std::vector<GameObject*> Engine::Roots() const {
  std::vector<GameObject*> out;
  for (auto& r : roots_)
    if (!r->destroyPending_) out.push_back(r.get());
  return out;
}

GameObject* Engine::Find(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto& r : roots_) {
    if (r->destroyPending_ || r->name != head) continue;
    if (slash == std::string_view::npos) return r.get();
    if (GameObject* o = r->Find(path.substr(slash + 1))) return o;
  }
  return nullptr;
}

void Engine::BeginBuild() { ++buildDepth_; }

void Engine::EndBuild() {
  if (buildDepth_ == 0 || --buildDepth_ > 0) return;
  std::vector<Object*> made = std::move(built_);
  std::vector<std::weak_ptr<const void>> tokens = std::move(builtTokens_);
  built_.clear();
  builtTokens_.clear();
  for (size_t i = 0; i < made.size(); ++i)
    if (Alive(tokens[i])) static_cast<Component*>(made[i])->deferred_ = false;
  for (size_t i = 0; i < made.size(); ++i) {
    if (!Alive(tokens[i])) continue;
    auto* c = static_cast<Component*>(made[i]);
    if (c->destroyed_ || c->awoken_ || !c->gameObject_->activeInHierarchy()) continue;
    Wake(c);
    if (Alive(tokens[i]) && !c->destroyed_ && c->IsEnabled() && c->gameObject_->activeInHierarchy())
      Enable(c);
  }
}

// --- lifecycle ---

void Engine::OnComponentAttached(Component* c) {
  if (buildDepth_ > 0) {
    c->deferred_ = true;
    built_.push_back(c);
    builtTokens_.push_back(c->LifeToken());
    return;
  }
  if (!c->gameObject_->activeInHierarchy()) return;
  auto token = c->LifeToken();
  Wake(c);
  if (Alive(token) && !c->destroyed_ && c->IsEnabled() && c->gameObject_->activeInHierarchy()) Enable(c);
}

void Engine::Wake(Component* c) {
  c->awoken_ = true;
  c->liveIndex_ = static_cast<int>(live_.size());
  live_.push_back(c);
  Guarded(c, "Awake", [&] { c->Awake(); });
}

void Engine::Enable(Component* c) {
  if (c->on_ || c->destroyed_) return;
  c->on_ = true;
  Guarded(c, "OnEnable", [&] { c->OnEnable(); });
}

void Engine::Disable(Component* c, bool stopTasks) {
  if (c->on_) {
    c->on_ = false;
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
  }
  if (stopTasks)
    if (auto* b = dynamic_cast<Behaviour*>(c)) StopTasks(b, nullptr);
}

void Engine::Activate(GameObject* o) {
  auto token = o->LifeToken();
  std::vector<Ref<Component>> comps;
  for (auto& c : o->components_) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.Get();
    if (!c || c->destroyed_ || c->deferred_ || !o->activeInHierarchy()) continue;
    if (!c->awoken_) {
      Wake(c);
      if (!ref || c->destroyed_) continue;
    }
    if (c->IsEnabled() && o->activeInHierarchy()) Enable(c);
  }
  if (!Alive(token) || !o->activeInHierarchy()) return;
  std::vector<Ref<GameObject>> kids;
  for (auto& k : o->children_) kids.emplace_back(k.get());
  for (auto& k : kids)
    if (k && k->activeSelf_ && k->activeInHierarchy()) Activate(k.Get());
}

void Engine::Deactivate(GameObject* o) {
  std::vector<Ref<Component>> comps;
  for (auto& c : o->components_) comps.emplace_back(c.get());
  for (auto& ref : comps)
    if (Component* c = ref.Get()) Disable(c, true);
  std::vector<Ref<GameObject>> kids;
  for (auto& k : o->children_) kids.emplace_back(k.get());
  for (auto& k : kids)
    if (k && k->activeSelf_) Deactivate(k.Get());
}

void Engine::MarkDestroy(GameObject* o) {
  if (o->destroyPending_) return;
  o->destroyPending_ = true;
  destroyQueue_.push_back(o);
}

void Engine::MarkDestroy(Component* c) {
  if (c->destroyed_) return;
  componentDestroyQueue_.push_back(c);
}

void Engine::TearDown(Component* c) {
  if (c->destroyed_) return;
  Disable(c, true);
  if (auto* b = dynamic_cast<Behaviour*>(c)) CancelInvokes(b, nullptr);
  if (c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
  c->destroyed_ = true;
  if (c->liveIndex_ >= 0 && c->liveIndex_ < static_cast<int>(live_.size()) && live_[c->liveIndex_] == c)
    live_[c->liveIndex_] = nullptr;
  c->liveIndex_ = -1;
}

void Engine::TearDown(GameObject* o) {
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

void Engine::DeleteObject(GameObject* o) {
  auto& from = o->parent_ ? o->parent_->children_ : roots_;
  auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == o; });
  if (it != from.end()) from.erase(it);
}

void Engine::DestroyPending() {
  // OnDestroy may destroy more; keep going until nothing is left.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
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
    for (auto& ref : objs)
      if (GameObject* o = ref.Get()) TearDown(o);
    for (auto& ref : objs)
      if (GameObject* o = ref.Get()) DeleteObject(o);
  }
}

void Engine::CompactLive() {
  size_t w = 0;
  for (size_t r = 0; r < live_.size(); ++r) {
    if (!live_[r]) continue;
    live_[r]->liveIndex_ = static_cast<int>(w);
    live_[w++] = live_[r];
  }
  live_.resize(w);
}

// --- tasks ---

void Engine::StartTask(Behaviour* owner, Task task, std::string name) {
  if (!task) return;
  if (owner->destroyed_ || !owner->gameObject()->activeInHierarchy()) {
    Log::Error("Task " + (name.empty() ? std::string("(unnamed)") : "'" + name + "'") +
               " couldn't be started because the object '" + owner->gameObject()->name + "' is inactive");
    return;
  }
  auto rec = std::make_unique<TaskRecord>();
  rec->handle = task.Release();
  rec->owner = owner;
  rec->ownerToken = owner->LifeToken();
  rec->name = std::move(name);
  tasks_.push_back(std::move(rec));
  ResumeRecord(tasks_.size() - 1);
}

void Engine::ResumeRecord(size_t index) {
  TaskRecord* rec = tasks_[index].get();
  if (rec->cancelled || rec->running || rec->handle.done()) return;
  rec->running = true;
  rec->handle.promise().wait = WaitKind::None;
  rec->handle.resume();
  rec->running = false;
  if (rec->handle.done()) rec->cancelled = true;
}

void Engine::StopTasks(const Behaviour* owner, const std::string* name) {
  for (auto& t : tasks_)
    if (t->owner == owner && Alive(t->ownerToken) && (!name || t->name == *name)) t->cancelled = true;
}

bool Engine::HasTask(const Behaviour* owner, const std::string& name) const {
  for (auto& t : tasks_)
    if (!t->cancelled && t->owner == owner && Alive(t->ownerToken) && t->name == name) return true;
  return false;
}

void Engine::ResumeTasks(bool endOfFrame) {
  const size_t n = tasks_.size();
  const int64_t frame = Time::FrameCount();
  for (size_t i = 0; i < n; ++i) {
    TaskRecord* rec = tasks_[i].get();
    if (rec->cancelled) continue;
    if (!Alive(rec->ownerToken)) {
      rec->cancelled = true;
      continue;
    }
    auto& p = rec->handle.promise();
    bool due = false;
    if (endOfFrame) {
      due = p.wait == WaitKind::EndOfFrame;
    } else if (frame > p.frame) {
      switch (p.wait) {
        case WaitKind::GameSeconds: due = Time::TimeSinceStart() + kTimeEpsilon >= p.resumeAt; break;
        case WaitKind::RealSeconds: due = Time::RealtimeSinceStartup() + kTimeEpsilon >= p.resumeAt; break;
        case WaitKind::NextFrame: due = true; break;
        case WaitKind::Condition: due = !p.condition || p.condition(); break;
        default: break;
      }
    }
    if (due && !rec->cancelled) ResumeRecord(i);
  }
}

void Engine::ReapTasks() {
  std::erase_if(tasks_, [](const std::unique_ptr<TaskRecord>& t) {
    if (!t->cancelled && Alive(t->ownerToken)) return false;
    if (t->running) return false;
    t->handle.destroy();
    return true;
  });
}

void Engine::AddInvoke(Behaviour* owner, const std::string& name, float seconds, std::function<void()> fn) {
  InvokeRecord r;
  r.owner = owner;
  r.ownerToken = owner->LifeToken();
  r.name = name;
  r.due = Time::TimeSinceStart() + seconds;
  r.frame = Time::FrameCount();
  r.fn = std::move(fn);
  invokes_.push_back(std::move(r));
}

void Engine::CancelInvokes(const Behaviour* owner, const std::string* name) {
  for (auto& r : invokes_)
    if (r.owner == owner && (!name || r.name == *name)) r.cancelled = true;
}

bool Engine::HasInvoke(const Behaviour* owner, const std::string& name) const {
  for (auto& r : invokes_)
    if (!r.cancelled && r.owner == owner && Alive(r.ownerToken) && r.name == name) return true;
  return false;
}

void Engine::RunInvokes() {
  const size_t n = invokes_.size();
  const double now = Time::TimeSinceStart();
  const int64_t frame = Time::FrameCount();
  for (size_t i = 0; i < n; ++i) {
    if (invokes_[i].cancelled || !Alive(invokes_[i].ownerToken)) {
      invokes_[i].cancelled = true;
      continue;
    }
    if (frame <= invokes_[i].frame || now + kTimeEpsilon < invokes_[i].due) continue;
    invokes_[i].cancelled = true;
    std::function<void()> fn = std::move(invokes_[i].fn);  // the call may add invokes and move the vector
    try {
      if (fn) fn();
    } catch (const std::exception& e) {
      Log::Error(std::string("Delayed call failed: ") + e.what());
    }
  }
  std::erase_if(invokes_, [](const InvokeRecord& r) { return r.cancelled; });
}

// --- frames ---

int Engine::AddFrameHook(FramePhase phase, std::function<void()> hook) {
  hooks_.push_back({nextHookId_, phase, std::move(hook)});
  return nextHookId_++;
}

void Engine::RemoveFrameHook(int id) {
  // A hook may remove itself or others while hooks run: mark now, compact between phases.
  for (Hook& h : hooks_)
    if (h.id == id) h.id = 0;
}

void Engine::RunHooks(FramePhase phase) {
  // By index: a hook added while this phase runs joins it; no copy of the list is made per frame.
  for (size_t i = 0; i < hooks_.size(); ++i) {
    if (hooks_[i].id == 0 || hooks_[i].phase != phase) continue;
    hooks_[i].fn();
  }
  std::erase_if(hooks_, [](const Hook& h) { return h.id == 0; });
}

void Engine::DispatchArrivals() {
  if (inFrame_) return;  // inside a frame the Input hooks deliver them
  RunHooks(FramePhase::Arrival);
}

void Engine::Step(double realDeltaSeconds) {
  inFrame_ = true;
  Time::Advance(realDeltaSeconds);
  RunHooks(FramePhase::Input);

  size_t n = live_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = live_[i];
    if (c && c->on_ && !c->started_) {
      c->started_ = true;
      Guarded(c, "Start", [&] { c->Start(); });
    }
  }
  n = live_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = live_[i];
    if (c && c->on_ && c->started_) Guarded(c, "Update", [&] { c->Update(); });
  }

  ResumeTasks(false);
  RunInvokes();

  n = live_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = live_[i];
    if (c && c->on_ && c->started_) Guarded(c, "LateUpdate", [&] { c->LateUpdate(); });
  }
  RunHooks(FramePhase::LateUpdate);
  RunHooks(FramePhase::Render);
  ResumeTasks(true);
  CarryOutLoad();
  DestroyPending();
  ReapTasks();
  CompactLive();
  RunHooks(FramePhase::AfterFrame);
  inFrame_ = false;
}

// --- scenes ---

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
  for (auto& s : scenes_)
    if (s.first == name) {
      s.second = std::move(builder);
      return;
    }
  scenes_.emplace_back(std::move(name), std::move(builder));
}

bool Engine::HasScene(std::string_view name) const {
  return std::any_of(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.first == name; });
}

std::vector<std::string> Engine::SceneNames() const {
  std::vector<std::string> out;
  for (auto& s : scenes_) out.push_back(s.first);
  return out;
}

bool Engine::LoadScene(std::string_view name) {
  if (!HasScene(name)) {
    Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: there is no scene of that name");
    return false;
  }
  OpenScene(std::string(name));
  return true;
}

std::shared_ptr<AsyncOperation> Engine::LoadSceneAsync(std::string_view name) {
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = std::string(name);
  if (!HasScene(name)) {
    Log::Error("Scene '" + op->scene_ + "' couldn't be loaded: there is no scene of that name");
    op->done_ = true;
    return op;
  }
  op->requestFrame_ = Time::FrameCount();
  pendingLoads_.push_back(op);
  return op;
}

void Engine::CarryOutLoad() {
  // A load is carried out at the end of the first frame that began after it was asked for, so
  // "a scene is loading" holds through at least one whole frame.
  if (pendingLoads_.empty() || pendingLoads_.front()->requestFrame_ >= Time::FrameCount()) return;
  std::shared_ptr<AsyncOperation> op = pendingLoads_.front();
  pendingLoads_.erase(pendingLoads_.begin());
  OpenScene(op->scene_);
  op->done_ = true;
}

void Engine::OpenScene(const std::string& name) {
  std::vector<Ref<GameObject>> old;
  for (auto& r : roots_)
    if (!r->persistent_) old.emplace_back(r.get());
  for (auto& ref : old)
    if (GameObject* o = ref.Get()) TearDown(o);
  for (auto& ref : old)
    if (GameObject* o = ref.Get()) DeleteObject(o);

  activeScene_ = name;
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.first == name; });
  SceneBuilder builder = it->second;  // a builder may register scenes; keep our own copy
  BeginBuild();
  try {
    builder();
  } catch (const std::exception& e) {
    Log::Error("Scene '" + name + "' failed to build: " + e.what());
  }
  EndBuild();
}

}  // namespace mt
