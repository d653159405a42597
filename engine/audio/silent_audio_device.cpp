#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_thread.h"
#include "engine/audio/mixer.h"
#include "engine/audio/output_clock.h"
#include "engine/audio/output_recorder.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace mt {
namespace {

class SilentAudioDevice : public AudioDevice {
 public:
  SilentAudioDevice(int sampleRate, int bufferFrames) {
    sampleRate_ = sampleRate;
    bufferFrames_ = bufferFrames;
    block_.resize(static_cast<size_t>(bufferFrames) * 2);
  }
  ~SilentAudioDevice() override { Stop(); }

  void Start(Mixer* mixer, OutputRecorder* recorder, OutputClock* clock) override {
    Stop();
    running_ = true;
    thread_ = std::thread([this, mixer, recorder, clock] { Run(mixer, recorder, clock); });
    RaisePriority();
  }

  void Stop() override {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void RaisePriority() {
    if (const int err = RaiseToAudioPriority(thread_.native_handle()); err != 0)
      Log::Info(std::string("The silent output's thread keeps normal priority (") + std::strerror(err) + ")");
  }

  // Pulls one block per block length of real time, as a sound card would.
  void Run(Mixer* mixer, OutputRecorder* recorder, OutputClock* clock) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bufferFrames_) / sampleRate_));
    auto next = Clock::now();
    while (running_) {
      const int64_t first = mixer->RenderedFrames();
      if (clock) clock->Stamp(Time::WallNow(), first, bufferFrames_);
      mixer->Render(block_.data(), bufferFrames_);
      if (recorder) recorder->PushFromAudio(block_.data(), bufferFrames_, first);
      next += period;
      // After a stall of more than a few blocks go on from now, as a card that underran does,
      // rather than render every missed block in one burst; jitter below that is made up.
      if (const auto now = Clock::now(); now - next > 4 * period) next = now;
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> running_{false};
  std::thread thread_;
  std::vector<float> block_;
};

}  // namespace

std::unique_ptr<AudioDevice> MakeSilentAudioDevice(int sampleRate, int bufferFrames) {
  return std::make_unique<SilentAudioDevice>(sampleRate, bufferFrames);
}

}  // namespace mt
