/*
 * Runs coroutines and delayed calls from a Behaviour inside a real Engine and checks in which
 * frame a wait ends and what stops it. The fixture has already run frame 1 when a test body
 * starts, and Stepper's updates write to the same trace as its tasks, so one list shows both
 * timing and order. Chain covers a task that starts its own successor under the same name.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "recorder.h"

namespace mt::testing {
namespace {

// Counts its steps; each kind of wait is a separate task body.
class Stepper : public Behaviour {
 public:
  // Null until the fixture sets it; Update and the task bodies write through it, so it has to be
  // set before the first frame.
  std::vector<std::string>* trace = nullptr;
  bool flag = false;

  Task GameSeconds(float s, std::string tag) {
    trace->push_back(tag + ":begin");
    co_await WaitForSeconds{s};
    trace->push_back(tag + ":end@" + std::to_string(Time::FrameCount()));
  }
  Task RealSeconds(float s) {
    co_await WaitForSecondsRealtime{s};
    trace->push_back("real@" + std::to_string(Time::FrameCount()));
  }
  // Never returns, so in these tests it ends only from outside: by name, by deactivation or with
  // its object.
  Task Forever(std::string tag) {
    for (;;) {
      co_await NextFrame{};
      trace->push_back(tag);
    }
  }
  Task UntilFlag() {
    // The predicate reads `flag` through `this`, so a change made between frames is seen in the
    // next one.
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
  // Frame 60 has been reached and the only entry is still a:begin.
  EXPECT_EQ(Without("update").size(), 1u);
  Frames(1);  // started after frame 1, one second is 60 frames later
  EXPECT_EQ(Without("update").back(), "a:end@61");
}

// The scale drops to zero after both waits have begun, so it acts on waits in progress. Real
// seconds advance by the 1/60 s handed to Step, not by the wall clock, which makes frame 31 exact.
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
  // Destroy does not take effect at once, which is why one more frame is run and its entries
  // cleared before silence is checked.
  GameObject::Destroy(s->gameObject());
  engine.Step(kFrame);  // the object's last frame: it still ticks
  trace.clear();
  Frames(5);
  EXPECT_TRUE(trace.empty());
}

// Updates from the last two frames are filtered out; the empty result means that the task left no
// tick in any of the five.
TEST_F(TaskFixture, DeactivationStopsTasksForGood) {
  s->StartCoroutine(s->Forever("tick"));
  s->gameObject()->SetActive(false);
  Frames(3);
  s->gameObject()->SetActive(true);
  Frames(2);
  EXPECT_EQ(Without("update"), std::vector<std::string>{});
}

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
  s->gameObject()->SetActive(false);
  LogCapture cap;
  Log::SetConsoleEnabled(false);
  s->StartCoroutine(s->Forever("x"), "X");
  Log::SetConsoleEnabled(true);
  EXPECT_EQ(cap.Texts(LogLevel::Error),
            std::vector<std::string>{"Task 'X' couldn't be started because the object 's' is inactive"});
  EXPECT_TRUE(trace.empty());
}

TEST_F(TaskFixture, DelayedCallsByNameInGameTime) {
  int a = 0, b = 0;
  s->Invoke("A", 0.5f, [&] { ++a; });
  s->Invoke("B", 0.5f, [&] { ++b; });
  EXPECT_TRUE(s->IsInvoking("A"));
  // B has the same delay as A, so `b` staying 0 comes from the cancel and not from the timing.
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

// The first call comes due after 6 frames and fires although the object is inactive. The second
// dies with the object before its time.
TEST_F(TaskFixture, DelayedCallsSurviveDeactivationAndEndWithTheBehaviour) {
  int calls = 0;
  s->Invoke("A", 0.1f, [&] { ++calls; });
  s->gameObject()->SetActive(false);
  Frames(10);
  EXPECT_EQ(calls, 1);
  s->Invoke("A", 0.1f, [&] { ++calls; });
  GameObject::Destroy(s->gameObject());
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
    // For a moment two tasks carry this name: the running one, about to return, and its successor,
    // already waiting. Between frames only the successor is left, so stopping by name ends the
    // chain.
    StartCoroutine(Step(), "Step");
  }
};

TEST(Tasks, ChainedNamedStepsCanBeCancelledByName) {
  Engine engine;
  auto* c = GameObject::Create("c")->AddComponent<Chain>();
  c->StartCoroutine(c->Step(), "Step");
  for (int i = 0; i < 30; ++i) engine.Step(kFrame);
  EXPECT_EQ(c->steps, 5);  // 0.1 s = 6 frames each: frames 6, 12, 18, 24, 30
  c->StopCoroutine("Step");
  for (int i = 0; i < 30; ++i) engine.Step(kFrame);
  EXPECT_EQ(c->steps, 5);
}

}  // namespace
}  // namespace mt::testing
