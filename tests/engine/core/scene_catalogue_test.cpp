/*
 * Tests scene loading at two levels: through a whole engine, where Step drives the frames, and
 * through a bare SceneCatalogue, where the test passes frame numbers by hand. Builders registered
 * under a name attach a Recorder to a root object, so the journal shows how the hooks of the old
 * and new scenes interleave. A direct load takes effect within the call, while an accepted
 * asynchronous one is finished by a later frame.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object_world.h"
#include "engine/core/scene_catalogue.h"
#include "engine/core/scheduler.h"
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

// Scene one still gets its Update in the frame of the swap, is then disabled and destroyed, and
// only afterwards does scene two wake. There is no two.Start in the list, because the new objects
// wait for the following frame.
TEST_F(Scenes, AsyncLoadKeepsLoadingForAWholeFrameThenSwapsScenes) {
  engine.LoadScene("one");
  engine.Step(kFrame);
  j.entries.clear();

  auto op = SceneManager::LoadSceneAsync("two");
  EXPECT_TRUE(SceneManager::IsLoading());
  EXPECT_FALSE(op->IsDone());
  EXPECT_NE(engine.Find("one_root"), nullptr);

  bool loadingSeenInUpdate = false;
  // A true value here shows that the swap has not happened by LateUpdate, although it is complete
  // when Step returns.
  engine.AddFrameHook(FramePhase::LateUpdate, [&] { loadingSeenInUpdate |= engine.IsLoading(); });
  engine.Step(kFrame);
  EXPECT_TRUE(loadingSeenInUpdate);
  EXPECT_TRUE(op->IsDone());
  EXPECT_FALSE(engine.IsLoading());
  EXPECT_EQ(engine.Find("one_root"), nullptr);
  EXPECT_NE(engine.Find("two_root"), nullptr);
  EXPECT_EQ(engine.ActiveSceneName(), "two");
  EXPECT_EQ(j.entries,
            (std::vector<std::string>{"one.Update", "one.OnDisable", "one.OnDestroy", "two.Awake", "two.OnEnable"}));
}

// Both objects are made after scene one has loaded, so they would go with one_root if the mark on
// the child did not reach its parent.
TEST_F(Scenes, ObjectsMarkedToSurviveStayAcrossLoads) {
  engine.LoadScene("one");
  auto* keeper = GameObject::Create("keeper");
  auto* kid = GameObject::Create("kid", keeper);
  GameObject::DontDestroyOnLoad(kid);  // marks the whole root
  engine.LoadScene("two");
  EXPECT_EQ(engine.Find("keeper/kid"), kid);
  EXPECT_TRUE(kid->SurvivesSceneChange());
  EXPECT_EQ(engine.Find("one_root"), nullptr);
}

TEST_F(Scenes, UnknownSceneIsAnErrorNotACrash) {
  engine.LoadScene("one");
  LogCapture cap;
  Log::SetConsoleEnabled(false);
  auto op = SceneManager::LoadSceneAsync("nowhere");
  EXPECT_FALSE(engine.LoadScene("nowhere"));
  Log::SetConsoleEnabled(true);
  // A refused request comes back finished, so code that waits on it is not held up forever.
  EXPECT_TRUE(op->IsDone());
  EXPECT_FALSE(engine.IsLoading());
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
    // Writes through `seen`, which is null until the template sets it, so Instantiate has to hold
    // Awake back until the template has returned.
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
  EXPECT_EQ(copy->Parent(), holder);
  Instantiate(prefab, holder);
  EXPECT_EQ(holder->ChildCount(), 2u);
}

// A catalogue over a world of its own, with no engine: frames are numbered by hand and builders
// make their objects in that world.
struct CatalogueAlone : ::testing::Test {
  Journal j;  // outlives the world, whose teardown still reports hooks
  // Order matters: world is built on tasks and scenes on world, and members are destroyed in
  // reverse.
  Scheduler tasks;
  ObjectWorld world{tasks};
  SceneCatalogue scenes{world};
  void SetUp() override {
    // The name is captured by value because the loop variable is gone by the time a builder runs.
    for (std::string name : {"one", "two"})
      scenes.Register(name, [this, name] { AddRecorder(world.CreateObject(name + "_root"), j, name); });
  }
};

// The call for frame 5 does nothing, as both loads were asked for in that frame. Frame 6 carries
// out one and leaves two queued, though it was asked for just as early; frame 7 then replaces one
// with two.
TEST_F(CatalogueAlone, LoadsAreCarriedOutOneAFrameInTheOrderAskedAndNeverInTheFrameAsked) {
  auto first = scenes.LoadAsync("one", 5);
  auto second = scenes.LoadAsync("two", 5);
  scenes.CarryOutLoad(5);
  EXPECT_FALSE(first->IsDone());
  EXPECT_EQ(scenes.ActiveSceneName(), "");
  scenes.CarryOutLoad(6);
  EXPECT_TRUE(first->IsDone());
  EXPECT_FALSE(second->IsDone());
  EXPECT_TRUE(scenes.IsLoading());
  EXPECT_EQ(scenes.ActiveSceneName(), "one");
  scenes.CarryOutLoad(7);
  EXPECT_TRUE(second->IsDone());
  EXPECT_FALSE(scenes.IsLoading());
  EXPECT_EQ(world.Find("one_root"), nullptr);
  EXPECT_NE(world.Find("two_root"), nullptr);
  EXPECT_EQ(j.entries, (std::vector<std::string>{"one.Awake", "one.OnEnable", "one.OnDisable", "one.OnDestroy",
                                                 "two.Awake", "two.OnEnable"}));
}

// The exception stays inside Load, which still returns true and makes the scene active. The object
// made before the throw is kept.
TEST_F(CatalogueAlone, ABuilderThatThrowsIsLoggedAndWhatItMadeStillWakes) {
  scenes.Register("broken", [this] {
    AddRecorder(world.CreateObject("half"), j, "half");
    throw std::runtime_error("no pads");
  });
  LogCapture cap;
  Log::SetConsoleEnabled(false);
  EXPECT_TRUE(scenes.Load("broken"));
  Log::SetConsoleEnabled(true);
  EXPECT_EQ(cap.Texts(LogLevel::Error), std::vector<std::string>{"Scene 'broken' failed to build: no pads"});
  EXPECT_EQ(j.entries, (std::vector<std::string>{"half.Awake", "half.OnEnable"}));
  EXPECT_EQ(scenes.ActiveSceneName(), "broken");
}

// Replacing an entry from inside its own builder must not destroy the running closure, which goes
// on to read `made` from its captures. The replacement is used from the next load on and takes
// over the old position in the list of names.
TEST_F(CatalogueAlone, ABuilderMayReplaceItselfWhileItRunsAndTheNameKeepsItsPlace) {
  int replacementRuns = 0;
  std::string made = "made after replacing";  // read through the running builder's own capture
  scenes.Register("one", [this, &replacementRuns, made] {
    scenes.Register("one", [&replacementRuns] { ++replacementRuns; });
    world.CreateObject(made);
  });
  ASSERT_TRUE(scenes.Load("one"));
  EXPECT_NE(world.Find("made after replacing"), nullptr);
  EXPECT_EQ(scenes.Names(), (std::vector<std::string>{"one", "two"}));
  ASSERT_TRUE(scenes.Load("one"));
  EXPECT_EQ(replacementRuns, 1);
  EXPECT_EQ(world.Find("made after replacing"), nullptr);
}

}  // namespace
}  // namespace mt::testing
