/*
 * Feeds raw touches and keys into Input and checks what a game sees frame by frame. Fed events
 * wait until Input::NewFrame takes them in during engine.Step, and a press and release fed
 * together are spread over two frames so that neither is lost. The last test adds a TouchPad,
 * which turns the drag deltas into mouse axes.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/touch_pad.h"

namespace mt {
namespace {

constexpr double kFrame = 1.0 / 60.0;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes engine.Step run Input::NewFrame in its Input phase, so each step in these tests is one
    // input frame.
    engine.AddFrameHook(FramePhase::Input, [] { Input::NewFrame(); });
  }
  // Runs one frame and returns finger `id`'s touch in it (phase Canceled with id -99 if absent).
  Touch Frame(int id = 0) {
    engine.Step(kFrame);
    for (const Touch& t : Input::Touches())
      if (t.fingerId == id) return t;
    Touch none;
    // No test feeds finger -99, so an absent touch can't be mistaken for finger 0.
    none.fingerId = -99;
    return none;
  }
  Engine engine;
};

TEST_F(InputTest, AFingerGoesThroughBeganMovedStationaryEnded) {
  Input::FeedTouch(0, TouchPhase::Began, {100, 100});
  Touch t = Frame();
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_EQ(t.position, (Vec2{100, 100}));
  EXPECT_EQ(t.deltaPosition, (Vec2{0, 0}));

  Input::FeedTouch(0, TouchPhase::Moved, {130, 90});
  t = Frame();
  EXPECT_EQ(t.phase, TouchPhase::Moved);
  // Measured from the position of the frame before: 130 - 100 = 30 and 90 - 100 = -10.
  EXPECT_EQ(t.deltaPosition, (Vec2{30, -10}));

  // Nothing is fed for this frame; a finger still held is reported as Stationary.
  t = Frame();
  EXPECT_EQ(t.phase, TouchPhase::Stationary);
  EXPECT_EQ(t.deltaPosition, (Vec2{0, 0}));

  Input::FeedTouch(0, TouchPhase::Ended, {130, 90});
  t = Frame();
  EXPECT_EQ(t.phase, TouchPhase::Ended);
  // An ended touch still counts in the frame that reports its end and is gone one frame later.
  EXPECT_EQ(Input::TouchCount(), 1);

  Frame();
  EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, APressAndReleaseFedTogetherAreSeenOnTwoFrames) {
  Input::FeedTouch(0, TouchPhase::Began, {10, 10});
  Input::FeedTouch(0, TouchPhase::Ended, {10, 10});
  EXPECT_EQ(Frame().phase, TouchPhase::Began);
  EXPECT_EQ(Frame().phase, TouchPhase::Ended);
  EXPECT_EQ(Frame().fingerId, -99);
}

TEST_F(InputTest, AReleaseAndNewPressFedTogetherAreSeenOnTwoFrames) {
  Input::FeedTouch(0, TouchPhase::Began, {10, 10});
  Frame();
  Input::FeedTouch(0, TouchPhase::Ended, {10, 10});
  // The press reuses finger id 0, so it has to wait a frame: one touch can't show both the end and
  // the new beginning.
  Input::FeedTouch(0, TouchPhase::Began, {50, 50});
  EXPECT_EQ(Frame().phase, TouchPhase::Ended);
  Touch again = Frame();
  EXPECT_EQ(again.phase, TouchPhase::Began);
  EXPECT_EQ(again.position, (Vec2{50, 50}));
}

TEST_F(InputTest, TwoFingersAreTrackedSeparatelyInArrivalOrder) {
  Input::FeedTouch(3, TouchPhase::Began, {1, 1});
  Input::FeedTouch(1, TouchPhase::Began, {2, 2});
  engine.Step(kFrame);
  ASSERT_EQ(Input::TouchCount(), 2);
  // Indexes follow arrival and not the finger id, so finger 3 comes before finger 1.
  EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
  EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
  Input::FeedTouch(1, TouchPhase::Moved, {5, 2});
  engine.Step(kFrame);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
}

TEST_F(InputTest, GetTouchOutOfRangeLogsAnError) {
  LogCapture cap;
  Touch t = Input::GetTouch(0);
  // The returned touch has id 0 like a real first finger, so the id doesn't show the failure; the
  // log line does.
  EXPECT_EQ(t.fingerId, 0);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Input.GetTouch: index 0 is out of range (0 touches)"));
}

TEST_F(InputTest, KeyDownHeldAndUpEachLastTheirFrame) {
  Input::FeedKey("space", true);
  Input::FeedKey("space", false);  // a quick tap still shows as down for a frame
  engine.Step(kFrame);
  EXPECT_TRUE(Input::GetKeyDown("space"));
  EXPECT_TRUE(Input::GetKey("space"));
  EXPECT_FALSE(Input::GetKeyUp("space"));
  engine.Step(kFrame);
  EXPECT_FALSE(Input::GetKeyDown("space"));
  // In the frame of the release the key no longer counts as held.
  EXPECT_FALSE(Input::GetKey("space"));
  EXPECT_TRUE(Input::GetKeyUp("space"));
  engine.Step(kFrame);
  EXPECT_FALSE(Input::GetKeyUp("space"));
}

TEST_F(InputTest, TouchPadTurnsDragsIntoMouseAxesOnlyWhileEnabled) {
  auto* pad = GameObject::Create("pad")->AddComponent<TouchPad>();
  Input::FeedTouch(0, TouchPhase::Began, {100, 100});
  engine.Step(kFrame);
  Input::FeedTouch(0, TouchPhase::Moved, {120, 95});
  engine.Step(kFrame);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 2.0f);  // 20 px × 0.1
  // 95 - 100 = -5 px, times 0.1; the sign of the drag is kept.
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -0.5f);
  engine.Step(kFrame);  // the finger rests: no drag
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);

  pad->SetEnabled(false);
  // The finger is still down and moves another 20 px, which would read 2.0 with the pad enabled.
  Input::FeedTouch(0, TouchPhase::Moved, {140, 95});
  engine.Step(kFrame);
  EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
  EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);
}

}  // namespace
}  // namespace mt
