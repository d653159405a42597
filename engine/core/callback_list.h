#pragma once
// An ordered list of parameterless callbacks with identities, the type behind every event of the
// app. A callback's identity is its target object and its operation, so unsubscribing removes the
// most recent equal entry. Copies are independent snapshots (they share their entries until one
// of them changes).
#include <array>
#include <cstring>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace mt {

class Callback {
 public:
  Callback() = default;

  // A member operation of an object: identity is (object, member).
  template <class T>
  static Callback Bind(T* target, void (T::*member)()) {
    Callback c;
    c.target_ = target;
    static_assert(sizeof(member) <= sizeof(c.key_));
    std::memcpy(c.key_.data(), &member, sizeof(member));
    c.keyType_ = &typeid(member);
    c.fn_ = [target, member] { (target->*member)(); };
    return c;
  }

  // A free function: identity is the function.
  static Callback Of(void (*fn)()) {
    Callback c;
    std::memcpy(c.key_.data(), &fn, sizeof(fn));
    c.keyType_ = &typeid(fn);
    c.fn_ = fn;
    return c;
  }

  // Any callable with an explicit identity (target, name): two callbacks with the same target and
  // name are equal whatever their callables.
  static Callback Named(const void* target, std::string name, std::function<void()> fn) {
    Callback c;
    c.target_ = target;
    c.name_ = std::move(name);
    c.fn_ = std::move(fn);
    return c;
  }

  void operator()() const {
    if (fn_) fn_();
  }
  explicit operator bool() const { return static_cast<bool>(fn_); }

  bool operator==(const Callback& o) const {
    return target_ == o.target_ && keyType_ == o.keyType_ && key_ == o.key_ && name_ == o.name_;
  }

 private:
  const void* target_ = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> key_{};
  const std::type_info* keyType_ = nullptr;
  std::string name_;
  std::function<void()> fn_;
};

class CallbackList {
 public:
  CallbackList() = default;
  CallbackList(std::initializer_list<Callback> entries) {
    if (entries.size()) entries_ = std::make_shared<std::vector<Callback>>(entries);
  }

  void Subscribe(Callback c) { Own().push_back(std::move(c)); }
  // Removes the most recent entry equal to c; does nothing if there is none.
  void Unsubscribe(const Callback& c) {
    if (!entries_) return;
    for (size_t i = entries_->size(); i-- > 0;) {
      if ((*entries_)[i] == c) {
        std::vector<Callback>& own = Own();
        own.erase(own.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  CallbackList& operator+=(Callback c) { Subscribe(std::move(c)); return *this; }
  CallbackList& operator-=(const Callback& c) { Unsubscribe(c); return *this; }

  // Calls every entry in subscription order. The run works on the entries as they were when it
  // began: subscriptions and unsubscriptions made by a callback take effect from the next run.
  // The run holds those entries; a change made meanwhile goes to a copy (below), so a run of a
  // list nobody changes copies nothing.
  void Run() const {
    if (Empty()) return;
    const std::shared_ptr<const std::vector<Callback>> running = entries_;
    for (const Callback& c : *running) c();
  }
  void operator()() const { Run(); }

  // An empty list counts as absent.
  bool Empty() const { return !entries_ || entries_->empty(); }
  explicit operator bool() const { return !Empty(); }
  size_t Count() const { return entries_ ? entries_->size() : 0; }
  void Clear() { entries_.reset(); }

 private:
  // The entries, ready to change: copied first while a run or a copy of the list shares them.
  std::vector<Callback>& Own() {
    if (!entries_)
      entries_ = std::make_shared<std::vector<Callback>>();
    else if (entries_.use_count() > 1)
      entries_ = std::make_shared<std::vector<Callback>>(*entries_);
    return *entries_;
  }

  // Shared by copies of the list and by runs in progress until one of them changes.
  std::shared_ptr<std::vector<Callback>> entries_;
};

}  // namespace mt
