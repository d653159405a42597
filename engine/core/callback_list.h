#pragma once
// An ordered list of parameterless callbacks with identities, the type behind every event of the
// app. A callback's identity is its target object and its operation, so unsubscribing removes the
// most recent equal entry. Copies are independent snapshots.
#include <array>
#include <cstring>
#include <functional>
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
  CallbackList(std::initializer_list<Callback> entries) : entries_(entries) {}

  void Subscribe(Callback c) { entries_.push_back(std::move(c)); }
  // Removes the most recent entry equal to c; does nothing if there is none.
  void Unsubscribe(const Callback& c) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (*it == c) {
        entries_.erase(std::next(it).base());
        return;
      }
    }
  }
  CallbackList& operator+=(Callback c) { Subscribe(std::move(c)); return *this; }
  CallbackList& operator-=(const Callback& c) { Unsubscribe(c); return *this; }

  // Calls every entry in subscription order. The run works on the entries as they were when it
  // began: subscriptions and unsubscriptions made by a callback take effect from the next run.
  void Run() const {
    if (entries_.empty()) return;
    std::vector<Callback> snapshot = entries_;
    for (const Callback& c : snapshot) c();
  }
  void operator()() const { Run(); }

  // An empty list counts as absent.
  bool Empty() const { return entries_.empty(); }
  explicit operator bool() const { return !entries_.empty(); }
  size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<Callback> entries_;
};

}  // namespace mt
