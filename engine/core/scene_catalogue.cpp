/*
 * Maps names to scene builders and replaces the world's content when one is opened. Load does so
 * at once, while LoadAsync queues an operation that CarryOutLoad later completes; both end in
 * Open. Open expects a registered name, which its callers ensure by checking Has first, and
 * registrations are never removed.
 */
#include "engine/core/scene_catalogue.h"

#include <algorithm>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/object_world.h"

namespace mt {
namespace {

void LogUnknownScene(std::string_view name) {
  Log::Error("Scene '" + std::string(name) + "' couldn't be loaded: there is no scene of that name");
}

}  // namespace

void SceneCatalogue::Register(std::string name, Builder builder) {
  for (auto& s : scenes_)
    if (s.first == name) {
      s.second = std::move(builder);
      return;
    }
  scenes_.emplace_back(std::move(name), std::move(builder));
}

bool SceneCatalogue::Has(std::string_view name) const {
  return std::any_of(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.first == name; });
}

std::vector<std::string> SceneCatalogue::Names() const {
  std::vector<std::string> out;
  for (auto& s : scenes_) out.push_back(s.first);
  return out;
}

bool SceneCatalogue::Load(std::string_view name) {
  if (!Has(name)) {
    LogUnknownScene(name);
    return false;
  }
  Open(std::string(name));
  return true;
}

std::shared_ptr<AsyncOperation> SceneCatalogue::LoadAsync(std::string_view name, int64_t frame) {
  auto op = std::make_shared<AsyncOperation>();
  op->scene_ = std::string(name);
  if (!Has(name)) {
    LogUnknownScene(name);
    // Marked done straight away, so a caller polling IsDone does not wait forever.
    op->done_ = true;
    return op;
  }
  op->requestFrame_ = frame;
  pendingLoads_.push_back(op);
  return op;
}

void SceneCatalogue::CarryOutLoad(int64_t frame) {
  // A load asked for in frame 5 is refused in frame 5 and accepted from frame 6. Each call opens
  // one scene at most.
  if (pendingLoads_.empty() || pendingLoads_.front()->requestFrame_ >= frame) return;
  std::shared_ptr<AsyncOperation> op = pendingLoads_.front();
  pendingLoads_.erase(pendingLoads_.begin());
  Open(op->scene_);
  op->done_ = true;
}

void SceneCatalogue::Open(const std::string& name) {
  // Runs before the name changes, so OnDestroy hooks still see the old scene as active.
  world_.DestroySceneObjects();
  activeScene_ = name;
  auto it = std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.first == name; });
  Builder builder = it->second;  // a builder may register scenes; keep our own copy
  world_.BeginBuild();
  try {
    builder();
  } catch (const std::exception& e) {
    Log::Error("Scene '" + name + "' failed to build: " + e.what());
  }
  // Also reached after a logged build failure: what the builder had made stays and wakes, and the
  // build depth does not remain raised.
  world_.EndBuild();
}

}  // namespace mt
