#pragma once
// Timed tasks: C++20 coroutines that wait game seconds, real seconds, the end of the frame, the next
// frame or a condition between their steps. A task is started on a behaviour, which owns it: it is
// cancelled by name, and it ends when its behaviour is destroyed or its object is deactivated.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace mt {

struct WaitForSeconds {
  float seconds;
};  // game time: halts while the time scale is 0
struct WaitForSecondsRealtime {
  float seconds;
};                            // real time
struct WaitForEndOfFrame {};  // after this frame has been drawn
struct NextFrame {};          // the next frame's task pass
// Checked once a frame. Build it as a named local and await that: g++ 12 destroys temporaries
// with destructors twice inside a co_await expression, so a temporary cannot be awaited.
struct WaitUntil {
  std::function<bool()> condition;
};

enum class WaitKind { None, GameSeconds, RealSeconds, EndOfFrame, NextFrame, Condition };

class Task {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double resumeAt = 0;
    int64_t frame = 0;
    std::function<bool()> condition;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    std::suspend_always await_transform(WaitForSeconds w);
    std::suspend_always await_transform(WaitForSecondsRealtime w);
    std::suspend_always await_transform(WaitForEndOfFrame);
    std::suspend_always await_transform(NextFrame);
    std::suspend_always await_transform(WaitUntil& w);
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  ~Task() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }
  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  explicit Task(Handle h) : handle_(h) {}
  Handle handle_;
};

}  // namespace mt
