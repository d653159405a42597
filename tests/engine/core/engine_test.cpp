/*
 * Checks what happens inside one engine Step and in which order: the lifecycle calls, tasks,
 * delayed calls, scene loads, destruction and the frame hooks. The first test journals a complete
 * frame; the others deal with hooks that add or remove hooks while they run. A hook added or
 * removed for a phase still to come counts in the same frame. Arrival hooks stand apart, as they
 * run from DispatchArrivals between frames and not from Step.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "recorder.h"

namespace mt::testing {
namespace {

// A recorder that also journals LateUpdate and its task's steps, and not OnDisable.
class Tracer : public Recorder {
 public:
  using Recorder::Recorder;
  void LateUpdate() override { journal->Add(id + ".LateUpdate"); }
  void OnDisable() override {}
  // Started before a frame, this resumes twice in it: once after the Update calls and once more
  // after the Render hooks.
  Task NextFrameThenEndOfFrame() {
    co_await NextFrame{};
    journal->Add(id + " task: next frame");
    co_await WaitForEndOfFrame{};
    journal->Add(id + " task: end of frame");
  }
};

TEST(EngineFrame, StepRunsThePartsInTheFrameOrder) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  Tracer* t = nullptr;
  engine.RegisterScene("first", [&] { t = GameObject::Create("t")->AddComponent<Tracer>(&j, "t"); });
  engine.RegisterScene("second", [&] { j.Add("second built"); });
  engine.LoadScene("first");
  auto* keeper = GameObject::Create("keeper");
  // The load of the second scene would otherwise take the keeper along. Exempt from that, it can
  // go only through Destroy, which lets the journal show the two steps apart.
  GameObject::DontDestroyOnLoad(keeper);
  keeper->AddComponent<Tracer>(&j, "keeper");
  // Added against the frame's order: they run by phase.
  const std::pair<FramePhase, std::string> hooks[] = {{FramePhase::AfterFrame, "AfterFrame"},
                                                      {FramePhase::Render, "Render"},
                                                      {FramePhase::LateUpdate, "LateUpdate"},
                                                      {FramePhase::Input, "Input"}};
  // Each hook gets its own copy of the name through an init capture, because C++17 doesn't let a
  // lambda capture a structured binding directly.
  for (const auto& [phase, name] : hooks) engine.AddFrameHook(phase, [&j, label = name] { j.Add(label + " hook"); });

  // Asked for before the frame: each is due in it.
  t->StartCoroutine(t->NextFrameThenEndOfFrame());
  t->Invoke("call", 0.0f, [&] { j.Add("delayed call"); });
  SceneManager::LoadSceneAsync("second");
  // Marked before the frame, the keeper still gets its Start, Update and LateUpdate, and goes only
  // after the scene load.
  GameObject::Destroy(keeper);
  // Both tracers are already awake; clearing leaves the journal with this frame's entries only.
  j.entries.clear();
  engine.Step(kFrame);

  EXPECT_EQ(j.entries, (std::vector<std::string>{"Input hook", "t.Start", "keeper.Start", "t.Update", "keeper.Update",
                                                 "t task: next frame", "delayed call", "t.LateUpdate",
                                                 "keeper.LateUpdate", "LateUpdate hook", "Render hook",
                                                 "t task: end of frame", "t.OnDestroy", "second built",  // the load
                                                 "keeper.OnDestroy",  // what was marked for destruction
                                                 "AfterFrame hook"}));
  EXPECT_EQ(engine.ActiveSceneName(), "second");
  // One tracer went with its scene and the other by Destroy, and the second scene's builder makes
  // no objects.
  EXPECT_TRUE(engine.Roots().empty());
}

TEST(FrameHooks, RunInTheirPhaseAndMayAddOrRemoveHooksWhileRunning) {
  Engine engine;
  std::vector<std::string> calls;
  int added = 0;
  int self = 0;
  // The id is captured by reference because it is known only once AddFrameHook has returned, which
  // is before any frame runs the hook.
  self = engine.AddFrameHook(FramePhase::Input, [&] {
    calls.push_back("input");
    engine.RemoveFrameHook(self);
    // Enough new hooks that a hook list must grow while this one runs.
    for (int i = 0; i < 64; ++i) engine.AddFrameHook(FramePhase::Render, [&] { ++added; });
  });
  engine.AddFrameHook(FramePhase::AfterFrame, [&] { calls.push_back("after"); });
  engine.AddFrameHook(FramePhase::LateUpdate, [&] { calls.push_back("late"); });
  engine.Step(kFrame);
  engine.Step(kFrame);
  EXPECT_EQ(calls, (std::vector<std::string>{"input", "late", "after", "late", "after"}));
  // Render is still ahead when the Input hook adds to it, so the 64 hooks run in both frames: 64 +
  // 64.
  EXPECT_EQ(added, 128);
}

TEST(FrameHooks, AHookAddedToItsOwnPhaseJoinsItAndTheRunningOneStaysIntact) {
  Engine engine;
  std::vector<std::string> calls;
  int joined = 0;
  int adder = 0;
  std::string tag = "adder";  // read by the running hook after the list has grown
  // Captured by value, the tag lives inside the stored hook. If growing the list or removing the
  // hook destroyed that copy, the push_back at the end would read dead memory.
  adder = engine.AddFrameHook(FramePhase::LateUpdate, [&, tag] {
    engine.RemoveFrameHook(adder);
    for (int i = 0; i < 64; ++i) engine.AddFrameHook(FramePhase::LateUpdate, [&] { ++joined; });
    calls.push_back(tag);
  });
  engine.Step(kFrame);
  EXPECT_EQ(calls, std::vector<std::string>{"adder"});
  // Hooks that join the running phase are reached by the same pass, so it can't stop at the count
  // it began with.
  EXPECT_EQ(joined, 64);  // in the same frame
  engine.Step(kFrame);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(joined, 128);
}

TEST(FrameHooks, AHookRemovedByAnEarlierPhaseDoesNotRunAndUnknownIdsAreIgnored) {
  Engine engine;
  std::vector<std::string> calls;
  const int render = engine.AddFrameHook(FramePhase::Render, [&] { calls.push_back("render"); });
  const int after = engine.AddFrameHook(FramePhase::AfterFrame, [&] { calls.push_back("after"); });
  engine.AddFrameHook(FramePhase::Input, [&] {
    calls.push_back("input");
    engine.RemoveFrameHook(render);
    // A second removal of the same id must change nothing, just like an id that was never given
    // out.
    engine.RemoveFrameHook(render);
    engine.RemoveFrameHook(12345);
  });
  engine.Step(kFrame);
  EXPECT_EQ(calls, (std::vector<std::string>{"input", "after"}));
  engine.RemoveFrameHook(after);
  calls.clear();
  engine.Step(kFrame);
  EXPECT_EQ(calls, std::vector<std::string>{"input"});
}

TEST(FrameHooks, ArrivalHooksRunOnlyWhenDispatchedBetweenFrames) {
  Engine engine;
  int arrivals = 0;
  engine.AddFrameHook(FramePhase::Arrival, [&] { ++arrivals; });
  // Inside a frame the Input hooks deliver events, so a dispatch there does nothing.
  engine.AddFrameHook(FramePhase::Input, [&] { engine.DispatchArrivals(); });
  engine.DispatchArrivals();
  EXPECT_EQ(arrivals, 1);
  engine.Step(kFrame);
  EXPECT_EQ(arrivals, 1);
  engine.DispatchArrivals();
  EXPECT_EQ(arrivals, 2);
}

}  // namespace
}  // namespace mt::testing
