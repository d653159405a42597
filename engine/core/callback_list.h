#pragma once
// An ordered list of callbacks with identities, the type behind every event of the app. A
// callback's identity is its target object and its operation, so unsubscribing removes the most
// recent equal entry. Copies are independent snapshots (they share their entries until one of them
// changes). CallbackList takes no arguments; CallbackListOf<Args...> is the same list for
// notifications that carry values.
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/core/object.h"

namespace mt {

template <class... Args>
class CallbackOf {
 public:
  CallbackOf() = default;

  // A member operation of an object: identity is (object, member). A scene object is held by its
  // Ref, so a callback that outlives its target does nothing.
  template <class T>
  static CallbackOf Bind(T* target, void (T::*member)(Args...)) {
    CallbackOf c;
    c.target_ = target;
    static_assert(sizeof(member) <= sizeof(c.key_));
    std::memcpy(c.key_.data(), &member, sizeof(member));
    c.keyType_ = &typeid(member);
    if constexpr (std::is_base_of_v<Object, T>) {
      c.fn_ = [ref = Ref<T>(target), member](Args... args) {
        if (T* t = ref.Get()) (t->*member)(std::forward<Args>(args)...);
      };
    } else {
      c.fn_ = [target, member](Args... args) { (target->*member)(std::forward<Args>(args)...); };
    }
    return c;
  }

  // A free function: identity is the function.
  static CallbackOf Of(void (*fn)(Args...)) {
    CallbackOf c;
    std::memcpy(c.key_.data(), &fn, sizeof(fn));
    c.keyType_ = &typeid(fn);
    c.fn_ = fn;
    return c;
  }

  // Any callable with an explicit identity (target, name): two callbacks with the same target and
  // name are equal whatever their callables.
  static CallbackOf Named(const void* target, std::string name, std::function<void(Args...)> fn) {
    CallbackOf c;
    c.target_ = target;
    c.name_ = std::move(name);
    c.fn_ = std::move(fn);
    return c;
  }

  void operator()(Args... args) const {
    if (fn_) fn_(std::forward<Args>(args)...);
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }

  bool operator==(const CallbackOf& o) const {
    return target_ == o.target_ && keyType_ == o.keyType_ && key_ == o.key_ && name_ == o.name_;
  }

 private:
  const void* target_ = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> key_{};
  const std::type_info* keyType_ = nullptr;
  std::string name_;
  std::function<void(Args...)> fn_;
};

template <class... Args>
class CallbackListOf {
 public:
  using Entry = CallbackOf<Args...>;

  CallbackListOf() = default;
  CallbackListOf(std::initializer_list<Entry> entries) {
    if (entries.size()) entries_ = std::make_shared<std::vector<Entry>>(entries);
  }

  void Subscribe(Entry c) { Own().push_back(std::move(c)); }
  // Removes the most recent entry equal to c; does nothing if there is none.
  void Unsubscribe(const Entry& c) {
    if (!entries_) return;
    for (size_t i = entries_->size(); i-- > 0;) {
      if ((*entries_)[i] == c) {
        std::vector<Entry>& own = Own();
        own.erase(own.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  CallbackListOf& operator+=(Entry c) {
    Subscribe(std::move(c));
    return *this;
  }
  CallbackListOf& operator-=(const Entry& c) {
    Unsubscribe(c);
    return *this;
  }

  // Calls every entry in subscription order. The run works on the entries as they were when it
  // began: subscriptions and unsubscriptions made by a callback take effect from the next run.
  // The run holds those entries; a change made meanwhile goes to a copy (below), so a run of a
  // list nobody changes copies nothing.
  void Run(Args... args) const {
    if (Empty()) return;
    const std::shared_ptr<const std::vector<Entry>> running = entries_;
    for (const Entry& c : *running) c(args...);
  }
  void operator()(Args... args) const { Run(args...); }

  // An empty list counts as absent.
  bool Empty() const { return !entries_ || entries_->empty(); }
  explicit operator bool() const { return !Empty(); }
  size_t Count() const { return entries_ ? entries_->size() : 0; }
  void Clear() { entries_.reset(); }

 private:
  // The entries, ready to change: copied first while a run or a copy of the list shares them.
  std::vector<Entry>& Own() {
    if (!entries_)
      entries_ = std::make_shared<std::vector<Entry>>();
    else if (entries_.use_count() > 1)
      entries_ = std::make_shared<std::vector<Entry>>(*entries_);
    return *entries_;
  }

  // Shared by copies of the list and by runs in progress until one of them changes.
  std::shared_ptr<std::vector<Entry>> entries_;
};

using Callback = CallbackOf<>;
using CallbackList = CallbackListOf<>;

}  // namespace mt
