#pragma once
// A frame hook on an engine that can be removed safely at any time, also after its engine is gone:
// the hook carries a token that dies with the engine's hook list, so removal checks it first.
#include <functional>
#include <memory>

#include "engine/core/engine.h"

namespace mt {

class FrameHookHandle {
 public:
  FrameHookHandle() = default;
  ~FrameHookHandle() { Remove(); }
  FrameHookHandle(const FrameHookHandle&) = delete;
  FrameHookHandle& operator=(const FrameHookHandle&) = delete;

  void Attach(Engine* engine, FramePhase phase, std::function<void()> fn) {
    Remove();
    if (!engine) return;
    auto token = std::make_shared<char>(0);
    alive_ = token;
    engine_ = engine;
    id_ = engine->AddFrameHook(phase, [token, fn = std::move(fn)] { fn(); });
  }
  void Remove() {
    if (engine_ && !alive_.expired()) engine_->RemoveFrameHook(id_);
    engine_ = nullptr;
    alive_.reset();
  }
  // True while the engine the hook was added to still holds it.
  bool Attached() const { return engine_ && !alive_.expired(); }
  Engine* GetEngine() const { return Attached() ? engine_ : nullptr; }

 private:
  Engine* engine_ = nullptr;
  int id_ = 0;
  std::weak_ptr<char> alive_;
};

}  // namespace mt
