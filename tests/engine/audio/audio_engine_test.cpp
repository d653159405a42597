// The output side: offline output, recording the mix, and the SDL backend with SDL's dummy driver
// (a real SDL device on a callback thread, without sound hardware) and without any driver.
#include "engine/audio/audio_engine.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/audio/output_recorder.h"
#include "engine/core/log.h"
#include "tests/engine/audio/audio_test_util.h"

namespace fs = std::filesystem;

namespace mt::test {
namespace {

fs::path TempWav(const std::string& name) {
  return fs::temp_directory_path() / ("mt_audio_" + std::to_string(::getpid()) + "_" + name + ".wav");
}

std::vector<float> ReadWav(const fs::path& path, SF_INFO* info) {
  *info = SF_INFO{};
  SNDFILE* f = sf_open(path.string().c_str(), SFM_READ, info);
  if (!f) return {};
  std::vector<float> d(static_cast<size_t>(info->frames) * info->channels);
  sf_readf_float(f, d.data(), info->frames);
  sf_close(f);
  return d;
}

// Waits for a condition that the audio device's own thread brings about; frames keep the game
// side of the mixer moving meanwhile. Gives up after a generous time.
template <class F>
bool WaitFor(Engine& engine, F done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    engine.Step(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(AudioEngineTest, HeadlessRecordingWritesExactlyTheRenderedMix) {
  const fs::path path = TempWav("headless");
  HeadlessAudio a;
  AudioSource* src = a.MakeSource();
  src->clip = SineClip(440, 48000, kRate, 0.5f);
  src->Play();
  a.Step(2);
  ASSERT_TRUE(AudioEngine::RecordOutput(path.string()));
  EXPECT_TRUE(AudioEngine::IsRecordingOutput());
  const int64_t from = AudioEngine::SamplesRendered();
  a.Step(10);
  AudioEngine::StopRecordOutput();
  EXPECT_FALSE(AudioEngine::IsRecordingOutput());

  SF_INFO info;
  std::vector<float> wav = ReadWav(path, &info);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, kRate);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_EQ(info.frames, AudioEngine::SamplesRendered() - from);
  for (int64_t i = 0; i < info.frames; ++i) ASSERT_NEAR(wav[2 * i], a.Out(from + i), 1.0 / 32000) << i;
  EXPECT_GT(std::fabs(a.Out(from + 100)), 0.0f);
  fs::remove(path);
}

TEST(AudioEngineTest, RecordingToAnUnwritablePathIsWarnedAbout) {
  HeadlessAudio a;
  LogCapture cap;
  EXPECT_FALSE(AudioEngine::RecordOutput("/nonexistent/dir/out.wav"));
  ASSERT_EQ(cap.Texts(LogLevel::Warning).size(), 1u);
  EXPECT_EQ(cap.Texts(LogLevel::Warning)[0].rfind("Couldn't record the output to '/nonexistent/dir/out.wav': ", 0), 0u);
  EXPECT_FALSE(AudioEngine::IsRecordingOutput());
}

// Caps the size of files this process writes, so that writes past it fail with EFBIG.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = nullptr;
};

TEST(AudioEngineTest, ARecordingThatCannotBeWrittenIsWarnedAboutOnce) {
  const fs::path path = TempWav("full");
  std::vector<float> block(2 * 1024, 0.25f);
  LogCapture cap;
  {
    OutputRecorder recorder(kRate, 1.0);
    ASSERT_TRUE(recorder.Open(path.string()));
    ScopedFileSizeLimit limit(8192);  // the header and about two blocks of 16-bit stereo
    for (int i = 0; i < 10; ++i) recorder.Write(block.data(), 1024);
    recorder.Close();
  }
  const std::vector<std::string> warnings = cap.Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Output recording to '" + path.string() + "' failed: ", 0), 0u) << warnings[0];
  fs::remove(path);
}

TEST(AudioEngineTest, OfflineOutputCanBeClearedAndIsKeptUpToItsLimit) {
  HeadlessAudio a;
  a.Step(3);
  EXPECT_EQ(AudioEngine::OfflineOutput().size(), 2u * 2400);
  AudioEngine::ClearOfflineOutput();
  EXPECT_TRUE(AudioEngine::OfflineOutput().empty());
  EXPECT_EQ(AudioEngine::OfflineOutputStart(), 2400);
  AudioEngine::SetOfflineOutputLimit(0.025);  // 1200 frames
  a.Step(3);
  EXPECT_EQ(AudioEngine::OfflineOutput().size(), 2u * 1200);
  EXPECT_EQ(AudioEngine::SamplesRendered(), 4800);
  AudioEngine::SetOfflineOutputLimit(120);
}

TEST(AudioEngineTest, RenderOfflineRendersOutsideTheFrameLoopAndFramesCarryOn) {
  HeadlessAudio a;
  a.Step();
  AudioEngine::RenderOffline(100);
  EXPECT_EQ(AudioEngine::SamplesRendered(), 900);
  a.Step();
  EXPECT_EQ(AudioEngine::SamplesRendered(), 1700);
}

TEST(AudioEngineTest, AShutDownEngineLeavesSourcesHarmless) {
  Engine engine;
  AudioEngine::Init(AudioBackend::Headless, kRate);
  AudioSource* src = GameObject::Create("v")->AddComponent<AudioSource>();
  src->clip = ConstantClip(0.5f, 48000);
  src->Play();
  engine.Step(1.0 / 60);
  AudioEngine::Shutdown();
  EXPECT_FALSE(AudioEngine::IsRunning());
  EXPECT_EQ(AudioEngine::GetMixer(), nullptr);
  src->Stop();
  engine.Step(1.0 / 60);
  AudioEngine::Init(AudioBackend::Headless, kRate);
  src->Play();  // a fresh slot in the new mixer
  engine.Step(1.0 / 60);
  const size_t heard = 2 * static_cast<size_t>(AudioEngine::GetMixer()->LatencyFrames());
  EXPECT_FLOAT_EQ(AudioEngine::OfflineOutput()[heard], 0.5f * Mixer::kHeadroom);
  AudioEngine::Shutdown();
}

TEST(AudioEngineTest, SdlBackendOpensADeviceAndLogsWhatItGot) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  Engine engine;
  LogCapture cap;
  ASSERT_TRUE(AudioEngine::Init(AudioBackend::Sdl, 48000, 256));
  EXPECT_TRUE(AudioEngine::HasDevice());
  const std::string expected = "Audio device: " + std::to_string(AudioEngine::SampleRate()) + " Hz, " +
                               std::to_string(AudioEngine::BufferFrames()) + " frames";
  EXPECT_EQ(cap.Count(LogLevel::Info, expected), 1u);

  const fs::path path = TempWav("sdl");
  ASSERT_TRUE(AudioEngine::RecordOutput(path.string()));
  AudioSource* src = GameObject::Create("v")->AddComponent<AudioSource>();
  src->clip = ConstantClip(0.5f, 2400, AudioEngine::SampleRate());
  src->Play();
  EXPECT_TRUE(src->IsPlaying());
  EXPECT_TRUE(WaitFor(engine, [&] { return !src->IsPlaying(); }));  // the device thread played it
  // Its last frames leave the master bus a little later.
  Mixer* mixer = AudioEngine::GetMixer();
  const int64_t ended = mixer->RenderedFrames();
  EXPECT_TRUE(WaitFor(engine, [&] { return mixer->RenderedFrames() > ended + mixer->LatencyFrames(); }));
  AudioEngine::StopRecordOutput();
  AudioEngine::Shutdown();

  SF_INFO info;
  std::vector<float> wav = ReadWav(path, &info);
  EXPECT_EQ(info.channels, 2);
  int64_t loud = 0;
  for (size_t i = 0; i < wav.size(); i += 2) loud += std::fabs(wav[i] - 0.5f * Mixer::kHeadroom) < 1e-3;
  EXPECT_EQ(loud, 2400);  // every frame of the clip reached the file, none twice
  fs::remove(path);
}

// SDL's dummy driver pulls a block per whole millisecond of its length (2 ms for 128 frames at
// 48 kHz: about 61,500 frames a second); the output that takes its place keeps the stream's pace.
TEST(AudioEngineTest, OnSdlsDummyDriverTheOutputKeepsTheStreamsPace) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  Engine engine;
  LogCapture cap;
  ASSERT_TRUE(AudioEngine::Init(AudioBackend::Sdl, 48000, 128));
  EXPECT_EQ(
      cap.Count(LogLevel::Info, "SDL's dummy audio driver plays nothing; the silent output keeps the stream's pace"),
      1u);
  Mixer* mixer = AudioEngine::GetMixer();
  ASSERT_TRUE(WaitFor(engine, [&] { return mixer->RenderedFrames() > 0; }));
  const auto begin = std::chrono::steady_clock::now();
  const int64_t first = mixer->RenderedFrames();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const double pace = static_cast<double>(mixer->RenderedFrames() - first) / seconds;
  // A loaded machine may hold the thread back (a long stall is not made up); it never runs ahead.
  EXPECT_LT(pace, 48000 * 1.05);
  EXPECT_GT(pace, 48000 * 0.5);
  AudioEngine::Shutdown();
}

// A new block size or device is the same mix going on: the voices, the frame count and the output
// recording carry over, and every frame of a clip playing across the change is heard once.
TEST(AudioEngineTest, ReopeningTheOutputKeepsTheMixGoing) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  Engine engine;
  ASSERT_TRUE(AudioEngine::Init(AudioBackend::Sdl, 48000, 128));
  const fs::path path = TempWav("reopen");
  ASSERT_TRUE(AudioEngine::RecordOutput(path.string()));
  Mixer* mixer = AudioEngine::GetMixer();
  AudioSource* src = GameObject::Create("v")->AddComponent<AudioSource>();
  src->clip = ConstantClip(0.5f, 9600, AudioEngine::SampleRate());
  src->Play();
  ASSERT_TRUE(WaitFor(engine, [&] { return mixer->RenderedFrames() > 2400; }));
  ASSERT_TRUE(src->IsPlaying());
  AudioEngine::Reopen("", 512);
  EXPECT_EQ(AudioEngine::GetMixer(), mixer);
  EXPECT_EQ(AudioEngine::BufferFrames(), 512);
  EXPECT_EQ(AudioEngine::SampleRate(), 48000);
  EXPECT_TRUE(WaitFor(engine, [&] { return !src->IsPlaying(); }));
  const int64_t ended = mixer->RenderedFrames();
  EXPECT_TRUE(WaitFor(engine, [&] { return mixer->RenderedFrames() > ended + 1024; }));
  // One block of 512 and the limiter's look-ahead, at the pace the clock measures (about 48 kHz).
  EXPECT_NEAR(AudioEngine::OutputLatency(), (512.0 + mixer->LatencyFrames()) / 48000, 0.002);
  AudioEngine::StopRecordOutput();
  AudioEngine::Shutdown();

  SF_INFO info;
  std::vector<float> wav = ReadWav(path, &info);
  int64_t loud = 0;
  for (size_t i = 0; i < wav.size(); i += 2) loud += std::fabs(wav[i] - 0.5f * Mixer::kHeadroom) < 1e-3;
  EXPECT_EQ(loud, 9600);
  fs::remove(path);
}

TEST(AudioEngineTest, AnOutputThatIsNotListedIsNotOpenedAndIsNamedAsMissing) {
  Engine engine;
  LogCapture cap;
  ASSERT_TRUE(AudioEngine::Init(AudioBackend::Headless, 48000, 128, "Headless headphones"));
  EXPECT_EQ(AudioEngine::DeviceName(), "Headless headphones");
  EXPECT_EQ(AudioEngine::MissingDevice(), "");
  EXPECT_DOUBLE_EQ(AudioEngine::OutputLatency(), (128.0 + AudioEngine::GetMixer()->LatencyFrames()) / 48000);
  Log::SetConsoleEnabled(false);
  AudioEngine::Reopen("USB speakers", 64);
  Log::SetConsoleEnabled(true);
  EXPECT_EQ(AudioEngine::DeviceName(), "");
  EXPECT_EQ(AudioEngine::MissingDevice(), "USB speakers");
  EXPECT_EQ(AudioEngine::BufferFrames(), 64);
  EXPECT_EQ(cap.Count(LogLevel::Warning, "The audio output 'USB speakers' is not there; playing on the default output"),
            1u);
  AudioEngine::Reopen("Headless output", 256);
  EXPECT_EQ(AudioEngine::DeviceName(), "Headless output");
  EXPECT_EQ(AudioEngine::MissingDevice(), "");
  AudioEngine::Shutdown();
}

TEST(AudioEngineTest, WithoutAnyDeviceTheSdlBackendWarnsAndRunsSilently) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  Engine engine;
  LogCapture cap;
  ASSERT_TRUE(AudioEngine::Init(AudioBackend::Sdl, 48000, 256));
  EXPECT_FALSE(AudioEngine::HasDevice());
  const std::vector<std::string> warnings = cap.Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Audio device couldn't be opened (", 0), 0u) << warnings[0];
  EXPECT_NE(warnings[0].find("); playing silently"), std::string::npos);

  AudioSource* src = GameObject::Create("v")->AddComponent<AudioSource>();
  src->clip = ConstantClip(0.5f, 2400);
  src->Play();
  EXPECT_TRUE(WaitFor(engine, [&] { return !src->IsPlaying(); }));  // the silent device still plays
  AudioEngine::Shutdown();
}

}  // namespace
}  // namespace mt::test
