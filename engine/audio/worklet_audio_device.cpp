// The browser's sound output through an AudioWorklet.
//
// The mix is rendered on a thread of the app's own (a Web Worker sharing the app's memory), in
// blocks of one render quantum (128 frames), into a ring in that memory; the worklet's processor
// (web/audio_worklet.js, on the browser's audio thread) copies a block out of it for every
// quantum it is asked for. Neither side waits for the other: a quantum that finds the ring empty
// plays silence and is counted as an underrun.
//
// The browser asks for quanta in bursts (a few back to back, then a pause, as its own device
// period goes), so the mixing thread does not follow the worklet block by block: it renders one
// block per block length of wall time, as a sound card's callback comes, and stamps each block on
// the output clock when it renders it, which keeps the clock's line straight. It keeps the ring's
// lowest level over a short window near a few blocks: a block is skipped when the ring holds more
// than that, one is added when it holds less, and every underrun makes the level it keeps one block
// deeper. The ring holds the lead of the mix over the worklet; what the worklet plays is heard
// after the context's own latency on top.
#include <emscripten.h>
#include <emscripten/threading.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/audio/mixer.h"
#include "engine/audio/output_clock.h"
#include "engine/audio/output_recorder.h"
#include "engine/core/log.h"

namespace mt {
namespace {

constexpr int kBlock = 128;          // the Web Audio render quantum
constexpr int kCapacityBlocks = 64;  // the ring's room, a power of two
constexpr int kStartKeepBlocks = 3;  // the lowest level aimed at before any underrun
constexpr int kMaxKeepBlocks = 24;   // deeper than this an underrun no longer deepens it
constexpr int kIdleLeadBlocks = 24;  // a ring this far above its level is not being played
constexpr int kWindowBlocks = 16;    // blocks the lowest level is watched over

// The ring, shared with the worklet: the header as 32-bit words (web/audio_worklet.js reads them
// by index), then the interleaved stereo samples. Counts are in frames and wrap around.
struct Ring {
  std::atomic<int32_t> written{0};    // 0: frames the mixing thread has put in
  std::atomic<int32_t> read{0};       // 1: frames the worklet has taken out
  std::atomic<int32_t> underruns{0};  // 2: quanta the worklet found no block for (after its first)
  std::atomic<int32_t> capacity{0};   // 3: frames the ring holds
  std::atomic<int32_t> keep{0};       // 4: the lowest level aimed at, frames
  std::atomic<int32_t> lowest{0};     // 5: the lowest level of the last window, frames
  int32_t unused[2] = {};
  float samples[kCapacityBlocks * kBlock * 2] = {};
};
static_assert(sizeof(std::atomic<int32_t>) == 4 && offsetof(Ring, samples) == 32);

// One ring for the run: static, so it lies in the memory the page had from the start, and a view
// the worklet takes of it stays valid however the memory grows.
alignas(16) Ring g_ring;

// Opens the page's AudioContext and, once the processor's script has loaded, plays the ring through
// it; the context's sample rate, or 0 when the browser has no AudioWorklet (or the page is not
// cross-origin isolated, which shared memory needs).
// clang-format off
EM_JS(int, mt_open_worklet_output, (Ring* ring, int capacity), {
  if (typeof AudioContext === 'undefined' || typeof AudioWorkletNode === 'undefined' || !self.crossOriginIsolated)
    return 0;
  let context;
  try {
    context = new AudioContext({ latencyHint: 'interactive' });
  } catch (e) {
    return 0;
  }
  if (!context.audioWorklet) {
    context.close();
    return 0;
  }
  // What the page and its checks read: the context, and the ring's header.
  const output = {
    kind: 'worklet',
    context: context,
    block: 128,
    header: function() { return new Int32Array(wasmMemory.buffer, ring, 8); },
    underruns: function() { return output.header()[2]; },
  };
  Module.musictoyOutput = output;
  context.audioWorklet.addModule('audio_worklet.js').then(function() {
    const node = new AudioWorkletNode(context, 'musictoy-output', {
      numberOfInputs: 0,
      numberOfOutputs: 1,
      outputChannelCount: [2],
      processorOptions: { memory: wasmMemory, ring: ring, capacity: capacity },
    });
    node.connect(context.destination);
    output.node = node;
  }).catch(function(e) { console.error('The sound output could not start: ' + e); });
  return context.sampleRate;
});

EM_JS(void, mt_close_worklet_output, (), {
  const output = Module.musictoyOutput;
  if (!output || output.kind !== 'worklet') return;
  if (output.node) output.node.disconnect();
  output.context.close();
  delete Module.musictoyOutput;
});

// The page's time origin, so the mixing thread reads the main thread's clock.
EM_JS(double, mt_time_origin, (), { return performance.timeOrigin; });

// Seconds on the main thread's steady clock (Time's wall clock there), read on any thread: each
// worker's performance.now() counts from its own start.
EM_JS(double, mt_page_seconds, (double origin), {
  return (performance.timeOrigin + performance.now() - origin) / 1000;
});
// clang-format on

class WorkletAudioDevice : public AudioDevice {
 public:
  ~WorkletAudioDevice() override {
    Stop();
    mt_close_worklet_output();
  }

  bool Open() {
    origin_ = mt_time_origin();
    g_ring.written.store(0);
    g_ring.read.store(0);
    g_ring.underruns.store(0);
    g_ring.capacity.store(kCapacityBlocks * kBlock);
    g_ring.keep.store(kStartKeepBlocks * kBlock);
    const int rate = mt_open_worklet_output(&g_ring, kCapacityBlocks * kBlock);
    if (rate <= 0) return false;
    sampleRate_ = rate;
    bufferFrames_ = kBlock;
    return true;
  }

  void Start(Mixer* mixer, OutputRecorder* recorder, OutputClock* clock) override {
    Stop();
    mixer_ = mixer;
    recorder_ = recorder;
    clock_ = clock;
    running_.store(true);
    if (pthread_create(&thread_, nullptr, &WorkletAudioDevice::Run, this) != 0) {
      running_.store(false);
      Log::Error("The sound output's mixing thread couldn't be started; playing nothing");
      return;
    }
    started_ = true;
  }

  void Stop() override {
    if (!started_) return;
    running_.store(false);
    pthread_join(thread_, nullptr);
    started_ = false;
  }

 private:
  static void* Run(void* self) {
    static_cast<WorkletAudioDevice*>(self)->Mix();
    return nullptr;
  }

  void Render(double now) {
    const int32_t written = g_ring.written.load(std::memory_order_relaxed);
    float* out = &g_ring.samples[static_cast<size_t>(written & (kCapacityBlocks * kBlock - 1)) * 2];
    const int64_t first = mixer_->RenderedFrames();
    if (clock_) clock_->Stamp(now, first, kBlock);
    mixer_->Render(out, kBlock);
    if (recorder_) recorder_->PushFromAudio(out, kBlock, first);
    g_ring.written.store(written + kBlock, std::memory_order_release);
  }

  // The mixing thread: no lock, allocation, I/O or logging.
  void Mix() {
    const double period = static_cast<double>(kBlock) / sampleRate_;
    int keep = kStartKeepBlocks, lowest = kCapacityBlocks, watched = 0;
    int32_t underruns = g_ring.underruns.load();
    double next = mt_page_seconds(origin_);
    while (running_.load(std::memory_order_relaxed)) {
      double now = mt_page_seconds(origin_);
      if (now < next) {
        emscripten_thread_sleep((next - now) * 1000);
        continue;
      }
      const int32_t level =
          (g_ring.written.load(std::memory_order_relaxed) - g_ring.read.load(std::memory_order_acquire)) / kBlock;
      bool extra = false;
      if (const int32_t u = g_ring.underruns.load(std::memory_order_relaxed); u != underruns) {
        underruns = u;
        keep = std::min(keep + 1, kMaxKeepBlocks);
        g_ring.keep.store(keep * kBlock, std::memory_order_relaxed);
        lowest = kCapacityBlocks;
        watched = 0;
        extra = true;
      }
      next += period;
      if (now - next > 4 * period) next = now;  // after a stall: on from now, not every missed block at once
      if (level >= std::min(keep + kIdleLeadBlocks, kCapacityBlocks - 1)) continue;  // nothing plays it
      lowest = std::min(lowest, level);
      if (++watched >= kWindowBlocks) {
        g_ring.lowest.store(lowest * kBlock, std::memory_order_relaxed);
        const bool over = lowest > keep + 1;
        extra = extra || lowest < keep;
        lowest = kCapacityBlocks;
        watched = 0;
        if (over) continue;  // one block fewer
      }
      Render(now);
      if (extra && level + 1 < kCapacityBlocks - 1) Render(mt_page_seconds(origin_));
    }
  }

  double origin_ = 0;
  pthread_t thread_{};
  bool started_ = false;
  std::atomic<bool> running_{false};
  Mixer* mixer_ = nullptr;
  OutputRecorder* recorder_ = nullptr;
  OutputClock* clock_ = nullptr;
};

}  // namespace

std::unique_ptr<AudioDevice> OpenWorkletAudioDevice(std::string* why) {
  if (const char* chosen = std::getenv("MUSICTOY_WEB_OUTPUT"); chosen && std::strcmp(chosen, "sdl") == 0) {
    *why = "the page asks for SDL's output";
    return nullptr;
  }
  auto device = std::make_unique<WorkletAudioDevice>();
  if (!device->Open()) {
    *why = "the browser offers no AudioWorklet here";
    return nullptr;
  }
  return device;
}

}  // namespace mt
