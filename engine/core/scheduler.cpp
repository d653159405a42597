/*
 * Runs coroutine tasks and delayed calls on behalf of owner objects. StartTask takes over a
 * coroutine and runs it to its first wait, ResumeTasks continues those that are due, and ReapTasks
 * frees the finished or stopped ones. Delayed calls go from AddInvoke to RunInvokes, which fires
 * each once and then drops it. Stopping only sets a flag, so it can be done from inside a running
 * task or call.
 */
#include "engine/core/scheduler.h"

#include <exception>

#include "engine/core/log.h"
#include "engine/core/time.h"

namespace mt {
namespace {

// Frame times add up in binary fractions and waits are given in float seconds; a wait that is due
// "exactly now" must not slip a frame. A microsecond is far below any frame length.
constexpr double kTimeEpsilon = 1e-6;

bool Alive(const std::weak_ptr<const void>& token) { return !token.expired(); }

}  // namespace

Scheduler::~Scheduler() { DestroyTasks(); }

// --- tasks ---

void Scheduler::StartTask(const Object* owner, Task task, std::string name) {
  if (!task) return;
  auto rec = std::make_unique<TaskRecord>();
  // Release passes ownership of the coroutine to the record; from here the scheduler must destroy
  // it.
  rec->handle = task.Release();
  rec->owner = owner;
  rec->ownerToken = owner->LifeToken();
  rec->name = std::move(name);
  tasks_.push_back(std::move(rec));
  // The record has to be in the list first, because ResumeRecord finds it by index. The body up to
  // its first wait runs inside this call.
  ResumeRecord(tasks_.size() - 1);
}

void Scheduler::ResumeRecord(size_t index) {
  // Stays valid if the resumed task starts others: growing the vector moves the owning pointers,
  // not the records.
  TaskRecord* rec = tasks_[index].get();
  if (rec->cancelled || rec->running || rec->handle.done()) return;
  // Blocks a nested resume and stops ReapTasks from destroying a coroutine that is still
  // executing.
  rec->running = true;
  // Clears the old reason, since None is never due in ResumeTasks; the next wait has to set its
  // own.
  rec->handle.promise().wait = WaitKind::None;
  rec->handle.resume();
  rec->running = false;
  if (rec->handle.done()) rec->cancelled = true;
}

// A null name matches all of the owner's tasks. The token check matters because a new object can
// get the address of a dead one.
void Scheduler::StopTasks(const Object* owner, const std::string* name) {
  for (auto& t : tasks_)
    if (t->owner == owner && Alive(t->ownerToken) && (!name || t->name == *name)) t->cancelled = true;
}

bool Scheduler::HasTask(const Object* owner, const std::string& name) const {
  for (auto& t : tasks_)
    if (!t->cancelled && t->owner == owner && Alive(t->ownerToken) && t->name == name) return true;
  return false;
}

void Scheduler::ResumeTasks(bool endOfFrame) {
  // Tasks started during the walk have already run to their first wait, so they are left for a
  // later call.
  const size_t n = tasks_.size();
  const int64_t frame = Time::FrameCount();
  for (size_t i = 0; i < n; ++i) {
    TaskRecord* rec = tasks_[i].get();
    if (rec->cancelled) continue;
    if (!Alive(rec->ownerToken)) {
      rec->cancelled = true;
      continue;
    }
    auto& p = rec->handle.promise();
    bool due = false;
    // The end-of-frame pass resumes only its own kind. Other waits need a frame after p.frame:
    // with p.frame 5, even a zero-second wait resumes in frame 6 at the earliest.
    if (endOfFrame) {
      due = p.wait == WaitKind::EndOfFrame;
    } else if (frame > p.frame) {
      switch (p.wait) {
        case WaitKind::GameSeconds: due = Time::TimeSinceStart() + kTimeEpsilon >= p.resumeAt; break;
        case WaitKind::RealSeconds: due = Time::RealtimeSinceStartup() + kTimeEpsilon >= p.resumeAt; break;
        case WaitKind::NextFrame: due = true; break;
        case WaitKind::Condition: due = !p.condition || p.condition(); break;
        default: break;
      }
    }
    // Checked again because evaluating the condition may have stopped this very task.
    if (due && !rec->cancelled) ResumeRecord(i);
  }
}

void Scheduler::ReapTasks() {
  std::erase_if(tasks_, [](const std::unique_ptr<TaskRecord>& t) {
    if (!t->cancelled && Alive(t->ownerToken)) return false;
    if (t->running) return false;
    t->handle.destroy();
    return true;
  });
}

void Scheduler::DestroyTasks() {
  for (auto& t : tasks_)
    if (t->handle) t->handle.destroy();
  tasks_.clear();
}

// --- delayed calls ---

void Scheduler::AddInvoke(const Object* owner, const std::string& name, float seconds, std::function<void()> fn) {
  InvokeRecord r;
  r.owner = owner;
  r.ownerToken = owner->LifeToken();
  r.name = name;
  r.due = Time::TimeSinceStart() + seconds;
  // Makes a delay of zero seconds wait for a later frame, as RunInvokes skips calls added in the
  // current one.
  r.frame = Time::FrameCount();
  r.fn = std::move(fn);
  invokes_.push_back(std::move(r));
}

void Scheduler::CancelInvokes(const Object* owner, const std::string* name) {
  for (auto& r : invokes_)
    if (r.owner == owner && (!name || r.name == *name)) r.cancelled = true;
}

bool Scheduler::HasInvoke(const Object* owner, const std::string& name) const {
  for (auto& r : invokes_)
    if (!r.cancelled && r.owner == owner && Alive(r.ownerToken) && r.name == name) return true;
  return false;
}

void Scheduler::RunInvokes() {
  const size_t n = invokes_.size();
  const double now = Time::TimeSinceStart();
  const int64_t frame = Time::FrameCount();
  for (size_t i = 0; i < n; ++i) {
    if (invokes_[i].cancelled || !Alive(invokes_[i].ownerToken)) {
      invokes_[i].cancelled = true;
      continue;
    }
    // With due at 2.0, a clock of 1.9999995 passes thanks to the epsilon, while 1.99 does not.
    if (frame <= invokes_[i].frame || now + kTimeEpsilon < invokes_[i].due) continue;
    // Set before the call, so HasInvoke no longer counts it and the function can schedule itself
    // again under the same name.
    invokes_[i].cancelled = true;
    std::function<void()> fn = std::move(invokes_[i].fn);  // the call may add invokes and move the vector
    try {
      if (fn) fn();
    } catch (const std::exception& e) {
      Log::Error(std::string("Delayed call failed: ") + e.what());
    }
  }
  // Erasing waits until the loop is over, so the indices stay valid throughout.
  std::erase_if(invokes_, [](const InvokeRecord& r) { return r.cancelled; });
}

}  // namespace mt
