#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/ui/button.h"
#include "ui_fixture.h"

namespace mt::testing {
namespace {

TEST_F(UiTest, TouchOnAWidgetPressesItAndReleaseOverItClicks) {
  Target("a", 200, 200, 100, 100);
  Down({210, 190});
  EXPECT_EQ(Take(), (Entries{"a.press"}));
  Up({210, 190});
  EXPECT_EQ(Take(), (Entries{"a.release", "a.click"}));
}

TEST_F(UiTest, ReleaseAwayFromThePressedObjectReleasesWithoutClick) {
  Target("a", 200, 200, 100, 100);
  Target("b", 600, 200, 100, 100);
  // The finger stays tied to a from here on: 200 to 600 gives a the drag of 400, although b lies
  // under the finger by then.
  Down({200, 200});
  Move({600, 200});
  Up({600, 200});
  // The drag and the release go to the object the finger went down on; b hears nothing.
  EXPECT_EQ(Take(), (Entries{"a.press", "a.drag(400,0)", "a.release"}));
}

TEST_F(UiTest, OverlappingWidgetsTheTopmostTakesThePress) {
  struct Case {
    int depthA, depthB;
    const char* expected;
  };
  // Higher depth wins; at equal depth the later object in hierarchy order (drawn on top) wins.
  for (Case c : {Case{0, 5, "b.press"}, Case{5, 0, "a.press"}, Case{3, 3, "b.press"}}) {
    ServiceContext run;  // each case a run of its own: no finger left from the last
    Engine fresh;
    UiInput::Install(fresh);
    Target("a", 300, 300, 200, 200, c.depthA);
    Target("b", 350, 300, 200, 200, c.depthB);
    // x = 340 lies in both areas, a's 200 to 400 and b's 250 to 450, so depth and order alone
    // decide.
    Input::FeedTouch(0, TouchPhase::Began, {340, 300});
    fresh.Step(kFrame);
    EXPECT_EQ(Take(), (Entries{c.expected})) << c.depthA << " vs " << c.depthB;
  }
}

TEST_F(UiTest, WidgetsThatTakeNoEventsDoNotBlockTheOnesBelow) {
  Target("below", 300, 300, 200, 200, 0);
  GameObject* over = GameObject::Create("overlay");
  over->transform.SetPosition({300, 300, 0});
  // The higher depth would win if this widget counted as a target.
  over->AddComponent<Widget>()->depth = 10;  // a picture on top, not a hit area
  Down({300, 300});
  EXPECT_EQ(Take(), (Entries{"below.press"}));
}

TEST_F(UiTest, InactiveObjectsAreNotHit) {
  GameObject* a = Target("a", 300, 300, 200, 200);
  a->SetActive(false);
  Down({300, 300});
  EXPECT_TRUE(Take().empty());
  // The direct query agrees with the delivery: no target, so null.
  EXPECT_EQ(UiInput::HitTest({300, 300}), nullptr);
}

TEST_F(UiTest, TwoFingersEachReachTheObjectTheyWentDownOn) {
  Target("left", 200, 300, 150, 150);
  Target("right", 900, 300, 150, 150);
  Input::FeedTouch(1, TouchPhase::Began, {200, 300});
  Input::FeedTouch(2, TouchPhase::Began, {900, 300});
  // Both touches began before this one frame, which delivers them in the order fed.
  Step();
  EXPECT_EQ(Take(), (Entries{"left.press", "right.press"}));
  Up({900, 300}, 2);
  EXPECT_EQ(Take(), (Entries{"right.release", "right.click"}));
  // Still inside left, which spans 125 to 275, so a small drag does not cost the click.
  Move({210, 300}, 1);
  Up({210, 300}, 1);
  EXPECT_EQ(Take(), (Entries{"left.drag(10,0)", "left.release", "left.click"}));
}

TEST_F(UiTest, TwoFingersOnOneObjectPressItTwice) {
  Target("pad", 400, 400, 300, 300);
  Input::FeedTouch(1, TouchPhase::Began, {350, 400});
  Input::FeedTouch(2, TouchPhase::Began, {450, 400});
  Step();
  EXPECT_EQ(Take(), (Entries{"pad.press", "pad.press"}));
  // Finger 2 stays down: a release and its click belong to one finger, not to the object as a
  // whole.
  Up({350, 400}, 1);
  EXPECT_EQ(Take(), (Entries{"pad.release", "pad.click"}));
}

TEST_F(UiTest, ACancelledTouchReleasesWithoutClick) {
  Target("a", 200, 200, 100, 100);
  Down({200, 200});
  // Cancelled right over the object, where an ordinary end would have clicked.
  Input::FeedTouch(0, TouchPhase::Canceled, {200, 200});
  Step();
  EXPECT_EQ(Take(), (Entries{"a.press", "a.release"}));
}

TEST_F(UiTest, EveryComponentOfTheObjectHearsTheMessage) {
  GameObject* a = Target("a", 200, 200, 100, 100);
  // A second listener on the same object; the journal shows it hearing the press after the one
  // added before it.
  a->AddComponent<MessageLog>(&journal, "second");
  Down({200, 200});
  EXPECT_EQ(Take(), (Entries{"a.press", "second.press"}));
}

TEST_F(UiTest, HitAreaFollowsParentPositionAndScale) {
  GameObject* panel = GameObject::Create("panel");
  panel->transform.localPosition = {600, 300, 0};
  panel->transform.localScale = {2, 2, 1};
  GameObject* child = Target("child", 0, 0, 50, 50, 0, panel);
  child->transform.localPosition = {100, 0, 0};  // world x = 600 + 2 × 100 = 800, 100 px wide
  // Scaled by 2, the 50 px child covers x 750 to 850 and y 250 to 350: 845 is inside and 855 just
  // outside. The point (760, 260) would miss an area that ignored the scale, 775 to 825.
  EXPECT_EQ(UiInput::HitTest({845, 300}), child);
  EXPECT_EQ(UiInput::HitTest({855, 300}), nullptr);
  EXPECT_EQ(UiInput::HitTest({760, 260}), child);
}

TEST_F(UiTest, ScriptedPressReleaseAndClickDeliverLikeAFinger) {
  GameObject* a = Target("a", 200, 200, 100, 100);
  EXPECT_TRUE(UiInput::Press(a));
  EXPECT_TRUE(UiInput::Release(a));
  EXPECT_TRUE(UiInput::Click(a));
  // The first two entries come from Press and Release; Click alone sends the remaining three, as a
  // finger's tap does.
  EXPECT_EQ(Take(), (Entries{"a.press", "a.release", "a.press", "a.release", "a.click"}));
}

TEST_F(UiTest, ScriptedEventsToAnInactiveObjectAreIgnoredWithAWarning) {
  GameObject* a = Target("a", 200, 200, 100, 100);
  a->SetActive(false);
  // Must exist before the click, or the warning would be logged with nothing to catch it.
  LogCapture cap;
  EXPECT_FALSE(UiInput::Click(a));
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Click ignored: 'a' is inactive"));
}

TEST_F(UiTest, AnObjectHiddenByItsOwnPressStillGetsNoMoreMessages) {
  // A handler that hides its object on press: the release finds it inactive and is not delivered.
  struct HideOnPress : Behaviour {
    void OnPress(bool p) override {
      if (p) GetGameObject()->SetActive(false);
    }
  };
  GameObject* a = Target("a", 200, 200, 100, 100);
  a->AddComponent<HideOnPress>();
  Down({200, 200});
  // The object is already inactive here, so neither a release nor a click follows the press in the
  // journal.
  Up({200, 200});
  EXPECT_EQ(Take(), (Entries{"a.press"}));
}

TEST_F(UiTest, AMessageReachesNothingThatHasNotStarted) {
  // Woken after the frame's Start pass (a screen built at the end of a frame, a panel shown by an
  // earlier press): its Start, and the Start of the behaviour its click calls, run first.
  struct Started : Behaviour {
    Started(Journal* j, std::string id) : journal(j), name(std::move(id)) {}
    void Start() override { journal->entries.push_back(name + ".start"); }
    Journal* journal;
    std::string name;
  };
  Step();
  GameObject* a = Target("a", 200, 200, 100, 100);
  a->AddComponent<Started>(&journal, "a");
  GameObject::Create("other")->AddComponent<Started>(&journal, "other");
  UiInput::Click(a);
  EXPECT_EQ(Take(), (Entries{"a.start", "other.start", "a.press", "a.release", "a.click"}));
  Step();
  EXPECT_TRUE(Take().empty());  // and each Start runs once
}

}  // namespace
}  // namespace mt::testing
