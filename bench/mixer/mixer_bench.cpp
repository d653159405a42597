// Mixer throughput: voice-seconds of audio mixed per CPU second, and how many times faster than
// real time one 256-frame block is rendered.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "bench/mixer/voice_load.h"
#include "engine/audio/mix_kernels.h"

namespace mt::bench {
namespace {

// The clock the kernel reports (a VM's nominal one), in Hz; 2.6 GHz when it gives none.
double ClockHz() {
  std::ifstream info("/proc/cpuinfo");
  for (std::string line; std::getline(info, line);)
    if (line.rfind("cpu MHz", 0) == 0) return std::stod(line.substr(line.find(':') + 1)) * 1e6;
  return 2.6e9;
}

// An interpolated voice-frame costs about 22 float operations (the cubic 19, the gain and the two
// adds into stereo); one core's FP32 peak with AVX2 is 32 a cycle (two 8-wide FMAs). The share of
// that peak the mixing reaches, as a fraction.
void ReportPeakShare(benchmark::State& state, double voiceFramesPerIteration) {
  constexpr double kFlopsPerVoiceFrame = 22, kPeakFlopsPerCycle = 32;
  static const double peak = kPeakFlopsPerCycle * ClockHz();
  state.counters["fp32_peak_share"] = benchmark::Counter(kFlopsPerVoiceFrame * voiceFramesPerIteration / peak,
                                                         benchmark::Counter::kIsIterationInvariantRate);
}

void Report(benchmark::State& state, int voices) {
  const double blockSeconds = static_cast<double>(kBlock) / kOutputRate;
  state.counters["voice_s_per_cpu_s"] =
      benchmark::Counter(voices * blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["x_realtime"] = benchmark::Counter(blockSeconds, benchmark::Counter::kIsIterationInvariantRate);
  ReportPeakShare(state, static_cast<double>(voices) * kBlock);
}

// The pitched kernel alone, as the mixer calls it: each voice's block interior in one run, voice
// after voice, over each voice's own clip (at 256 voices the clips outgrow the caches). Arguments:
// voices, the build (1 SSE2, 2 AVX2), the clips' channels.
void BM_PitchedKernel(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  const auto path = static_cast<mixk::Path>(state.range(1));
  const int channels = static_cast<int>(state.range(2));
  std::vector<std::vector<float>> clips;
  std::vector<int64_t> pos;
  for (int v = 0; v < voices; ++v) {
    const std::vector<float> mono = VoiceSamples(v);
    std::vector<float>& clip = clips.emplace_back();
    for (float x : mono)
      for (int c = 0; c < channels; ++c) clip.push_back(c == 0 ? x : -0.5f * x);
    pos.push_back((int64_t{37} * v + 2) << 32);
  }
  const auto step = static_cast<int64_t>(static_cast<double>(kPitch) * kClipRate / kOutputRate * 4294967296.0);
  const int64_t wrapAt = static_cast<int64_t>(kClipRate - 8 - 2 * kBlock) << 32;
  std::vector<float> out(2 * kBlock);
  if (static_cast<int>(path) > static_cast<int>(mixk::BestPath())) return state.SkipWithError("not on this CPU");
  state.SetLabel(std::string(mixk::PathName(path)) + (channels == 1 ? " mono" : " stereo"));
  for (auto _ : state) {
    for (int v = 0; v < voices; ++v) {
      int64_t& p = pos[static_cast<size_t>(v)];
      mixk::Interpolate(path, channels, {clips[static_cast<size_t>(v)].data(), p, step, 0.01f, out.data(), kBlock});
      p += kBlock * step;
      if (p >= wrapAt) p -= wrapAt - (int64_t{2} << 32);
    }
    benchmark::DoNotOptimize(out.data());
  }
  // A stereo frame is two interpolations.
  ReportPeakShare(state, static_cast<double>(voices) * kBlock * channels);
}
BENCHMARK(BM_PitchedKernel)->ArgsProduct({{16, 64, 256}, {1, 2}, {1, 2}});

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
