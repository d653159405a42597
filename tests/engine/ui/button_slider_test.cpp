/*
 * Drives buttons and a slider with fed touches and checks their callbacks, pictures and tints. The
 * button tests read two records: `clicks`, raised by onClick, and the journal, where a MessageLog
 * on the same object notes the messages delivered to it. The slider tests count value changes and
 * finished drags apart, since one drag may change the value many times but finishes once.
 */
#include "engine/ui/button.h"
#include "engine/ui/slider.h"
#include "engine/ui/sprite.h"
#include "ui_fixture.h"

namespace mt::testing {
namespace {

class ButtonTest : public UiTest {
 protected:
  GameObject* MakeButton(const std::string& name, float x, float y, int depth = 0) {
    GameObject* o = GameObject::Create(name);
    o->transform.SetPosition({x, y, 0});
    auto* s = o->AddComponent<Sprite>();
    s->SetDimensions(200, 80);
    s->depth = depth;
    s->spriteName = "button";
    button = o->AddComponent<Button>();
    button->onClick += Callback::Named(this, "count", [this] { ++clicks; });
    o->AddComponent<MessageLog>(&journal, name);
    return o;
  }
  Button* button = nullptr;
  int clicks = 0;
};

TEST_F(ButtonTest, AClickRunsOnClickOnce) {
  MakeButton("ok", 300, 300);
  Down({300, 300});
  EXPECT_EQ(clicks, 0);
  Up({300, 300});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Take(), (Entries{"ok.press", "ok.release", "ok.click"}));
}

TEST_F(ButtonTest, ADisabledButtonIgnoresPressesAndClicksAndLooksDimmed) {
  GameObject* o = MakeButton("ok", 300, 300);
  // Set before any touch; the frame that follows lets the button take on its disabled colour,
  // which is checked below.
  button->reactsToInput = false;
  Step();
  Down({300, 300});
  Up({300, 300});
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(Take().empty());
  // A scripted click is refused as well, and says so by returning false.
  EXPECT_FALSE(UiInput::Click(o));
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(o->GetComponent<Sprite>()->stateColor, button->disabledColor);

  button->reactsToInput = true;
  Step();
  EXPECT_EQ(o->GetComponent<Sprite>()->stateColor, Color::White());
  EXPECT_TRUE(UiInput::Click(o));
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, TouchesPassThroughADisabledButtonToWhatIsBelow) {
  Target("backdrop", 300, 300, 600, 600, 0);
  // The button lies on top, depth 5 over 0, so the backdrop can get the press only if the hit test
  // skips the disabled button.
  MakeButton("ok", 300, 300, 5);
  button->reactsToInput = false;
  Down({300, 300});
  EXPECT_EQ(Take(), (Entries{"backdrop.press"}));
}

TEST_F(ButtonTest, PressedPictureShowsWhileHeldAndTheNormalOneReturns) {
  GameObject* o = MakeButton("ok", 300, 300);
  button->pressedSprite = "button_down";
  auto* s = o->GetComponent<Sprite>();
  Down({300, 300});
  EXPECT_EQ(s->spriteName, "button_down");
  Up({300, 300});
  EXPECT_EQ(s->spriteName, "button");
  // The app may change the normal picture; a press and release bring that one back.
  button->normalSprite = "icon_play";
  // Both are set: the sprite for what shows now, normalSprite for what the release puts back.
  s->SetSprite("icon_play");
  Down({300, 300});
  Up({300, 300});
  EXPECT_EQ(s->spriteName, "icon_play");
}

TEST_F(ButtonTest, WithoutAPressedPictureTheButtonNeverChangesTheSprite) {
  GameObject* o = MakeButton("ok", 300, 300);
  auto* s = o->GetComponent<Sprite>();
  Down({300, 300});
  // Changed between press and release, the moment at which a button that put its normal picture
  // back would overwrite it.
  s->SetSprite("songOn");  // the app's own handler changes the picture
  Up({300, 300});
  Step();
  EXPECT_EQ(s->spriteName, "songOn");
}

TEST_F(ButtonTest, PressedTintAppliesWhileHeld) {
  GameObject* o = MakeButton("ok", 300, 300);
  button->pressedColor = Color{0.8f, 0.8f, 0.8f, 1};
  auto* s = o->GetComponent<Sprite>();
  Down({300, 300});
  EXPECT_EQ(s->stateColor, (Color{0.8f, 0.8f, 0.8f, 1}));
  EXPECT_EQ(s->color, Color::White());  // the widget's own colour is the app's
  Up({300, 300});
  EXPECT_EQ(s->stateColor, Color::White());
}

class SliderTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    GameObject* o = GameObject::Create("volume");
    o->transform.SetPosition({640, 200, 0});
    // The value is the touch's share of this track: (x − 440) / 400, clamped to 0..1.
    o->AddComponent<Sprite>()->SetDimensions(400, 40);  // track from x 440 to 840
    slider = o->AddComponent<Slider>();
    slider->value = 0.5f;
    slider->onChange += Callback::Named(this, "change", [this] { ++changes; });
    slider->onDragFinished += Callback::Named(this, "done", [this] {
      ++finished;
      // Kept from inside the callback, to show that the final value is already in place when the
      // drag is reported finished.
      valueWhenFinished = slider->value;
    });
  }
  Slider* slider = nullptr;
  int changes = 0, finished = 0;
  // Outside 0..1, so it cannot be mistaken for a value the callback stored.
  float valueWhenFinished = -1;
};

TEST_F(SliderTest, DraggingAlongTheTrackSetsTheValue) {
  Down({540, 200});  // a quarter of the way
  EXPECT_NEAR(slider->value, 0.25f, 1e-4);
  // (740 − 440) / 400 = 0.75. The finger is 10 px off the track's centre line, which does not
  // affect the value.
  Move({740, 210});
  EXPECT_NEAR(slider->value, 0.75f, 1e-4);
  Move({2000, 210});  // beyond the end: clamped
  EXPECT_FLOAT_EQ(slider->value, 1.0f);
  // One change per touch event: 0.5 to 0.25, to 0.75, to 1. The drag is still on, so nothing has
  // finished.
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(finished, 0);
  Up({2000, 210});
  EXPECT_EQ(finished, 1);
  EXPECT_FLOAT_EQ(valueWhenFinished, 1.0f);
}

TEST_F(SliderTest, DragFinishedFiresOncePerReleaseOfTheDraggingFinger) {
  for (int round = 1; round <= 3; ++round) {
    Down({600, 200});
    Move({620, 200});
    Up({620, 200});
    EXPECT_EQ(finished, round);
    // Idle frames after the release would reveal a finish reported again on later frames.
    Step(3);
    EXPECT_EQ(finished, round);
  }
}

TEST_F(SliderTest, ASecondFingerNeitherSteersNorFinishesTheDrag) {
  Input::FeedTouch(1, TouchPhase::Began, {500, 200});
  Step();
  Input::FeedTouch(2, TouchPhase::Began, {800, 200});
  Step();
  // Finger 1 at 500 gives 60 / 400 = 0.15; finger 2 at 800 would have given 0.9. The first finger
  // owns the drag until it lifts, so the second one's release finishes nothing.
  EXPECT_NEAR(slider->value, 0.15f, 1e-4);
  Move({820, 200}, 2);
  EXPECT_NEAR(slider->value, 0.15f, 1e-4);
  Up({820, 200}, 2);
  EXPECT_EQ(finished, 0);
  Up({500, 200}, 1);
  EXPECT_EQ(finished, 1);
}

TEST_F(SliderTest, SetValueClampsAndReportsOnlyChanges) {
  // The value is 0.5 from SetUp, so this is no change and onChange stays silent.
  slider->SetValue(0.5f);
  EXPECT_EQ(changes, 0);
  slider->SetValue(7);
  EXPECT_FLOAT_EQ(slider->value, 1.0f);
  EXPECT_EQ(changes, 1);
}

TEST_F(SliderTest, ForegroundFillFollowsTheValue) {
  GameObject* fg = GameObject::Create("fill", slider->GetGameObject());
  auto* s = fg->AddComponent<Sprite>();
  slider->foreground = s;
  slider->SetValue(0.3f);
  EXPECT_FLOAT_EQ(s->fillAmount, 0.3f);
  // A plain write to the field bypasses SetValue, so the fill catches up in the slider's own frame
  // work.
  slider->value = 0.8f;  // set directly: shown on the next frame
  Step();
  EXPECT_FLOAT_EQ(s->fillAmount, 0.8f);
}

}  // namespace
}  // namespace mt::testing
