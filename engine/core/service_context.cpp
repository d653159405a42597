#include "engine/core/service_context.h"

#include <cstdlib>
#include <string>

#include "engine/core/check.h"
#include "engine/core/log.h"

namespace mt {
namespace {

std::atomic<ServiceContext*> g_current{nullptr};
std::atomic<int> g_nextSlot{0};

}  // namespace

ServiceContext::ServiceContext() : previous_(g_current.load()), installed_(true) { g_current.store(this); }

ServiceContext::ServiceContext(Detached) {}

ServiceContext::~ServiceContext() {
  // The states go while this context is still current: a state's end may use another facade.
  for (;;) {
    std::unique_ptr<State> last;
    {
      std::lock_guard lock(mutex_);
      if (made_.empty()) break;
      last = std::move(made_.back());
      made_.pop_back();
      for (auto& slot : slots_)
        if (slot.load(std::memory_order_relaxed) == last.get()) slot.store(nullptr, std::memory_order_release);
    }
    last.reset();
  }
  if (installed_) Unlink();
}

void ServiceContext::Unlink() {
  // Contexts normally end in the reverse order of their starts; one that ends out of turn is
  // taken out of the chain where it is.
  ServiceContext* top = g_current.load();
  if (top == this) {
    g_current.store(previous_);
    return;
  }
  for (ServiceContext* c = top; c; c = c->previous_)
    if (c->previous_ == this) {
      c->previous_ = previous_;
      return;
    }
}

ServiceContext* ServiceContext::Current() { return g_current.load(std::memory_order_acquire); }

ServiceContext& ServiceContext::CurrentOrDetached() {
  if (ServiceContext* c = g_current.load(std::memory_order_acquire)) return *c;
  MT_CHECK(false,
           "a class-wide facade was used with no service context current; make an mt::Services (or an "
           "mt::Engine) first");
  static ServiceContext detached{Detached{}};
  return detached;
}

int ServiceContext::NextSlot() {
  const int slot = g_nextSlot.fetch_add(1);
  // No safe way out: a shared slot would hand one type's state to another.
  if (slot >= kSlots) {
    Log::Error("more facade states than a context has slots for: state " + std::to_string(slot + 1) + " of " +
               std::to_string(kSlots));
    std::abort();
  }
  return slot;
}

ServiceContext::State* ServiceContext::Keep(int slot, std::unique_ptr<State> made) {
  std::lock_guard lock(mutex_);
  std::atomic<State*>& cell = slots_[static_cast<size_t>(slot)];
  if (State* existing = cell.load(std::memory_order_acquire)) return existing;
  State* state = made.get();
  made_.push_back(std::move(made));
  cell.store(state, std::memory_order_release);
  return state;
}

}  // namespace mt
