// Saving a 90-second one-channel recording against one raw write of the same number of bytes to
// the same folder, and the heap a save takes at its peak.
//
//   bench_save_wav                 Google Benchmark: both, with the save's peak heap as a counter
//   bench_save_wav --once save|raw one operation (after making the clip), for whole-process timing
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "app/recording/save_wav.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/platform/date_time.h"
#include "engine/platform/files.h"

namespace {

// Heap in use and its peak, counted by the replaced operator new / delete below.
std::atomic<int64_t> heapNow{0};
// Highest value of heapNow since the last reset. A benchmark sets it back to heapNow before the
// stretch it wants to measure.
std::atomic<int64_t> heapPeak{0};

constexpr int kFrames = 90 * 44100;                      // 3969000
// Two bytes for each frame after 44 fixed ones. Both benchmarks derive their bytes per second from
// it, so it has to match the size of the file a save produces.
constexpr size_t kFileBytes = 44 + 2 * size_t{kFrames};  // 7938044

namespace fs = std::filesystem;

// A temporary data and music folder for one run, removed with everything in it on destruction. It
// must outlive each save or write made in it.
struct Folder {
  mt::ServiceContext context;  // the pinned clock is this run's
  fs::path root;
  Folder() {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/musictoy-bench-XXXXXX";
    root = mkdtemp(tmpl);
    mt::Files::SetDataDir((root / "data").string());
    mt::Files::SetMusicDir((root / "music").string());
    mt::DateTime::SetNowOverride(mt::DateTime(2024, 3, 5, 14, 7, 9));
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // The name follows from the pinned clock: 5 March 2024, 14:07:09 becomes 03-05-24_02-07-09, with
  // a 12-hour clock.
  fs::path Saved() const { return root / "music" / "Rec" / "Rec_03-05-24_02-07-09.wav"; }
  fs::path Raw() const { return root / "data" / "raw.wav"; }
};

mt::AudioClipPtr NinetySeconds() {
  // A ramp that repeats every 2000 frames: frame 0 is -1, frame 1000 is 0, frame 1999 is 0.999.
  std::vector<float> v(kFrames);
  for (int i = 0; i < kFrames; ++i) v[i] = static_cast<float>((i % 2000) - 1000) / 1000.0f;
  return mt::AudioClip::FromSamples("rec", std::move(v), 1, 44100);
}

// One write call for everything; a short write counts as failure. close stands first in the return
// so that it runs even when the write failed. No sync is requested, so the time doesn't include
// waiting for the disk.
bool RawWrite(const fs::path& path, const std::vector<char>& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

void BM_Save90sMono(benchmark::State& state) {
  mt::Log::SetConsoleEnabled(false);
  Folder folder;
  fs::create_directories(folder.root / "data");
  const mt::AudioClipPtr clip = NinetySeconds();
  int64_t peak = 0;
  for (auto _ : state) {
    // The clip is already counted in `before`, so the peak shows only what the save adds. With 16
    // MB in use before and 19 MB at the top, it is 3 MB. The largest iteration is reported.
    const int64_t before = heapNow.load();
    heapPeak.store(before);
    if (!musictoy::SaveWav::Save("Rec", clip)) state.SkipWithError("the save failed");
    peak = std::max(peak, heapPeak.load() - before);
    state.PauseTiming();
    // The clock is pinned, so each iteration saves under the same name; removal lets each start
    // without that file, and stays untimed.
    fs::remove(folder.Saved());
    state.ResumeTiming();
  }
  state.counters["peak_heap_MB"] = static_cast<double>(peak) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_RawWriteSameBytes(benchmark::State& state) {
  Folder folder;
  fs::create_directories(folder.root / "data");
  const std::vector<char> bytes(kFileBytes, 7);
  for (auto _ : state) {
    if (!RawWrite(folder.Raw(), bytes)) state.SkipWithError("the write failed");
    state.PauseTiming();
    fs::remove(folder.Raw());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

BENCHMARK(BM_Save90sMono)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawWriteSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns the process's exit code: 0 for success, 1 for a failed operation, 2 for an unknown word.
int Once(const std::string& what) {
  Folder folder;
  fs::create_directories(folder.root / "data");
  const mt::AudioClipPtr clip = NinetySeconds();  // both runs hold the recording
  if (what == "save") return musictoy::SaveWav::Save("Rec", clip) ? 0 : 1;
  if (what == "raw") return RawWrite(folder.Raw(), std::vector<char>(kFileBytes, 7)) ? 0 : 1;
  std::fprintf(stderr, "--once takes save or raw\n");
  return 2;
}

}  // namespace

namespace {

// Puts the size in a 16-byte header before the block, so that Free can subtract it; 16 keeps the
// alignment malloc gives on common 64-bit platforms. For n = 100 it takes 116 bytes and counts
// 100.
void* Allocate(size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = n;
  const int64_t now = heapNow.fetch_add(static_cast<int64_t>(n)) + static_cast<int64_t>(n);
  int64_t peak = heapPeak.load();
  // A failed exchange reloads `peak`, so the loop ends once this thread's value is stored or
  // another thread has stored one at least as high.
  while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

void Free(void* p) {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  heapNow.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(base)));
  std::free(base);
}

}  // namespace

// These forms must be replaced together: a pointer from Allocate lies 16 bytes into its malloc
// block, and only Free steps back to the start.
void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

int main(int argc, char** argv) {
  // Handled before Initialize, so a single operation runs without the benchmark library's
  // repetitions.
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return Once(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
