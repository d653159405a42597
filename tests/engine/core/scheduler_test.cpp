/*
 * Checks timed work in two settings: coroutines and delayed calls started from a Behaviour inside
 * a running Engine, and the scheduler on its own with plain Object owners and a hand-driven clock.
 * Work leaves marks in a trace, often stamped with the frame number, so a test can state when a
 * wait ended. The bare-scheduler tests also look at when a coroutine's frame is freed: a stopped
 * or ownerless task is gone once the frame's passes are over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scheduler.h"
#include "engine/core/time.h"
#include "recorder.h"

namespace mt::testing {
namespace {

// Counts its steps; each kind of wait is a separate task body.
class Stepper : public Behaviour {
 public:
  std::vector<std::string>* trace = nullptr;
  bool flag = false;

  // The tag is taken by value so that it is copied into the coroutine's frame; a reference to a
  // caller's temporary would dangle once the task suspends.
  Task GameSeconds(float s, std::string tag) {
    trace->push_back(tag + ":begin");
    co_await WaitForSeconds{s};
    trace->push_back(tag + ":end@" + std::to_string(Time::FrameCount()));
  }
  Task RealSeconds(float s) {
    co_await WaitForSecondsRealtime{s};
    trace->push_back("real@" + std::to_string(Time::FrameCount()));
  }
  Task Forever(std::string tag) {
    for (;;) {
      co_await NextFrame{};
      trace->push_back(tag);
    }
  }
  Task UntilFlag() {
    // The condition sits in a named local, which lives in the coroutine's frame, so its predicate
    // can be tested again in later frames.
    WaitUntil raised{[this] { return flag; }};
    co_await raised;
    trace->push_back("flag@" + std::to_string(Time::FrameCount()));
  }
  Task EndOfFrame() {
    co_await WaitForEndOfFrame{};
    trace->push_back("eof@" + std::to_string(Time::FrameCount()));
  }
  void Update() override { trace->push_back("update"); }
};

struct TaskFixture : ::testing::Test {
  Engine engine;
  std::vector<std::string> trace;
  Stepper* s = nullptr;
  void SetUp() override {
    // The trace must be set before the first Step, as Update writes through it. That Step brings
    // the frame count to 1, from which the tests below reckon.
    s = GameObject::Create("s")->AddComponent<Stepper>();
    s->trace = &trace;
    engine.Step(kFrame);
    trace.clear();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(kFrame);
  }
  std::vector<std::string> Without(const std::string& e) const {
    std::vector<std::string> out;
    for (auto& t : trace)
      if (t != e) out.push_back(t);
    return out;
  }
};

TEST_F(TaskFixture, FirstStepRunsInsideStartAndGameSecondsCountFrames) {
  s->StartCoroutine(s->GameSeconds(1.0f, "a"));
  EXPECT_EQ(trace, std::vector<std::string>{"a:begin"});
  Frames(59);
  EXPECT_EQ(Without("update").size(), 1u);
  Frames(1);  // started after frame 1, one second is 60 frames later
  EXPECT_EQ(Without("update").back(), "a:end@61");
}

// Half a second is 30 frames, so from frame 1 the real wait ends in frame 31. The game wait gains
// nothing during the 120 frames at scale 0 and needs its full 30 afterwards: 1 + 120 + 30 = 151.
TEST_F(TaskFixture, GameSecondsHaltWhileTimeScaleIsZeroButRealSecondsGoOn) {
  s->StartCoroutine(s->GameSeconds(0.5f, "g"));
  s->StartCoroutine(s->RealSeconds(0.5f));
  Time::SetTimeScale(0);
  Frames(120);
  EXPECT_EQ(Without("update"), (std::vector<std::string>{"g:begin", "real@31"}));
  Time::SetTimeScale(1);
  Frames(30);
  EXPECT_EQ(Without("update").back(), "g:end@151");
}

TEST_F(TaskFixture, TaskEndsWithItsObject) {
  s->StartCoroutine(s->Forever("tick"));
  Frames(2);
  EXPECT_EQ(Without("update"), (std::vector<std::string>{"tick", "tick"}));
  GameObject::Destroy(s->GetGameObject());
  engine.Step(kFrame);  // the object's last frame: it still ticks
  trace.clear();
  Frames(5);
  EXPECT_TRUE(trace.empty());
}

// Reactivating the object brings back its updates but not the task, which would have to be started
// anew.
TEST_F(TaskFixture, DeactivationStopsTasksForGood) {
  s->StartCoroutine(s->Forever("tick"));
  s->GetGameObject()->SetActive(false);
  Frames(3);
  s->GetGameObject()->SetActive(true);
  Frames(2);
  EXPECT_EQ(Without("update"), std::vector<std::string>{});
}

// A name may be shared: both tasks called X stop, and the running check turns false at once,
// before another frame.
TEST_F(TaskFixture, CancelByNameStopsOnlyThatName) {
  s->StartCoroutine(s->Forever("x"), "X");
  s->StartCoroutine(s->Forever("y"), "Y");
  s->StartCoroutine(s->Forever("x2"), "X");
  EXPECT_TRUE(s->IsRunningCoroutine("X"));
  s->StopCoroutine("X");
  EXPECT_FALSE(s->IsRunningCoroutine("X"));
  Frames(2);
  EXPECT_EQ(Without("update"), (std::vector<std::string>{"y", "y"}));
}

// The wait starts in frame 1; the flag goes up after frame 4 and is noticed in frame 5.
TEST_F(TaskFixture, ConditionAndEndOfFrame) {
  s->StartCoroutine(s->UntilFlag());
  Frames(3);
  s->flag = true;
  Frames(1);
  s->StartCoroutine(s->EndOfFrame());
  Frames(1);
  EXPECT_EQ(Without("update"), (std::vector<std::string>{"flag@5", "eof@6"}));
  // End of frame means after this frame's updates.
  EXPECT_EQ(trace.back(), "eof@6");
  EXPECT_EQ(trace[trace.size() - 2], "update");
}

TEST_F(TaskFixture, StartingOnAnInactiveObjectIsAnErrorNotACrash) {
  s->GetGameObject()->SetActive(false);
  LogCapture cap;
  Log::SetConsoleEnabled(false);
  s->StartCoroutine(s->Forever("x"), "X");
  Log::SetConsoleEnabled(true);
  EXPECT_EQ(cap.Texts(LogLevel::Error),
            std::vector<std::string>{"Task 'X' couldn't be started because the object 's' is inactive"});
  EXPECT_TRUE(trace.empty());
}

// Half a second is 30 frames, so nothing happens in the first 29. The call fires once and is then
// forgotten; 60 more frames do not repeat it.
TEST_F(TaskFixture, DelayedCallsByNameInGameTime) {
  int a = 0, b = 0;
  s->Invoke("A", 0.5f, [&] { ++a; });
  s->Invoke("B", 0.5f, [&] { ++b; });
  EXPECT_TRUE(s->IsInvoking("A"));
  s->CancelInvoke("B");
  Frames(29);
  EXPECT_EQ(a, 0);
  Frames(1);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(s->IsInvoking("A"));
  Frames(60);
  EXPECT_EQ(a, 1);
}

// Unlike tasks, a pending call outlives deactivation: 0.1 s is 6 frames, well inside the 10 run
// here. The second call would be due just as soon, but destroying the object drops it first.
TEST_F(TaskFixture, DelayedCallsSurviveDeactivationAndEndWithTheBehaviour) {
  int calls = 0;
  s->Invoke("A", 0.1f, [&] { ++calls; });
  s->GetGameObject()->SetActive(false);
  Frames(10);
  EXPECT_EQ(calls, 1);
  s->Invoke("A", 0.1f, [&] { ++calls; });
  GameObject::Destroy(s->GetGameObject());
  Frames(10);
  EXPECT_EQ(calls, 1);
}

// A task that cancels itself by name and starts its successor under the same name (the overlay's
// dot animation does this) keeps exactly one live step.
class Chain : public Behaviour {
 public:
  int steps = 0;
  Task Step() {
    co_await WaitForSeconds{0.1f};
    ++steps;
    // The successor runs up to its own wait inside this call, so its 0.1 s counts from the current
    // frame and the steps stay 6 frames apart.
    StartCoroutine(Step(), "Step");
  }
};

TEST(Tasks, ChainedNamedStepsCanBeCancelledByName) {
  Engine engine;
  auto* c = GameObject::Create("c")->AddComponent<Chain>();
  c->StartCoroutine(c->Step(), "Step");
  for (int i = 0; i < 30; ++i) engine.Step(kFrame);
  EXPECT_EQ(c->steps, 5);  // 0.1 s = 6 frames each: frames 6, 12, 18, 24, 30
  // The sixth step is waiting at this point and would be due in frame 36.
  c->StopCoroutine("Step");
  for (int i = 0; i < 30; ++i) engine.Step(kFrame);
  EXPECT_EQ(c->steps, 5);
}

// A scheduler of its own: owners are plain objects and the clocks are driven by hand. A frame is
// the scheduler's passes in the order the engine runs them.
struct SchedulerAlone : ::testing::Test {
  ManualClock clock;
  Scheduler tasks;
  std::vector<std::string> trace;
  // The argument of ResumeTasks selects the pass: false for ordinary waits, true for end-of-frame
  // waits. Reaping comes last, so a task stopped during the frame has left its step before it is
  // freed.
  void Frame() {
    clock.Advance(kFrame);
    tasks.ResumeTasks(false);
    tasks.RunInvokes();
    tasks.ResumeTasks(true);
    tasks.ReapTasks();
  }
};

// Sets a flag when the task's frame is freed.
struct FreedFlag {
  bool* freed;
  ~FreedFlag() { *freed = true; }
};

std::string At(const std::string& what) { return what + "@" + std::to_string(Time::FrameCount()); }

Task Waits(std::vector<std::string>* trace) {
  trace->push_back(At("begin"));
  co_await NextFrame{};
  trace->push_back(At("next frame"));
  co_await WaitForEndOfFrame{};
  trace->push_back(At("end of frame"));
  co_await WaitForSecondsRealtime{0.05f};
  trace->push_back(At("real 0.05 s"));
}

// The two passes run by hand resume nothing because the clock has not moved on from frame 0. The
// real wait begins at the end of frame 1, and 0.05 s is 3 frames, hence frame 4.
TEST_F(SchedulerAlone, EachWaitResumesInItsOwnPassOfALaterFrame) {
  Object owner;
  tasks.StartTask(&owner, Waits(&trace), "w");
  EXPECT_EQ(trace, std::vector<std::string>{"begin@0"});
  tasks.ResumeTasks(false);  // the same frame: nothing is due yet
  tasks.ResumeTasks(true);
  EXPECT_EQ(trace.size(), 1u);
  for (int i = 0; i < 5; ++i) Frame();
  // Waiting for the end of frame 1 from inside frame 1 is due in that frame's end pass.
  EXPECT_EQ(trace, (std::vector<std::string>{"begin@0", "next frame@1", "end of frame@1", "real 0.05 s@4"}));
  EXPECT_FALSE(tasks.HasTask(&owner, "w"));
}

// The loop has no exit, so `flag` is destroyed only when the suspended coroutine itself is.
Task Ticks(std::vector<std::string>* trace, bool* freed) {
  FreedFlag flag{freed};
  for (;;) {
    co_await NextFrame{};
    trace->push_back("tick");
  }
}

// The owner is deleted without a call to StopTasks, so the scheduler has to notice by itself in
// the next frame, skip the task and free it.
TEST_F(SchedulerAlone, ATaskWhoseOwnerIsDeletedIsNeverResumedAgainAndIsFreed) {
  auto owner = std::make_unique<Object>();
  bool freed = false;
  tasks.StartTask(owner.get(), Ticks(&trace, &freed), "t");
  Frame();
  EXPECT_EQ(trace, std::vector<std::string>{"tick"});
  EXPECT_TRUE(tasks.HasTask(owner.get(), "t"));
  owner.reset();
  Frame();
  EXPECT_EQ(trace, std::vector<std::string>{"tick"});
  EXPECT_TRUE(freed);
}

Task StopsItself(Scheduler* tasks, const Object* owner, std::vector<std::string>* trace, bool* freed) {
  FreedFlag flag{freed};
  co_await NextFrame{};
  // A null name stops every task of the owner, this one included; it still runs on to its next
  // wait and is not resumed from there.
  tasks->StopTasks(owner, nullptr);
  tasks->ReapTasks();  // must leave the running task alone
  trace->push_back(*freed ? "freed while running" : "still running");
  co_await NextFrame{};
  trace->push_back("resumed after being stopped");
}

TEST_F(SchedulerAlone, AStoppedTaskIsFreedAfterItsStepNeverDuringIt) {
  Object owner;
  bool freed = false;
  tasks.StartTask(&owner, StopsItself(&tasks, &owner, &trace, &freed), "s");
  Frame();
  EXPECT_EQ(trace, std::vector<std::string>{"still running"});
  EXPECT_TRUE(freed);  // by the frame's reap, once the step was over
  Frame();
  EXPECT_EQ(trace, std::vector<std::string>{"still running"});
}

// Tasks and delayed calls are separate even under the same owner and name. Stopping task x of `a`
// leaves its call x pending, and cancelling the calls of `b` with a null name leaves both of its
// tasks running.
TEST_F(SchedulerAlone, StoppingAndCancellingTouchOnlyTheOwnerAndNameAsked) {
  Object a, b;
  bool freed = false;
  for (const Object* owner : {&a, &b}) {
    tasks.StartTask(owner, Ticks(&trace, &freed), "x");
    tasks.StartTask(owner, Ticks(&trace, &freed), "y");
    tasks.AddInvoke(owner, "x", 1.0f, [] {});
    tasks.AddInvoke(owner, "y", 1.0f, [] {});
  }
  const std::string x = "x";
  tasks.StopTasks(&a, &x);
  tasks.CancelInvokes(&b, nullptr);
  struct Case {
    const Object* owner;
    const char* name;
    bool task, call;
  };
  for (const Case& c : {Case{&a, "x", false, true}, Case{&a, "y", true, true}, Case{&b, "x", true, false},
                        Case{&b, "y", true, false}}) {
    SCOPED_TRACE(std::string(c.owner == &a ? "a." : "b.") + c.name);
    EXPECT_EQ(tasks.HasTask(c.owner, c.name), c.task);
    EXPECT_EQ(tasks.HasInvoke(c.owner, c.name), c.call);
  }
}

TEST_F(SchedulerAlone, DelayedCallsWaitForALaterFrameAndMayMakeMore) {
  Object owner;
  int calls = 0;
  tasks.AddInvoke(&owner, "first", 0.0f, [&] {
    ++calls;
    // Added while RunInvokes is at work; even with no delay it waits for the next frame, so calls
    // that make more calls cannot keep one pass going forever.
    tasks.AddInvoke(&owner, "second", 0.0f, [&] { ++calls; });
  });
  tasks.RunInvokes();  // due now, but made in this frame
  EXPECT_EQ(calls, 0);
  Frame();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(tasks.HasInvoke(&owner, "second"));
  Frame();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(tasks.HasInvoke(&owner, "second"));
}

// The throwing call is queued first, so that the good one shows the pass carrying on. The failed
// call is dropped, not retried.
TEST_F(SchedulerAlone, AThrowingDelayedCallIsLoggedAndTheOthersStillRun) {
  Object owner;
  int calls = 0;
  tasks.AddInvoke(&owner, "bad", 0.0f, [] { throw std::runtime_error("no clip"); });
  tasks.AddInvoke(&owner, "good", 0.0f, [&] { ++calls; });
  LogCapture cap;
  Log::SetConsoleEnabled(false);
  Frame();
  Log::SetConsoleEnabled(true);
  EXPECT_EQ(cap.Texts(LogLevel::Error), std::vector<std::string>{"Delayed call failed: no clip"});
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(tasks.HasInvoke(&owner, "bad"));
}

}  // namespace
}  // namespace mt::testing
