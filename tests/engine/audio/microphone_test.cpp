// The headless microphone: a scripted source advanced by the engine's frames.
#include "engine/audio/microphone.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "tests/engine/audio/audio_test_util.h"
#include "tests/engine/support/child_process.h"
#include "tests/engine/support/silent_wav.h"

namespace fs = std::filesystem;

namespace mt::test {
namespace {

// Script sample i is (i % 1000 + 1) / 2000: every value small, non-zero and telling its place.
float ScriptValue(int64_t i) { return static_cast<float>(i % 1000 + 1) / 2000.0f; }

// A mono file of `format` open for writing (the test asserts it opened).
SNDFILE* OpenMono(const fs::path& path, int rate, int format) {
  // Zeroed first, because libsndfile reads the rate, channel count and format from it when opening
  // for writing. The caller owns the handle and must pass it to sf_close, which also finishes the
  // file's header.
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  return sf_open(path.string().c_str(), SFM_WRITE, &info);
}

// Every test starts with a two-second script file on disk but no script installed; each test picks
// its own source. Locals of a test body die before TearDown, so a HeadlessAudio has already shut
// the audio engine down when the scripted source is removed. That removal matters because the
// source is reached through static calls and would otherwise carry over into the next test.
class MicrophoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running in parallel from overwriting or deleting each
    // other's script.
    script_ = fs::temp_directory_path() / ("mt_mic_" + std::to_string(::getpid()) + ".wav");
    WriteScript(script_, 2 * 44100, 44100);
  }
  void TearDown() override {
    Microphone::RemoveScriptedSource();
    fs::remove(script_);
  }
  // Returns void because ASSERT_TRUE can only be used in a void function.
  static void WriteScript(const fs::path& path, int frames, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;  // exact values
    SNDFILE* f = sf_open(path.string().c_str(), SFM_WRITE, &info);
    ASSERT_TRUE(f);
    std::vector<float> d(frames);
    for (int i = 0; i < frames; ++i) d[i] = ScriptValue(i);
    sf_writef_float(f, d.data(), frames);
    sf_close(f);
  }
  // Reads `count` frames from frame `from`; the clips here are mono, so floats and frames count
  // the same. It returns a value, so it can only use EXPECT and the test runs on after a failed
  // read.
  static std::vector<float> Read(const AudioClipPtr& clip, int from, int count) {
    std::vector<float> d(count);
    EXPECT_TRUE(clip->GetData(d.data(), from, d.size()));
    return d;
  }
  fs::path script_;
};

TEST_F(MicrophoneTest, WithoutADeviceThereIsNoListAndNoClip) {
  HeadlessAudio a;
  Microphone::RemoveScriptedSource();
  EXPECT_TRUE(Microphone::Devices().empty());
  LogCapture cap;
  EXPECT_FALSE(Microphone::Start("", false, 90, 44100));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Microphone: there is no recording device"));
  EXPECT_FALSE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 0);
  // Ending with nothing recording, and stepping the engine afterwards, must both be harmless.
  Microphone::End("");
  a.Step();
}

TEST_F(MicrophoneTest, TheScriptFillsTheClipFrameByFrame) {
  HeadlessAudio a;
  Microphone::SetScriptedSource(script_.string());
  EXPECT_EQ(Microphone::Devices(), std::vector<std::string>{Microphone::kScriptedDeviceName});
  AudioClipPtr clip = Microphone::Start("", false, 90, 44100);
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Samples(), 90 * 44100);  // the full length from the start
  EXPECT_EQ(clip->Channels(), 1);
  EXPECT_EQ(clip->Frequency(), 44100);
  EXPECT_TRUE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 0);

  a.Step();
  EXPECT_EQ(Microphone::GetPosition(""), 735);  // 44100 / 60
  a.Step(9);
  EXPECT_EQ(Microphone::GetPosition(""), 7350);
  EXPECT_EQ(Microphone::GetPosition(Microphone::kScriptedDeviceName), 7350);  // the default, by name

  // Reads 50 frames beyond the position, to see that a capture writes nothing ahead of what it
  // reports.
  std::vector<float> got = Read(clip, 0, 7400);
  for (int i = 0; i < 7350; ++i) ASSERT_EQ(got[i], ScriptValue(i)) << i;
  for (int i = 7350; i < 7400; ++i) ASSERT_EQ(got[i], 0.0f) << i;  // not captured yet

  // The blow meter's window: the 128 samples before the recording position.
  const int start = Microphone::GetPosition("") - 129;
  // At position 7350 start is 7221, so the window covers frames 7221 to 7348, all captured
  // already: 222/2000 = 0.111 up to 349/2000 = 0.1745.
  std::vector<float> window = Read(clip, start, 128);
  EXPECT_EQ(window.front(), ScriptValue(start));
  EXPECT_EQ(window.back(), ScriptValue(start + 127));
}

TEST_F(MicrophoneTest, AnotherCaptureRateResamplesTheScript) {
  HeadlessAudio a;
  Microphone::SetScriptedSource(script_.string());
  AudioClipPtr clip = Microphone::Start("", false, 10, 22050);
  a.Step(2);
  // One step is 367.5 frames, so a count rounded on each step would end at 734 or 736. Only a
  // total kept across steps gives 735.
  EXPECT_EQ(Microphone::GetPosition(""), 735);  // round(2 x 22050 / 60)
  std::vector<float> got = Read(clip, 0, 735);
  // The rates differ by exactly two, so each captured frame falls on an even script sample and the
  // script's drop after every 1000 samples doesn't blur into it.
  for (int i = 0; i < 735; ++i) ASSERT_FLOAT_EQ(got[i], ScriptValue(2 * i)) << i;
}

TEST_F(MicrophoneTest, ANonLoopingCaptureStopsWhenFull) {
  HeadlessAudio a;
  Microphone::SetScriptedSource(script_.string());
  AudioClipPtr clip = Microphone::Start("", false, 1, 44100);
  // 59 steps write 43365 of the clip's 44100 frames; the 60th fills it exactly.
  a.Step(59);
  EXPECT_TRUE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 59 * 735);
  a.Step(3);
  EXPECT_FALSE(Microphone::IsRecording(""));
  // The position goes back to 0 once the capture is over, so 0 alone doesn't tell a finished
  // capture from one just started. The audio stays in the clip, as the read of its last 100 frames
  // shows.
  EXPECT_EQ(Microphone::GetPosition(""), 0);
  std::vector<float> got = Read(clip, 44000, 100);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(got[i], ScriptValue(44000 + i)) << i;
}

TEST_F(MicrophoneTest, ALoopingCaptureWrapsAndOverwritesFromTheStart) {
  HeadlessAudio a;
  Microphone::SetScriptedSource(script_.string());
  AudioClipPtr clip = Microphone::Start("", true, 1, 44100);
  a.Step(61);  // 44835 frames written
  EXPECT_TRUE(Microphone::IsRecording(""));
  EXPECT_EQ(Microphone::GetPosition(""), 735);
  std::vector<float> got = Read(clip, 0, 800);
  // The second pass goes on through the script instead of restarting it: frame 0 now holds sample
  // 44100, 101/2000, where the first pass left 1/2000. The two passes are 100 places apart in the
  // pattern, so they can't be confused.
  for (int i = 0; i < 735; ++i) ASSERT_EQ(got[i], ScriptValue(44100 + i)) << i;
  for (int i = 735; i < 800; ++i) ASSERT_EQ(got[i], ScriptValue(i)) << i;  // first pass, still there
}

TEST_F(MicrophoneTest, EndKeepsTheFullLengthAndTheClipPlaysBack) {
  HeadlessAudio a;
  Microphone::SetScriptedSource(script_.string());
  AudioClipPtr clip = Microphone::Start("", false, 2, 48000);
  float v = 1;
  LogCapture cap;
  // The refusal holds only while the capture runs; the same call succeeds at the end of the test.
  EXPECT_FALSE(clip->SetData(&v, 0, 1));
  EXPECT_TRUE(
      cap.Contains(LogLevel::Warning, "AudioClip 'Microphone': SetData refused while the microphone records into it"));
  a.Step(3);                                         // 2400 frames captured
  Microphone::End(Microphone::kScriptedDeviceName);  // the same capture as the default ""
  EXPECT_FALSE(Microphone::IsRecording(""));
  // Steps after End must add nothing, which the zero at frame 2400 (3 x 800) confirms below.
  a.Step(2);
  EXPECT_EQ(clip->Samples(), 96000);

  AudioSource* voice = a.MakeSource("recorder");
  voice->clip = clip;
  const int64_t from = AudioEngine::SamplesRendered();  // the mix frame the play starts at
  voice->Play();
  // 4000 frames are rendered for the 3200 compared, because L reads each mix frame LatencyFrames
  // later in the output.
  a.Step(5);
  // The script is 44.1 kHz and the capture 48 kHz, so compare with what the clip holds.
  std::vector<float> held = Read(clip, 0, 3200);
  // Exact equality works because the clip is at the mixer's own rate and its values peak near 0.5,
  // which the headroom halves to 0.25, well under the limiter's ceiling.
  for (int i = 0; i < 3200; ++i) ASSERT_EQ(a.L(from + i), held[i]) << i;
  EXPECT_NE(held[100], 0.0f);
  EXPECT_EQ(held[2400], 0.0f);  // silent after the end of the capture
  EXPECT_TRUE(clip->SetData(&v, 0, 1));
}

TEST_F(MicrophoneTest, AnEmptyScriptIsADeviceThatHearsSilence) {
  HeadlessAudio a;
  Microphone::SetScriptedSource("");
  AudioClipPtr clip = Microphone::Start("", false, 1, 44100);
  ASSERT_TRUE(clip);
  a.Step(2);
  // The position moves on by 735 a step as with a real script, so the zeros below are captured
  // silence and not a stalled capture.
  EXPECT_EQ(Microphone::GetPosition(""), 1470);
  for (float s : Read(clip, 0, 1470)) ASSERT_EQ(s, 0.0f);
}

TEST_F(MicrophoneTest, AnUnreadableScriptIsWarnedAboutAndHeardAsSilence) {
  LogCapture cap;
  Microphone::SetScriptedSource("/nonexistent/blow.wav");
  EXPECT_TRUE(cap.Contains(LogLevel::Warning,
                           "Microphone: couldn't read '/nonexistent/blow.wav'; the scripted microphone hears silence"));
  EXPECT_EQ(Microphone::Devices().size(), 1u);
}

TEST_F(MicrophoneTest, AScriptWhoseHeaderClaimsAbsurdlyManyFramesGivesTheFramesItHolds) {
  // A FLAC whose STREAMINFO claims 2^36 - 1 frames over 4410 real ones.
  const fs::path flac = fs::temp_directory_path() / ("mt_mic_lie_" + std::to_string(::getpid()) + ".flac");
  SNDFILE* f = OpenMono(flac, 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_TRUE(f);
  std::vector<float> d(4410, 0.25f);
  sf_writef_float(f, d.data(), 4410);
  // Closing writes the true frame count into the header, so the patch below has to come after it.
  sf_close(f);
  {
    // "fLaC", the block header, then STREAMINFO: the frame count is the low 36 bits of bytes 21..25.
    std::fstream io(flac, std::ios::in | std::ios::out | std::ios::binary);
    char count[5];
    io.seekg(21);
    io.read(count, 5);
    // The upper half of this byte belongs to the bits-per-sample field and must survive, or the
    // file would no longer describe 16-bit audio.
    count[0] = static_cast<char>(count[0] | 0x0f);
    for (int i = 1; i < 5; ++i) count[i] = static_cast<char>(0xff);
    // A file stream needs a seek between reading and writing, and this one also returns to the
    // start of the count.
    io.seekp(21);
    io.write(count, 5);
  }
  SF_INFO claimed{};
  SNDFILE* check = sf_open(flac.string().c_str(), SFM_READ, &claimed);
  ASSERT_TRUE(check);
  sf_close(check);
  // Checks the premise: if the library corrected the count, the test would prove nothing. A buffer
  // sized from this header would need about 256 GiB of floats.
  ASSERT_GT(claimed.frames, int64_t{1} << 32);  // the lie is what libsndfile reports

  HeadlessAudio a;
  Microphone::SetScriptedSource(flac.string());
  AudioClipPtr clip = Microphone::Start("", false, 1, 44100);
  ASSERT_TRUE(clip);
  a.Step(8);  // 5880 frames: the script's 4410, then silence
  std::vector<float> got = Read(clip, 0, 5880);
  // The script went through 16-bit samples, whose step is about 0.00003, so the values are
  // compared with a tolerance.
  EXPECT_NEAR(got[0], 0.25f, 1e-4);
  EXPECT_NEAR(got[4409], 0.25f, 1e-4);
  EXPECT_EQ(got[4410], 0.0f);
  fs::remove(flac);
}

TEST_F(MicrophoneTest, AScriptLongerThanTenMinutesIsCutWithAWarning) {
  // Eleven minutes at 8 kHz; FLAC keeps the silent file small, the decoded length is what counts.
  const fs::path flac = fs::temp_directory_path() / ("mt_mic_long_" + std::to_string(::getpid()) + ".flac");
  SNDFILE* f = OpenMono(flac, 8000, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_TRUE(f);
  // One minute is written eleven times, 5,280,000 frames in all. Decoded to floats that is about
  // 21 MB, far below the 128 MiB limit, so only the length limit can apply here.
  std::vector<float> minute(8000 * 60, 0.0f);
  for (int m = 0; m < 11; ++m) sf_writef_float(f, minute.data(), static_cast<sf_count_t>(minute.size()));
  sf_close(f);

  LogCapture cap;
  Microphone::SetScriptedSource(flac.string());
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Microphone: '" + flac.string() +
                                                  "' is longer than 600 seconds; the scripted "
                                                  "microphone hears its first 600 seconds"));
  fs::remove(flac);
}

// A named pipe would block the open until something writes into it: what is not a regular file
// is refused at once.
TEST_F(MicrophoneTest, AScriptThatIsNotARegularFileIsRefusedWithoutWaiting) {
  const fs::path fifo = fs::temp_directory_path() / ("mt_mic_fifo_" + std::to_string(::getpid()));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The open runs in a child because a blocked open can't be given up from inside the test.
  // SIGALRM then kills the child, which shows up as `exited` being false.
  const testing::ChildText child = testing::TextFromChild([&] {
    ::alarm(10);  // a hanging open ends the child instead of the test
    Log::SetConsoleEnabled(false);
    LogCapture cap;
    Microphone::SetScriptedSource(fifo.string());
    return cap.Texts(LogLevel::Warning).empty() ? std::string() : cap.Texts(LogLevel::Warning)[0];
  });
  // Removed before the assertions, so a failure leaves no pipe behind.
  fs::remove(fifo);
  ASSERT_TRUE(child.exited) << "the open hung";
  EXPECT_EQ(child.text, "Microphone: couldn't read '" + fifo.string() +
                            "' (it is not a regular file); the scripted microphone hears silence");
}

// A header's sample rate sets how many samples ten minutes are; an absurd one (10 MHz over 400 MB
// of data) is held to what the sound may take decoded, not read whole. A child reports its peak.
TEST_F(MicrophoneTest, AScriptAtAnAbsurdRateIsCutByItsDecodedSizeWithAWarning) {
  const fs::path wav = fs::temp_directory_path() / ("mt_mic_rate_" + std::to_string(::getpid()) + ".wav");
  // About 210 million frames at 10 MHz last only 21 seconds, so the ten-minute limit would let
  // them through, yet as floats they would take 800 MiB.
  testing::WriteSilentWav(wav, int64_t{200} << 20, 1, 10000000);
  const testing::ChildText child = testing::TextFromChild([&] {
    Log::SetConsoleEnabled(false);
    LogCapture cap;
    Microphone::SetScriptedSource(wav.string());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // The peak is a high-water mark that never falls, so it is read after the load and in a child,
    // apart from memory that earlier tests used. The first line of the text is this number and the
    // warnings follow.
    std::string text = std::to_string(usage.ru_maxrss);
    for (const std::string& t : cap.Texts(LogLevel::Warning)) text += "\n" + t;
    return text;
  });
  fs::remove(wav);
  ASSERT_TRUE(child.exited);
  const size_t line = child.text.find('\n');
  ASSERT_NE(line, std::string::npos) << child.text;
  if (!testing::kMemoryIsShadowed) {
    // 300 MiB leaves room for the 128 MiB that is kept, but not for the whole 800 MiB decoded.
    EXPECT_LT(std::stol(child.text.substr(0, line)), 300 * 1024) << "peak resident memory in KiB";
  }
  // 128 MiB holds 33,554,432 floats, which at 10 MHz is 3.355 seconds. Comparing all the remaining
  // text also proves there was just one warning.
  EXPECT_EQ(child.text.substr(line + 1), "Microphone: '" + wav.string() +
                                             "' holds more than 128 MiB of sound once decoded at its sample rate of "
                                             "10000000 Hz; the scripted microphone hears its first 3.355 seconds");
}

TEST_F(MicrophoneTest, NonFiniteScriptSamplesAreHeardAsSilence) {
  const fs::path wav = fs::temp_directory_path() / ("mt_mic_nan_" + std::to_string(::getpid()) + ".wav");
  SNDFILE* f = OpenMono(wav, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  ASSERT_TRUE(f);
  const float d[4] = {0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.5f};
  std::vector<float> data;
  for (int i = 0; i < 1000; ++i) data.insert(data.end(), d, d + 4);
  sf_writef_float(f, data.data(), static_cast<sf_count_t>(data.size()));
  sf_close(f);

  HeadlessAudio a;
  Microphone::SetScriptedSource(wav.string());
  AudioClipPtr clip = Microphone::Start("", false, 1, 44100);
  ASSERT_TRUE(clip);
  a.Step(4);
  std::vector<float> got = Read(clip, 0, 4);
  // Each bad sample is replaced on its own; its finite neighbours keep their exact values, since
  // script and capture share one rate.
  EXPECT_EQ(got, (std::vector<float>{0.5f, 0.0f, 0.0f, -0.5f}));
  fs::remove(wav);
}

TEST_F(MicrophoneTest, BadRequestsAreRefused) {
  HeadlessAudio a;
  Microphone::SetScriptedSource(script_.string());
  LogCapture cap;
  EXPECT_FALSE(Microphone::Start("USB headset", false, 10, 44100));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Microphone: there is no recording device named 'USB headset'"));
  EXPECT_FALSE(Microphone::Start("", false, 0, 44100));
  EXPECT_FALSE(Microphone::Start("", false, 10, 0));
  // A zero length and a zero frequency each give this same warning, hence two.
  EXPECT_EQ(cap.Count(LogLevel::Warning,
                      "Microphone: a recording needs a length of 1 to 3600 seconds and a frequency of 1 to 192000 Hz"),
            2u);
}

TEST_F(MicrophoneTest, StartingAgainEndsTheRunningCapture) {
  HeadlessAudio a;
  Microphone::SetScriptedSource(script_.string());
  AudioClipPtr first = Microphone::Start("", false, 10, 44100);
  a.Step(2);
  // No End comes first: Start itself has to finish the running capture, which stands at frame
  // 1470.
  AudioClipPtr second = Microphone::Start("", false, 10, 44100);
  a.Step();
  EXPECT_NE(first, second);
  EXPECT_EQ(Microphone::GetClip(""), second);  // the running capture's clip, by either name
  EXPECT_EQ(Microphone::GetClip(Microphone::kScriptedDeviceName), second);
  EXPECT_EQ(Microphone::GetPosition(""), 735);
  EXPECT_EQ(Read(second, 0, 1)[0], ScriptValue(0));  // each capture hears the script from its start
  EXPECT_EQ(Read(first, 1470, 1)[0], 0.0f);          // the first stopped where it was
  // Writing is accepted again, so the first clip was released when the second capture took over.
  EXPECT_TRUE(first->SetData(Read(first, 0, 1).data(), 0, 1));
  Microphone::End("");
  EXPECT_EQ(Microphone::GetClip(""), nullptr);
}

TEST_F(MicrophoneTest, OnTheSdlBackendTheSystemsDevicesCapture) {
  // SDL's dummy driver offers one capture device that delivers silence in real time.
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  {
    // Engine and audio live inside the scope, so the driver variable is set before Init and
    // restored only after Shutdown.
    Engine engine;
    AudioEngine::Init(AudioBackend::Sdl);
    const std::vector<std::string> devices = Microphone::Devices();
    ASSERT_EQ(devices.size(), 1u);
    // Looping, so the two-second clip can't fill up and end the capture during a wait that may
    // last five seconds.
    AudioClipPtr clip = Microphone::Start("", true, 2, 44100);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 88200);
    EXPECT_TRUE(Microphone::IsRecording(devices[0]));
    int position = 0;
    // Real time drives this capture, not engine steps, so the test polls and leaves at the first
    // sign of progress.
    for (int i = 0; i < 500 && position == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      position = Microphone::GetPosition("");
    }
    EXPECT_GT(position, 0);  // SDL's capture thread wrote into the clip
    Microphone::End(devices[0]);
    EXPECT_FALSE(Microphone::IsRecording(""));
    AudioEngine::Shutdown();
  }
}

TEST_F(MicrophoneTest, OnTheSdlBackendWithoutSoundHardwareThereIsNoDevice) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no_such_driver");
  {
    Engine engine;
    // Init has to survive a driver name SDL doesn't know; the microphone then behaves as on a
    // machine with no device.
    AudioEngine::Init(AudioBackend::Sdl);
    EXPECT_TRUE(Microphone::Devices().empty());
    LogCapture cap;
    EXPECT_FALSE(Microphone::Start("", false, 1, 44100));
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Microphone: there is no recording device"));
    AudioEngine::Shutdown();
  }
}

}  // namespace
}  // namespace mt::test
