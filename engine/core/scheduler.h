#pragma once
// Coroutine tasks and delayed calls. Each belongs to an owner object (in the engine, a behaviour)
// and ends when its owner is deleted. A task's first step runs inside StartTask; later steps run
// when the frame loop calls ResumeTasks and their wait is over (waits are measured on Time's
// clocks); delayed calls run in RunInvokes once their game time has come, never in the frame they
// were made in. Cancelled and finished tasks are freed by ReapTasks, never while they run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"

namespace mt {

class Scheduler {
 public:
  Scheduler() = default;
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // --- tasks ---
  // Runs the task's first step now; it stays until it ends, is stopped, or its owner is deleted.
  void StartTask(const Object* owner, Task task, std::string name);
  // Cancels the owner's tasks started under *name, or all of them when name is null.
  void StopTasks(const Object* owner, const std::string* name);
  bool HasTask(const Object* owner, const std::string& name) const;
  // Resumes every task whose wait is over: with endOfFrame false the frame's waits (game seconds,
  // real seconds, the next frame, a condition), with true the waits for the end of the frame. A
  // task started or suspended in this frame waits at least until the next one.
  void ResumeTasks(bool endOfFrame);
  void ReapTasks();
  // Frees every task now, running or not (the engine's shutdown).
  void DestroyTasks();

  // --- delayed calls (game time) ---
  void AddInvoke(const Object* owner, const std::string& name, float seconds, std::function<void()> fn);
  // Cancels the owner's calls under *name, or all of them when name is null.
  void CancelInvokes(const Object* owner, const std::string* name);
  bool HasInvoke(const Object* owner, const std::string& name) const;
  void RunInvokes();

 private:
  struct TaskRecord {
    Task::Handle handle;
    const Object* owner = nullptr;
    std::weak_ptr<const void> ownerToken;
    std::string name;
    bool cancelled = false;
    bool running = false;
  };
  struct InvokeRecord {
    const Object* owner = nullptr;
    std::weak_ptr<const void> ownerToken;
    std::string name;
    double due = 0;
    int64_t frame = 0;
    std::function<void()> fn;
    bool cancelled = false;
  };

  void ResumeRecord(size_t index);

  // Records are held by pointer: a task may start others while it runs, growing the list.
  std::vector<std::unique_ptr<TaskRecord>> tasks_;
  std::vector<InvokeRecord> invokes_;
};

}  // namespace mt
