// Mixer throughput: voice-seconds of audio mixed per CPU second, and how many times faster than
// real time one 256-frame block is rendered.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/mixer/voice_load.h"

namespace mt::bench {
namespace {

void Report(benchmark::State& state, int voices) {
  const double blockSeconds = static_cast<double>(kBlock) / kOutputRate;
  state.counters["voice_s_per_cpu_s"] =
      benchmark::Counter(voices * blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_realtime"] = benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

// Resampled (44.1 kHz clips at 48 kHz) and pitched: the interpolating path.
void BM_MixPitchedVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  auto mixer = MakeLoadedMixer(voices);
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    mixer->Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, voices);
}
BENCHMARK(BM_MixPitchedVoices)->Arg(16)->Arg(64)->Arg(256);

// The same load through each build of the inner loop (0 scalar, 1 SSE2, 2 AVX2).
void BM_MixPitchedVoicesByPath(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  auto mixer = MakeLoadedMixer(voices);
  mixer->SetKernelPath(static_cast<mixk::Path>(state.range(1)));
  state.SetLabel(mixk::PathName(mixer->KernelPath()));
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    mixer->Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, voices);
}
BENCHMARK(BM_MixPitchedVoicesByPath)->ArgsProduct({{16, 64, 256}, {0, 1, 2}});

// 48 kHz clips played at pitch 1.1 held as floats (0) or as 16-bit samples (1), through each build
// of the inner loop (0 scalar, 1 SSE2, 2 AVX2): what reading 16-bit samples costs or saves.
void BM_MixPitchedVoicesBySampleForm(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const bool pcm16 = state.range(1) != 0;
  auto mixer = MakeLoadedMixer(voices, kPitch, kOutputRate, nullptr, pcm16);
  mixer->SetKernelPath(static_cast<mixk::Path>(state.range(2)));
  state.SetLabel(std::string(pcm16 ? "16-bit " : "float ") + mixk::PathName(mixer->KernelPath()));
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    mixer->Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, voices);
}
BENCHMARK(BM_MixPitchedVoicesBySampleForm)->ArgsProduct({{16, 64, 256}, {0, 1}, {0, 1, 2}});

// Pitch changing every block, as under the turntable's finger.
void BM_MixVoicesWithPitchChangingEveryBlock(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  std::vector<SourceHandle> sources;
  auto mixer = MakeLoadedMixer(voices, kPitch, kClipRate, &sources);
  std::vector<float> out(2 * kBlock);
  int block = 0;
  for (auto _ : state) {
    SourceParams p;
    p.loop = true;
    p.volume = 1.0f / voices;
    p.pitch = 1.0f + 0.3f * static_cast<float>(block++ % 7) / 7;
    for (const SourceHandle s : sources) mixer->SetParams(s, p);
    mixer->Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, voices);
}
BENCHMARK(BM_MixVoicesWithPitchChangingEveryBlock)->Arg(16)->Arg(64)->Arg(256);

// Clips at the output rate and pitch 1: the straight-copy path, for contrast.
void BM_MixUnitPitchVoices(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  auto mixer = MakeLoadedMixer(voices, 1.0f, kOutputRate);
  std::vector<float> out(2 * kBlock);
  for (auto _ : state) {
    mixer->Render(out.data(), kBlock);
    benchmark::DoNotOptimize(out.data());
  }
  Report(state, voices);
}
BENCHMARK(BM_MixUnitPitchVoices)->Arg(16)->Arg(64)->Arg(256);

}  // namespace
}  // namespace mt::bench

BENCHMARK_MAIN();
