// Presses, releases and keys that arrive between frames: delivered at once through the same
// handlers, not again by the next frame, each with its own time.
#include <cmath>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/mixer.h"
#include "engine/core/time.h"
#include "ui_fixture.h"

namespace mt::testing {
namespace {

double g_wall = 0;
double FakeWall() { return g_wall; }

// Plays a one-shot of constant 0.5 when pressed and notes the event time it was pressed at.
class PadSound : public Behaviour {
 public:
  const char* ClassName() const override { return "PadSound"; }
  void OnPress(bool down) override {
    if (!down) return;
    pressedAt.push_back(Input::CurrentEventTime());
    GetGameObject()->GetComponent<AudioSource>()->PlayOneShot(clip);
  }
  AudioClipPtr clip = AudioClip::FromSamples("half", std::vector<float>(4800, 0.5f), 1, 48000);
  std::vector<double> pressedAt;
};

class ArrivalTest : public UiTest {
 protected:
  void SetUp() override {
    AudioEngine::Init(AudioBackend::Headless, 48000, 128);
    UiTest::SetUp();
    g_wall = 50.0;
    Time::SetWallClock(&FakeWall);
  }
  void TearDown() override {
    Time::SetWallClock(nullptr);
    UiTest::TearDown();
    AudioEngine::Shutdown();
  }
  PadSound* Pad() {
    GameObject* pad = Target("pad", 400, 400, 200, 200);
    pad->AddComponent<AudioSource>();
    return pad->AddComponent<PadSound>();
  }
  // The peak of the last `frames` frames rendered.
  static float LastPeak(int frames) {
    const std::vector<float>& out = AudioEngine::OfflineOutput();
    float peak = 0;
    for (size_t i = out.size() - 2 * static_cast<size_t>(frames); i < out.size(); ++i) peak = std::max(peak, out[i]);
    return peak;
  }
};

TEST_F(ArrivalTest, APressBetweenFramesReachesTheMixerBeforeTheNextFrameAndIsNotDeliveredTwice) {
  PadSound* sound = Pad();
  Step();
  const int busy = AudioEngine::GetMixer()->BusyVoices();

  g_wall += 0.004;  // 4 ms after the frame began
  Input::FeedTouch(0, TouchPhase::Began, {400, 400});
  engine.DispatchArrivals();
  EXPECT_EQ(Take(), (Entries{"pad.press"}));
  EXPECT_EQ(AudioEngine::GetMixer()->BusyVoices(), busy + 1);  // the play is queued already
  AudioEngine::RenderOffline(128);
  EXPECT_FLOAT_EQ(LastPeak(128), 0.5f * Mixer::kHeadroom);  // and heard in the very next block
  ASSERT_EQ(sound->pressedAt.size(), 1u);
  EXPECT_NEAR(sound->pressedAt[0], Time::RealtimeSinceStartup() + 0.004, 1e-9);

  Step();  // the frame shows the press, marked as delivered, and sends nothing more
  ASSERT_EQ(Input::TouchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_TRUE(Input::GetTouch(0).deliveredOnArrival);
  EXPECT_TRUE(Take().empty());

  Input::FeedTouch(0, TouchPhase::Ended, {400, 400});
  engine.DispatchArrivals();
  EXPECT_EQ(Take(), (Entries{"pad.release", "pad.click"}));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(sound->pressedAt.size(), 1u);
}

TEST_F(ArrivalTest, ATapFasterThanAFrameIsPressedAndReleasedOnArrivalAndTheFramesStillSeeBoth) {
  Pad();
  Step();
  Input::FeedTouch(0, TouchPhase::Began, {400, 400});
  engine.DispatchArrivals();
  Input::FeedTouch(0, TouchPhase::Ended, {400, 400});
  engine.DispatchArrivals();
  EXPECT_EQ(Take(), (Entries{"pad.press", "pad.release", "pad.click"}));
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(Take().empty());
  // A second press on arrival, after the frames caught up, is one press again.
  Step();
  Input::FeedTouch(0, TouchPhase::Began, {400, 400});
  engine.DispatchArrivals();
  EXPECT_EQ(Take(), (Entries{"pad.press"}));
}

TEST_F(ArrivalTest, EventsFedInsideAFrameAreDeliveredByItWithTheirTime) {
  PadSound* sound = Pad();
  Step();
  Input::FeedTouch(0, TouchPhase::Began, {400, 400}, 1.25);
  Step();
  EXPECT_EQ(Take(), (Entries{"pad.press"}));
  ASSERT_EQ(sound->pressedAt.size(), 1u);
  EXPECT_DOUBLE_EQ(sound->pressedAt[0], 1.25);
  EXPECT_DOUBLE_EQ(Input::CurrentEventTime(), Time::RealtimeSinceStartup());  // no event now
}

TEST_F(ArrivalTest, KeyListenersHearEachChangeOnceOnArrivalOrElseInTheFrame) {
  std::vector<std::string> heard;
  const int id = Input::AddKeyListener([&](std::string_view key, bool down) {
    heard.push_back(std::string(key) + (down ? " down @" : " up @") + std::to_string(Input::CurrentEventTime()));
  });
  Step();
  const double frame = Time::RealtimeSinceStartup();
  g_wall += 0.002;
  Input::FeedKey("q", true);
  engine.DispatchArrivals();
  EXPECT_EQ(heard, (std::vector<std::string>{"q down @" + std::to_string(frame + 0.002)}));
  Step();
  EXPECT_TRUE(Input::GetKeyDown("q"));
  EXPECT_NEAR(Input::GetKeyTime("q"), frame + 0.002, 1e-9);
  EXPECT_EQ(heard.size(), 1u);

  Input::FeedKey("q", false, 7.5);  // no arrival dispatch: the frame announces it
  Input::FeedKey("q", false, 7.6);  // a release of a key already up is no change
  Step();
  EXPECT_TRUE(Input::GetKeyUp("q"));
  EXPECT_EQ(heard.back(), "q up @" + std::to_string(7.5));
  EXPECT_EQ(heard.size(), 2u);
  Input::RemoveKeyListener(id);
}

}  // namespace
}  // namespace mt::testing
