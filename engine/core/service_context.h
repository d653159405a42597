#pragma once
// The state behind the engine's class-wide facades (Time, Input, UiInput, Device, DateTime's
// clock, PlayerPrefs, AudioEngine, Engine::Current, the back key, Theme, Files, Resources,
// MidiInput) for one run. The facades stay class-wide operations; each one
// forwards to its state in the current context, made there on first use. One context is current
// at a time: a new one becomes current, and when it ends (its states destroyed, the latest made
// first) the one current before it is current again. A fresh context is fresh state for every
// facade, so a test that makes one begins as a new run does.
//
// mt::Services (engine/services) is the context a program makes first; an Engine made while none
// is current makes and owns one itself. A facade used with no context current is a programming
// error: it is checked (MT_CHECK) and served by a detached context that no run ever reads.
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace mt {

class ServiceContext {
 public:
  // One facade's state in a context.
  class State {
   public:
    virtual ~State() = default;
  };

  ServiceContext();
  virtual ~ServiceContext();
  ServiceContext(const ServiceContext&) = delete;
  ServiceContext& operator=(const ServiceContext&) = delete;

  static ServiceContext* Current();

  // State types a context can hold; one more is a fatal error (engine/core/service_context.cpp).
  static constexpr int kSlots = 64;

  // The current context's T, made on first use (T derives from State).
  template <class T>
  static T& Get() {
    return CurrentOrDetached().Own<T>();
  }

  // This context's T, made on first use. Safe on any thread; the lookup takes no lock.
  template <class T>
  T& Own() {
    static const int slot = NextSlot();
    State* state = slots_[static_cast<size_t>(slot)].load(std::memory_order_acquire);
    if (!state) state = Keep(slot, std::make_unique<T>());
    return static_cast<T&>(*state);
  }

 private:
  struct Detached {};
  explicit ServiceContext(Detached);

  static int NextSlot();
  static ServiceContext& CurrentOrDetached();
  // Keeps `made` in `slot` unless another thread filled it first; the state in the slot.
  State* Keep(int slot, std::unique_ptr<State> made);
  void Unlink();

  std::array<std::atomic<State*>, kSlots> slots_{};
  std::mutex mutex_;                          // guards made_
  std::vector<std::unique_ptr<State>> made_;  // in the order made
  ServiceContext* previous_ = nullptr;
  bool installed_ = false;
};

}  // namespace mt
