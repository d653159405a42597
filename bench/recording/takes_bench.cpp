// What "My recordings" costs: listing a folder of takes from their headers, and opening the
// longest take (90 seconds, one channel at 44.1 kHz) for play, decoded and converted to 48 kHz
// inside the press's frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sndfile.h>

#include "app/recording/takes.h"
#include "engine/audio/resources.h"
#include "engine/core/service_context.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  mt::ServiceContext context;
  fs::path root;
  explicit Folder(int takes, int seconds) {
    // An array rather than a pointer to a literal, since mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/musictoy-bench-XXXXXX";
    root = mkdtemp(tmpl);
    fs::create_directories(root / "DJ");
    // Every take shares this one constant signal, one channel at 44100 samples a second: 90
    // seconds give 3969000 samples, about 7.9 MB as 16-bit.
    std::vector<short> data(static_cast<size_t>(seconds) * 44100, 1000);
    for (int i = 0; i < takes; ++i) {
      // When writing, sf_open takes the rate, channels and format from this struct, so they are
      // set before the call.
      SF_INFO info{};
      info.samplerate = 44100;
      info.channels = 1;
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      const std::string path = (root / "DJ" / ("Take" + std::to_string(i) + ".wav")).string();
      SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
      sf_write_short(f, data.data(), static_cast<sf_count_t>(data.size()));
      sf_close(f);
    }
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_ListTakes(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(musictoy::ListTakes(folder.root.string()));
  // Counts takes rather than listings, so the rates for 10 and 200 takes can be compared: 5 passes
  // over 200 takes count as 1000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListTakes)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_OpenTheLongestTakeForPlay(benchmark::State& state) {
  Folder folder(1, 90);
  // Set before the loop, and different from the take's 44100, so that loading includes the rate
  // conversion.
  mt::Resources::SetOutputRate(48000);
  const std::string path = (folder.root / "DJ" / "Take0.wav").string();
  // The result is a temporary, so letting go of it is timed along with the load.
  for (auto _ : state) benchmark::DoNotOptimize(mt::Resources::LoadFile(path));
}
BENCHMARK(BM_OpenTheLongestTakeForPlay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
