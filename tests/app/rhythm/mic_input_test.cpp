// The microphone meter: the level of the last window of the running recording, headless.
#include "app/rhythm/mic_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/microphone.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/services/services.h"
#include "tests/app/support/wav_write.h"

namespace musictoy {

namespace fs = std::filesystem;

namespace {

constexpr double kFps = 60;

class MicInputTest : public ::testing::Test {
 protected:
  // The run's services, headless output included, made before the engine and ended after it.
  mt::Services services;
  mt::Engine engine;
  fs::path script = fs::temp_directory_path() / ("mt_mic_input_" + std::to_string(::getpid()) + ".wav");

  MicInputTest() { services.StartAudio(mt::AudioBackend::Headless); }
  ~MicInputTest() override {
    mt::Microphone::RemoveScriptedSource();
    std::error_code ec;
    fs::remove(script, ec);
    MicInput::MicLoudness = 0;
  }
  // The microphone hears these samples (exact: 32-bit float at the capture's rate).
  void Hear(const std::vector<float>& samples, int rate) {
    ASSERT_TRUE(apptest::WriteWav(script, samples, rate));
    mt::Microphone::SetScriptedSource(script.string());
  }
  MicInput* MakeMeter() { return mt::GameObject::Create("Mic")->AddComponent<MicInput>(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Step(1.0 / kFps);
  }
  // The level the meter publishes once someone else's recording of `rate` Hz has run one frame
  // (rate / 60 samples); the meter reads them in the next frame's Update.
  float LevelAfterOneFrame(const std::vector<float>& heard, int rate) {
    Hear(heard, rate);
    EXPECT_TRUE(mt::Microphone::Start("", false, 10, rate));
    MicInput* meter = MakeMeter();
    Frames(2);
    const float level = MicInput::MicLoudness;
    mt::GameObject::Destroy(meter->GetGameObject());
    Frames(1);
    return level;
  }
};

TEST_F(MicInputTest, TheWindowNeedsOneSampleMoreThanItsLength) {
  struct Case {
    int rate;  // samples per frame = rate / 60
    float expected;
  };
  for (const Case c : {Case{129 * 60, 0.25f}, Case{128 * 60, 0.0f}, Case{130 * 60, 0.25f}}) {
    SCOPED_TRACE(c.rate);
    std::vector<float> s(1000, 0.1f);
    s[5] = -0.5f;  // inside the first window
    EXPECT_FLOAT_EQ(LevelAfterOneFrame(s, c.rate), c.expected);
  }
}

TEST_F(MicInputTest, TheLevelIsThePeakOfTheSquaredSamplesOfTheWindow) {
  struct Case {
    const char* name;
    float loud;  // the one sample standing out of a quiet window
    float quiet;
    float expected;
  };
  const Case cases[] = {
      {"positive peak", 0.5f, 0.1f, 0.25f},
      {"negative peak", -0.5f, 0.1f, 0.25f},
      {"silence", 0.0f, 0.0f, 0.0f},
      {"full scale", -1.0f, 0.2f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> s(1000, c.quiet);
    s[127] = c.loud;  // the window's last sample (start 0, 128 samples)
    s[128] = 0.9f;    // just after the window: not read
    const int rate = 129 * 60;
    EXPECT_FLOAT_EQ(LevelAfterOneFrame(s, rate), c.expected);
  }
}

TEST_F(MicInputTest, WithNothingRecordingTheMeterCapturesItselfAndEndsThatOnDisable) {
  Hear(std::vector<float>(44100 * 3, -0.3f), 44100);
  ASSERT_FALSE(mt::Microphone::IsRecording(""));
  MicInput* meter = MakeMeter();
  EXPECT_EQ(meter->device(), mt::Microphone::kScriptedDeviceName);
  EXPECT_TRUE(meter->isInitialized());
  EXPECT_TRUE(mt::Microphone::IsRecording(""));
  Frames(3);
  EXPECT_NEAR(MicInput::MicLoudness, 0.09f, 1e-6f);
  // A looping capture keeps the level going past its own length.
  Frames(90);
  EXPECT_TRUE(mt::Microphone::IsRecording(""));
  EXPECT_NEAR(MicInput::MicLoudness, 0.09f, 1e-6f);

  meter->GetGameObject()->SetActive(false);
  EXPECT_FALSE(mt::Microphone::IsRecording(""));
  Frames(1);
  EXPECT_EQ(MicInput::MicLoudness, 0.0f);  // a meter that is off hears nothing

  meter->GetGameObject()->SetActive(true);  // enabling again starts capturing again
  EXPECT_TRUE(mt::Microphone::IsRecording(""));
  mt::GameObject::Destroy(meter->GetGameObject());
  Frames(1);
  EXPECT_FALSE(mt::Microphone::IsRecording(""));
}

TEST_F(MicInputTest, ASteadySoundKeepsItsLevelInEveryFrameAcrossTheCapturesWraps) {
  // The meter's own capture loops over a second: frames 60, 120, 180 end exactly on a wrap.
  Hear(std::vector<float>(44100 * 4, 0.5f), 44100);
  MakeMeter();
  Frames(2);
  for (int f = 2; f < 200; ++f) {
    Frames(1);
    ASSERT_FLOAT_EQ(MicInput::MicLoudness, 0.25f) << "frame " << f + 1;
  }
}

TEST_F(MicInputTest, DisablingEndsARecordingSomeoneElseRunsOnItsDevice) {
  Hear(std::vector<float>(44100, 0.2f), 44100);
  mt::AudioClipPtr recording = mt::Microphone::Start("", false, 90, 44100);
  ASSERT_TRUE(recording);
  MicInput* meter = MakeMeter();
  EXPECT_EQ(mt::Microphone::GetClip(""), recording);  // the meter reads it, it starts nothing
  Frames(3);
  EXPECT_NEAR(MicInput::MicLoudness, 0.04f, 1e-6f);
  meter->SetEnabled(false);
  EXPECT_FALSE(mt::Microphone::IsRecording(""));
}

TEST_F(MicInputTest, WithoutAMicrophoneTheLevelStaysZero) {
  mt::LogCapture log;
  MicInput::MicLoudness = 0.5f;  // whatever an earlier screen left
  MicInput* meter = MakeMeter();
  EXPECT_TRUE(meter->device().empty());
  EXPECT_FALSE(meter->isInitialized());
  Frames(2);
  EXPECT_EQ(MicInput::MicLoudness, 0.0f);
}

}  // namespace

}  // namespace musictoy
