/*
 * Each co_await in a task records in its promise what the task waits for and the frame the wait
 * began in, then always suspends; whoever holds the handle reads these fields to decide when to
 * resume.
 */
#include "engine/core/task.h"

#include <exception>
#include <string>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace mt {

void Task::promise_type::unhandled_exception() {
  // A task that throws ends; the error is reported and the frame goes on.
  try {
    // Rethrown only to learn its type; the handlers below end it here.
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("Task ended by an exception: ") + e.what());
  } catch (...) {
    Log::Error("Task ended by an exception");
  }
}

std::suspend_always Task::promise_type::await_transform(WaitForSeconds w) {
  wait = WaitKind::GameSeconds;
  // At game time 10 a wait of 2 is due at 12, which takes 4 real seconds at a time scale of 0.5.
  resumeAt = Time::TimeSinceStart() + w.seconds;
  frame = Time::FrameCount();
  return {};
}

std::suspend_always Task::promise_type::await_transform(WaitForSecondsRealtime w) {
  wait = WaitKind::RealSeconds;
  resumeAt = Time::RealtimeSinceStartup() + w.seconds;
  frame = Time::FrameCount();
  return {};
}

std::suspend_always Task::promise_type::await_transform(WaitForEndOfFrame) {
  wait = WaitKind::EndOfFrame;
  frame = Time::FrameCount();
  return {};
}

std::suspend_always Task::promise_type::await_transform(NextFrame) {
  wait = WaitKind::NextFrame;
  frame = Time::FrameCount();
  return {};
}

std::suspend_always Task::promise_type::await_transform(WaitUntil& w) {
  wait = WaitKind::Condition;
  // Copied, so the coroutine's named local keeps its condition and can be awaited again.
  condition = w.condition;
  frame = Time::FrameCount();
  return {};
}

}  // namespace mt
