#pragma once
// The scenes an app can open, each a builder by name, and the load that switches between them.
// Opening a scene destroys the world's objects that are not kept across scene changes, then runs
// the scene's builder in a build scope, so that its objects wake only once all of them exist.
// A load asked for in frame k is carried out by CarryOutLoad in a later frame, so "a scene is
// loading" holds through at least one whole frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mt {

class ObjectWorld;

class AsyncOperation {
 public:
  bool IsDone() const { return done_; }

 private:
  friend class SceneCatalogue;
  std::string scene_;
  bool done_ = false;
  int64_t requestFrame_ = 0;
};

class SceneCatalogue {
 public:
  using Builder = std::function<void()>;

  explicit SceneCatalogue(ObjectWorld& world) : world_(world) {}

  // A second registration under a name replaces the builder and keeps the first one's place.
  void Register(std::string name, Builder builder);
  bool Has(std::string_view name) const;
  std::vector<std::string> Names() const;  // in registration order

  // Opens a scene now (used for the first scene). Unknown names log an error.
  bool Load(std::string_view name);
  // Asks for a load in frame `frame`; an unknown name logs an error and gives a finished operation.
  std::shared_ptr<AsyncOperation> LoadAsync(std::string_view name, int64_t frame);
  // Carries out the oldest load asked for before frame `frame`, if there is one.
  void CarryOutLoad(int64_t frame);
  bool IsLoading() const { return !pendingLoads_.empty(); }
  const std::string& ActiveSceneName() const { return activeScene_; }

 private:
  void Open(const std::string& name);

  ObjectWorld& world_;
  std::vector<std::pair<std::string, Builder>> scenes_;
  std::vector<std::shared_ptr<AsyncOperation>> pendingLoads_;
  std::string activeScene_;
};

}  // namespace mt
