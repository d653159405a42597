/*
 * Drives a whole Engine through Step to check how scenes are swapped, kept and refused, when
 * template copies wake, and how frame hooks are scheduled. Scene builders attach recorders that
 * write to the fixture's journal, so a test can compare the exact hook order across a load. The
 * frame-hook test stands apart from the fixture and records its calls in a list of its own.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "recorder.h"

namespace mt::testing {
namespace {

struct Scenes : ::testing::Test {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  void SetUp() override {
    engine.RegisterScene("one", [this] { AddRecorder(GameObject::Create("one_root"), j, "one"); });
    engine.RegisterScene("two", [this] { AddRecorder(GameObject::Create("two_root"), j, "two"); });
  }
};

TEST_F(Scenes, AsyncLoadKeepsLoadingForAWholeFrameThenSwapsScenes) {
  engine.LoadScene("one");
  engine.Step(kFrame);
  // Drops scene one's start-up hooks, so the list compared below begins with the frame that
  // performs the swap.
  j.entries.clear();

  auto op = SceneManager::LoadSceneAsync("two");
  EXPECT_TRUE(SceneManager::IsLoading());
  EXPECT_FALSE(op->isDone());
  EXPECT_NE(engine.Find("one_root"), nullptr);

  bool loadingSeenInUpdate = false;
  engine.AddFrameHook(FramePhase::LateUpdate, [&] { loadingSeenInUpdate |= engine.IsLoading(); });
  engine.Step(kFrame);
  EXPECT_TRUE(loadingSeenInUpdate);
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(engine.IsLoading());
  EXPECT_EQ(engine.Find("one_root"), nullptr);
  EXPECT_NE(engine.Find("two_root"), nullptr);
  EXPECT_EQ(engine.ActiveSceneName(), "two");
  EXPECT_EQ(j.entries, (std::vector<std::string>{"one.Update", "one.OnDisable", "one.OnDestroy",
                                                 "two.Awake", "two.OnEnable"}));
}

TEST_F(Scenes, ObjectsMarkedToSurviveStayAcrossLoads) {
  engine.LoadScene("one");
  auto* keeper = GameObject::Create("keeper");
  auto* kid = GameObject::Create("kid", keeper);
  GameObject::DontDestroyOnLoad(kid);  // marks the whole root
  engine.LoadScene("two");
  EXPECT_EQ(engine.Find("keeper/kid"), kid);
  EXPECT_TRUE(kid->survivesSceneChange());
  EXPECT_EQ(engine.Find("one_root"), nullptr);
}

TEST_F(Scenes, UnknownSceneIsAnErrorNotACrash) {
  engine.LoadScene("one");
  LogCapture cap;
  Log::SetConsoleEnabled(false);
  auto op = SceneManager::LoadSceneAsync("nowhere");
  EXPECT_FALSE(engine.LoadScene("nowhere"));
  Log::SetConsoleEnabled(true);
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(engine.IsLoading());
  // Both kinds of load report the unknown name, which makes two entries; the capture still gets
  // them with the console off.
  EXPECT_EQ(cap.Count(LogLevel::Error, "Scene 'nowhere' couldn't be loaded: there is no scene of that name"), 2u);
  engine.Step(kFrame);
  EXPECT_NE(engine.Find("one_root"), nullptr);
  EXPECT_EQ(engine.SceneNames(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(Scenes, TemplatesWakeOnlyOnceComplete) {
  int awakeSawValue = -1;
  struct Configured : Behaviour {
    int value = 0;
    int* seen = nullptr;
    // Would write through a null pointer if it ran inside AddComponent, before the template has
    // set `seen`.
    void Awake() override { *seen = value; }
  };
  Template prefab = [&](GameObject* parent) {
    auto* o = GameObject::Create("copy", parent);
    auto* c = o->AddComponent<Configured>();
    c->seen = &awakeSawValue;
    c->value = 42;  // set after AddComponent, as a template's fields are
    return o;
  };
  auto* holder = GameObject::Create("holder");
  GameObject* copy = Instantiate(prefab, holder);
  EXPECT_EQ(awakeSawValue, 42);
  EXPECT_EQ(copy->parent(), holder);
  Instantiate(prefab, holder);
  EXPECT_EQ(holder->ChildCount(), 2u);
}

}  // namespace
}  // namespace mt::testing

namespace mt::testing {
namespace {

// The Input hook runs once, since it removes itself in the first frame. The 64 Render hooks it
// adds already run in that frame, because Render comes later, and again in the second: 64 x 2 =
// 128. The "after" hook is registered before the "late" one yet runs behind it, so the phase
// decides and not the order of registration.
TEST(FrameHooks, RunInTheirPhaseAndMayAddOrRemoveHooksWhileRunning) {
  Engine engine;
  std::vector<std::string> calls;
  int added = 0;
  // Declared ahead of the call because the hook reads it by reference; the id is assigned once
  // AddFrameHook has returned, before the first Step.
  int self = 0;
  self = engine.AddFrameHook(FramePhase::Input, [&] {
    calls.push_back("input");
    engine.RemoveFrameHook(self);
    // Enough new hooks that the list must grow while this one runs.
    for (int i = 0; i < 64; ++i) engine.AddFrameHook(FramePhase::Render, [&] { ++added; });
  });
  engine.AddFrameHook(FramePhase::AfterFrame, [&] { calls.push_back("after"); });
  engine.AddFrameHook(FramePhase::LateUpdate, [&] { calls.push_back("late"); });
  engine.Step(kFrame);
  engine.Step(kFrame);
  EXPECT_EQ(calls, (std::vector<std::string>{"input", "late", "after", "late", "after"}));
  EXPECT_EQ(added, 128);
}

}  // namespace
}  // namespace mt::testing
