// A steady frame of a screen of buttons, a grid of pads and a slider allocates nothing in the hit
// test, the buttons' looks or the callbacks it runs: this executable counts allocations while
// those run.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/callback_list.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/grid.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/sprite.h"
#include "engine/ui/ui_input.h"
#include "tests/engine/support/alloc_count.h"

namespace mt::testing {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Long names and callables too big for std::function's own storage: copying such a callback
// allocates, so a run that copies its entries shows up in the count.
struct Tally {
  long calls = 0;
  double padding[4] = {};
};

Callback Counting(Tally* t, const std::string& name) {
  const double pad[4] = {1, 2, 3, 4};
  return Callback::Named(t, "a callback with a long name: " + name, [t, pad] { t->calls += pad[0] > 0; });
}

Button* AddButton(GameObject* parent, const std::string& name, Vec3 position, Tally* clicks) {
  GameObject* o = GameObject::Create(name, parent);
  o->transform.localPosition = position;
  AddSprite(o, "button", 120, 60, Color::White(), 1);
  auto* b = o->AddComponent<Button>();
  b->hoverColor = Color{1.1f, 1.1f, 1.1f, 1};
  b->pressedColor = Color{0.8f, 0.8f, 0.8f, 1};
  b->onClick += Counting(clicks, name);
  GameObject* text = GameObject::Create("Text", o);
  auto* l = text->AddComponent<Label>();
  l->text = "a caption long enough to live on the heap";
  l->depth = 2;
  l->SetDimensions(100, 40);
  return b;
}

class FrameAllocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UiInput::Install(engine);
    GameObject* screen = GameObject::Create("Screen");
    for (int i = 0; i < 6; ++i)
      buttons.push_back(AddButton(screen, "Button" + std::to_string(i), {100.0f + 150 * i, 650, 0}, &clicks));
    GameObject* grid = GameObject::Create("Pads", screen);
    grid->transform.localPosition = {200, 500, 0};
    auto* g = grid->AddComponent<Grid>();
    g->cellWidth = 130;
    g->cellHeight = 80;
    g->maxPerLine = 4;
    for (int i = 0; i < 12; ++i) buttons.push_back(AddButton(grid, "Pad" + std::to_string(i), {}, &clicks));

    GameObject* track = GameObject::Create("Volume", screen);
    track->transform.localPosition = {640, 100, 0};
    AddSprite(track, "slider_track", 400, 30, Color::White(), 1);
    slider = track->AddComponent<Slider>();
    GameObject* fill = GameObject::Create("Fill", track);
    slider->foreground = AddSprite(fill, "white", 400, 30, Color::White(), 2);
    for (int i = 0; i < 4; ++i) slider->onChange += Counting(&changes, "volume " + std::to_string(i));

    engine.Step(kFrame);  // everyone starts; the grid lays out
  }

  Engine engine;
  std::vector<Button*> buttons;
  Slider* slider = nullptr;
  Tally clicks, changes;
};

TEST_F(FrameAllocationTest, TheCounterSeesTheListsThatAWalkMakes) {
  GameObject* o = buttons[0]->GetGameObject();
  const Counted c = Count([&] { EXPECT_EQ(o->GetComponents<Widget>().size(), 1u); });
  EXPECT_EQ(c.allocations, 1);
  EXPECT_EQ(c.frees, 1);
  // And a callback copied as a whole list would be.
  const Counted copy = Count([&] {
    CallbackList snapshot = slider->onChange;
    snapshot += Callback();
  });
  EXPECT_GT(copy.allocations, 4);
}

TEST_F(FrameAllocationTest, HeldPadsHoverAndADraggedSliderAllocateNothingFrameAfterFrame) {
  // The mouse over a button; a finger held on a pad of the grid; another dragging the slider.
  Input::FeedMousePosition({250, 650});
  const Vec2 pad = buttons[6 + 5]->GetComponent<Widget>()->ScreenRect().Center();
  Input::FeedTouch(1, TouchPhase::Began, pad);
  Input::FeedTouch(2, TouchPhase::Began, {500, 100});
  engine.Step(kFrame);
  ASSERT_EQ(UiInput::PressedBy(1), buttons[6 + 5]->GetGameObject());
  ASSERT_EQ(UiInput::PressedBy(2), slider->GetGameObject());
  ASSERT_EQ(UiInput::Hovered(), buttons[1]->GetGameObject());
  ASSERT_TRUE(buttons[6 + 5]->IsPressed());

  Counted dispatch, looks, runs;
  const long changesBefore = changes.calls;
  for (int frame = 0; frame < 30; ++frame) {
    Input::FeedTouch(2, TouchPhase::Moved, {500.0f + 4 * (frame + 1), 100});
    Input::NewFrame();
    const Counted d = Count([] { UiInput::Dispatch(); });  // the hover hit test and the drag
    const Counted l = Count([&] {
      for (Button* b : buttons) b->UpdateLook();
    });
    const Counted r = Count([&] {
      buttons[0]->onClick.Run();
      slider->onChange.Run();
    });
    dispatch.allocations += d.allocations + d.frees;
    looks.allocations += l.allocations + l.frees;
    runs.allocations += r.allocations + r.frees;
  }
  // Each frame's drag moved the value and ran its four callbacks, and the runs ran theirs.
  EXPECT_EQ(changes.calls - changesBefore, 30 * 4 + 30 * 4);
  EXPECT_EQ(clicks.calls, 30);
  EXPECT_EQ(UiInput::Hovered(), buttons[1]->GetGameObject());
  EXPECT_EQ(dispatch.allocations, 0) << "hit test and touch delivery (allocations and frees)";
  EXPECT_EQ(looks.allocations, 0) << "button looks (allocations and frees)";
  EXPECT_EQ(runs.allocations, 0) << "callback runs (allocations and frees)";
}

TEST_F(FrameAllocationTest, AWholeSteadyFrameOfTheWidgetsAllocatesNothing) {
  Input::FeedMousePosition({250, 650});
  Input::FeedTouch(1, TouchPhase::Began, buttons[6]->GetComponent<Widget>()->ScreenRect().Center());
  engine.Step(kFrame);
  engine.Step(kFrame);
  ASSERT_TRUE(buttons[6]->IsPressed());
  long total = 0;
  for (int frame = 0; frame < 30; ++frame) {
    const Counted c = Count([&] { engine.Step(kFrame); });
    total += c.allocations + c.frees;
  }
  EXPECT_EQ(total, 0);
}

}  // namespace
}  // namespace mt::testing
