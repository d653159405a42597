/*
 * Follows behaviours from Awake to OnDestroy, first inside an Engine and then in a bare
 * ObjectWorld whose passes are called by hand. Recorders write each hook to a journal, and the
 * tests compare it entry by entry, so the order counts as much as the calls themselves. Objects
 * wake as they become active, or together when the outermost build scope closes. Destroy only
 * marks, and the marked objects are deleted after the frame's updates. Refs held outside the tree
 * show whether an object is really gone.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object_world.h"
#include "engine/core/scheduler.h"
#include "recorder.h"

namespace mt::testing {
namespace {

TEST(Lifecycle, SceneOpenWakesEveryObjectBeforeAnyFirstFrame) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  engine.RegisterScene("s", [&] {
    auto* a = GameObject::Create("a");
    AddRecorder(a, j, "a");
    auto* b = GameObject::Create("b", a);
    AddRecorder(b, j, "b");
    AddRecorder(GameObject::Create("c"), j, "c");
    // Nothing may wake while the scene is still being put together.
    EXPECT_TRUE(j.entries.empty());
  });
  ASSERT_TRUE(engine.LoadScene("s"));
  // Objects wake in the order they were made, and each gets both hooks before the next one has its
  // first.
  EXPECT_EQ(j.entries,
            (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable", "c.Awake", "c.OnEnable"}));
  j.entries.clear();
  engine.Step(kFrame);
  // All Start calls come before the first Update, so an Update may count on every other object
  // having started.
  EXPECT_EQ(j.entries, (std::vector<std::string>{"a.Start", "b.Start", "c.Start", "a.Update", "b.Update", "c.Update"}));
  j.entries.clear();
  engine.Step(kFrame);
  EXPECT_EQ(j.entries, (std::vector<std::string>{"a.Update", "b.Update", "c.Update"}));
}

TEST(Lifecycle, InactiveObjectWakesWhenActivatedAndStartsBeforeItsFirstUpdate) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  GameObject* late = nullptr;
  engine.RegisterScene("s", [&] {
    late = GameObject::Create("late");
    AddRecorder(late, j, "late");
    // Deactivated before the scene opens, the object puts off its Awake; it doesn't wake and then
    // get disabled.
    late->SetActive(false);
  });
  engine.LoadScene("s");
  engine.Step(kFrame);
  EXPECT_TRUE(j.entries.empty());

  late->SetActive(true);
  EXPECT_EQ(j.entries, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
  engine.Step(kFrame);
  // The prefix picks out Start alone, so this also shows that it ran just once.
  EXPECT_EQ(j.With("late.S"), std::vector<std::string>{"late.Start"});
  EXPECT_EQ(j.entries.back(), "late.Update");
}

TEST(Lifecycle, DeactivatingDisablesTheWholeSubtreeAndStopsFrames) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  auto* parent = GameObject::Create("p");
  auto* child = GameObject::Create("c", parent);
  AddRecorder(parent, j, "p");
  AddRecorder(child, j, "c");
  engine.Step(kFrame);
  j.entries.clear();

  parent->SetActive(false);
  EXPECT_EQ(j.entries, (std::vector<std::string>{"p.OnDisable", "c.OnDisable"}));
  EXPECT_FALSE(child->ActiveInHierarchy());
  // The child keeps its own flag, and that is what brings it back when the parent is activated
  // again.
  EXPECT_TRUE(child->ActiveSelf());
  j.entries.clear();
  engine.Step(kFrame);
  EXPECT_TRUE(j.entries.empty());

  parent->SetActive(true);
  // Neither object wakes a second time: Awake belongs to the first activation only.
  EXPECT_EQ(j.entries, (std::vector<std::string>{"p.OnEnable", "c.OnEnable"}));
}

TEST(Lifecycle, DisabledBehaviourGetsNoFramesButStillWakes) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  // Outside a build scope the recorder would wake, still enabled, as soon as it was added. The
  // scope holds that back until it has been disabled.
  engine.BeginBuild();
  auto* o = GameObject::Create("o");
  auto* r = AddRecorder(o, j, "r");
  r->SetEnabled(false);
  engine.EndBuild();
  EXPECT_EQ(j.entries, std::vector<std::string>{"r.Awake"});
  engine.Step(kFrame);
  EXPECT_EQ(j.entries.size(), 1u);
  r->SetEnabled(true);
  engine.Step(kFrame);
  // Start was held back along with OnEnable and comes once, ahead of the first Update.
  EXPECT_EQ(j.entries, (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.Start", "r.Update"}));
}

TEST(Lifecycle, DestructionIsDeferredToTheEndOfTheFrame) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  auto* o = GameObject::Create("o");
  auto* kid = GameObject::Create("kid", o);
  AddRecorder(kid, j, "kid");
  Ref<GameObject> ref(o);
  Ref<GameObject> kidRef(kid);

  GameObject::Destroy(o);
  EXPECT_TRUE(ref);  // still there until the frame ends
  EXPECT_TRUE(o->IsDestroyed());
  // Lookup by path passes over a marked object at once, although the Ref still reaches it.
  EXPECT_EQ(engine.Find("o"), nullptr);
  engine.Step(kFrame);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(kidRef);
  // The child was never passed to Destroy; it goes with its parent and gets both closing hooks,
  // OnDisable first.
  EXPECT_EQ(j.With("kid.OnD"), (std::vector<std::string>{"kid.OnDisable", "kid.OnDestroy"}));
  EXPECT_TRUE(engine.Roots().empty());
}

// A behaviour that destroys another object in its Update: the victim still gets its frame calls
// in that frame and is gone afterwards.
class Destroyer : public Behaviour {
 public:
  GameObject* victim = nullptr;
  void Update() override {
    if (victim) GameObject::Destroy(victim);
    // The victim is deleted at the end of this frame, so keeping the pointer would hand a dead
    // object to Destroy in the next one.
    victim = nullptr;
  }
};

// Destroys an object elsewhere in the tree when it is disabled, as a screen's behaviour stopping a
// sound object may while its screen goes.
class DestroyOnDisable : public Behaviour {
 public:
  // The victim may already be gone when OnDisable runs. A Ref then reads as empty, which a plain
  // pointer couldn't tell.
  Ref<GameObject> victim;
  void OnDisable() override {
    if (victim) GameObject::Destroy(victim.Get());
  }
};

TEST(Lifecycle, AnObjectDestroyedWhileItsAncestorIsTornDownGoesWithIt) {
  Engine engine;
  auto* root = GameObject::Create("root");
  auto* first = GameObject::Create("first", root);
  auto* later = GameObject::Create("later", root);
  auto* victim = GameObject::Create("victim", later);
  // This child comes before the one that holds the victim, so its OnDisable marks an object whose
  // own teardown is still to come.
  first->AddComponent<DestroyOnDisable>()->victim = victim;
  Ref<GameObject> rootRef(root), victimRef(victim);
  GameObject::Destroy(root);
  engine.Step(kFrame);  // the victim is marked while the root is torn down, and deleted with it
  EXPECT_FALSE(rootRef);
  EXPECT_FALSE(victimRef);
  EXPECT_TRUE(engine.Roots().empty());
  // Had the late mark stayed in the list of pending objects, this frame would come upon a deleted
  // object.
  engine.Step(kFrame);
}

TEST(Lifecycle, ObjectDestroyedDuringUpdateFinishesTheFrame) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  // Made first, the killer also updates first, so the victim is already marked when its own Update
  // comes.
  auto* killer = GameObject::Create("killer")->AddComponent<Destroyer>();
  auto* victim = GameObject::Create("victim");
  AddRecorder(victim, j, "v");
  killer->victim = victim;
  engine.Step(kFrame);
  EXPECT_EQ(j.entries,
            (std::vector<std::string>{"v.Awake", "v.OnEnable", "v.Start", "v.Update", "v.OnDisable", "v.OnDestroy"}));
}

TEST(Lifecycle, StaleRefReadsEmptyAndComponentRefsDieWithTheirObject) {
  Engine engine;
  auto* o = GameObject::Create("o");
  auto* b = o->AddComponent<Behaviour>();
  Ref<Behaviour> ref(b);
  // A Ref to a derived type converts to one of its base, and both must turn empty together.
  Ref<Component> base(ref);
  EXPECT_EQ(ref.Get(), b);
  GameObject::Destroy(o);
  engine.Step(kFrame);
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_FALSE(base);
  EXPECT_FALSE(Ref<Behaviour>(nullptr));
}

TEST(Lifecycle, GetComponentInChildrenSkipsInactiveUnlessAsked) {
  Engine engine;
  auto* root = GameObject::Create("root");
  auto* a = GameObject::Create("a", root);
  auto* b = GameObject::Create("b", root);
  auto* ba = GameObject::Create("ba", b);
  auto* inA = a->AddComponent<Behaviour>();
  auto* inBA = ba->AddComponent<Behaviour>();
  EXPECT_EQ(root->GetComponentInChildren<Behaviour>(), inA);
  // The search goes depth first in child order, so the component in the first branch leads.
  EXPECT_EQ(root->GetComponentsInChildren<Behaviour>(), (std::vector<Behaviour*>{inA, inBA}));
  a->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Behaviour>(), inBA);
  EXPECT_EQ(root->GetComponentInChildren<Behaviour>(true), inA);
  // An object's Find takes a path that starts below it, while the engine's path starts with a
  // root's name.
  EXPECT_EQ(root->Find("b/ba"), ba);
  EXPECT_EQ(engine.Find("root/b/ba"), ba);
  EXPECT_EQ(ba->Path(), "root/b/ba");
  // The search upwards begins at the object itself, so its own component is found before any
  // ancestor's.
  EXPECT_EQ(ba->GetComponentInParent<Behaviour>(), inBA);
}

class Thrower : public Behaviour {
 public:
  // The engine puts this name into the message it logs for a failed hook.
  const char* ClassName() const override { return "Thrower"; }
  void Update() override { throw std::runtime_error("boom"); }
};

TEST(Lifecycle, AThrowingHookIsLoggedAndTheFrameGoesOn) {
  Journal j;  // outlives the engine, whose teardown still reports hooks
  Engine engine;
  GameObject::Create("t")->AddComponent<Thrower>();
  // Made after the thrower, so its Update can run only if the exception didn't end the pass.
  AddRecorder(GameObject::Create("r"), j, "r");
  LogCapture cap;
  Log::SetConsoleEnabled(false);
  engine.Step(kFrame);
  Log::SetConsoleEnabled(true);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Thrower.Update failed: boom"));
  EXPECT_EQ(j.entries.back(), "r.Update");
}

// A world of its own, with the scheduler its behaviours need and no engine; a frame is the
// world's passes run by hand.
struct WorldAlone : ::testing::Test {
  Journal j;  // outlives the world, whose teardown still reports hooks
  // The world keeps using the scheduler it is built with, so this is declared first and destroyed
  // last.
  Scheduler tasks;
  ObjectWorld world{tasks};
  // Start comes first, so no behaviour is updated before it has started. Destruction waits until
  // the update passes are over, which is why a marked object still gets its calls in that frame.
  void Frame() {
    world.RunStart();
    world.RunUpdate();
    world.RunLateUpdate();
    world.DestroyPending();
    world.CompactLive();
  }
};

TEST_F(WorldAlone, NestedBuildScopesWakeEverythingInCreationOrderWhenTheOutermostCloses) {
  world.BeginBuild();
  auto* a = world.CreateObject("a");
  AddRecorder(a, j, "a");
  world.BeginBuild();
  AddRecorder(world.CreateObject("b", a), j, "b");
  // This closes the inner scope only; the outer one is still open, so nothing may wake yet.
  world.EndBuild();
  EXPECT_TRUE(j.entries.empty());
  auto* off = world.CreateObject("off");
  AddRecorder(off, j, "off");
  // Switched off inside the scope, this object is left out when the rest wakes, and its Awake
  // comes with its first activation.
  off->SetActive(false);
  world.EndBuild();
  EXPECT_EQ(j.entries, (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
  j.entries.clear();
  Frame();
  EXPECT_EQ(j.entries, (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update"}));
  j.entries.clear();
  off->SetActive(true);
  EXPECT_EQ(j.entries, (std::vector<std::string>{"off.Awake", "off.OnEnable"}));
}

TEST_F(WorldAlone, AComponentDestroyedAloneLeavesItsObjectAtTheEndOfTheFrame) {
  auto* o = world.CreateObject("o");
  auto* gone = AddRecorder(o, j, "gone");
  auto* kept = AddRecorder(o, j, "kept");
  Frame();
  j.entries.clear();
  // Destroy takes a single component as well; the object and its other recorder stay.
  GameObject::Destroy(gone);
  EXPECT_EQ(o->GetComponent<Recorder>(), gone);  // until the end of the frame
  Frame();
  // The marked recorder still gets its Update before it is disabled and destroyed.
  EXPECT_EQ(j.entries, (std::vector<std::string>{"gone.Update", "kept.Update", "gone.OnDisable", "gone.OnDestroy"}));
  EXPECT_EQ(o->GetComponents<Recorder>(), std::vector<Recorder*>{kept});
  EXPECT_EQ(world.Find("o"), o);
  j.entries.clear();
  Frame();
  EXPECT_EQ(j.entries, std::vector<std::string>{"kept.Update"});
}

// Destroys the next object of a chain when it is destroyed itself.
class DestroysNext : public Behaviour {
 public:
  GameObject* next = nullptr;
  void OnDestroy() override {
    if (next) GameObject::Destroy(next);
  }
};

// One call has to clear the whole chain: deleting a marks b, and deleting b marks c. A pass over
// the list as it stood at the start would delete a and leave the others for later.
TEST_F(WorldAlone, DestructionFollowsWhatOnDestroyDestroysUntilNothingIsLeft) {
  std::vector<Ref<GameObject>> chain;
  DestroysNext* previous = nullptr;
  for (const char* name : {"a", "b", "c"}) {
    GameObject* o = world.CreateObject(name);
    // Each object is hung on the one before it, so a leads to b and b to c. The last one has no
    // next and ends the chain.
    if (previous) previous->next = o;
    previous = o->AddComponent<DestroysNext>();
    chain.emplace_back(o);
  }
  GameObject* bystander = world.CreateObject("bystander");
  GameObject::Destroy(chain.front().Get());
  world.DestroyPending();
  for (auto& ref : chain) EXPECT_FALSE(ref);
  EXPECT_EQ(world.Roots(), std::vector<GameObject*>{bystander});
}

// Makes a new root object in its OnDestroy.
class MakesOnDestroy : public Behaviour {
 public:
  MakesOnDestroy(ObjectWorld* w, Journal* j) : world(w), journal(j) {}
  ObjectWorld* world;
  Journal* journal;
  // When the world itself is being torn down, this adds a root to the tree that is just being
  // emptied.
  void OnDestroy() override { AddRecorder(world->CreateObject("late"), *journal, "late"); }
};

TEST(WorldAloneTeardown, DestroyingTheWorldTearsDownEverythingLeftAndWhatItsTeardownMakes) {
  // The journal and the scheduler stand outside the block because the world's destructor still
  // reports hooks.
  Journal j;
  Scheduler tasks;
  {
    ObjectWorld world(tasks);
    AddRecorder(world.CreateObject("o"), j, "o");
    world.CreateObject("maker")->AddComponent<MakesOnDestroy>(&world, &j);
  }
  // The object made during teardown wakes like any other and is then torn down too, so teardown
  // has to repeat until no root is left.
  EXPECT_EQ(j.entries, (std::vector<std::string>{"o.Awake", "o.OnEnable", "o.OnDisable", "o.OnDestroy", "late.Awake",
                                                 "late.OnEnable", "late.OnDisable", "late.OnDestroy"}));
}

// The loop never ends by itself, so only being stopped from outside can take it out of the
// scheduler.
Task NextFrames() {
  for (;;) co_await NextFrame{};
}

// No frame is run here, so the delayed call can't have come due: it is still listed because
// deactivation left it alone, while the task is dropped at once.
TEST_F(WorldAlone, DeactivationStopsABehavioursTasksInTheWorldsSchedulerButNotItsDelayedCalls) {
  auto* b = world.CreateObject("b")->AddComponent<Behaviour>();
  b->StartCoroutine(NextFrames(), "loop");
  b->Invoke("call", 1.0f, [] {});
  EXPECT_TRUE(tasks.HasTask(b, "loop"));
  b->GetGameObject()->SetActive(false);
  EXPECT_FALSE(tasks.HasTask(b, "loop"));
  EXPECT_TRUE(tasks.HasInvoke(b, "call"));
}

}  // namespace
}  // namespace mt::testing
