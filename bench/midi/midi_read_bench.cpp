// Reading Standard MIDI Files at the reader's byte limit (16 MiB): notes packed as tightly as the
// format allows (three bytes each, running status), all at one instant, one tick apart, or spread
// over many small tracks; and a file of an ordinary size for comparison. Each case also reports the
// peak resident memory of a fresh process that reads the file once.
//
//   bench_midi_read                Google Benchmark
//   bench_midi_read --once FILE    reads FILE once and prints the peak resident memory in KiB
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/input/midi.h"

namespace {

namespace fs = std::filesystem;

std::string Chunk(const char* id, const std::string& body) {
  std::string out = id;
  for (int shift : {24, 16, 8, 0}) out += static_cast<char>((body.size() >> shift) & 0xFF);
  return out + body;
}

// `tracks` tracks of snare hits `delta` ticks apart, the file within `bytes`.
std::string NotesFile(size_t bytes, int delta, size_t tracks) {
  const size_t perTrack = (bytes - 14) / tracks;
  std::string header = std::string("MThd\0\0\0\6\0\1", 10);
  header += static_cast<char>((tracks >> 8) & 0xFF);
  header += static_cast<char>(tracks & 0xFF);
  header += std::string("\0\x60", 2);
  std::string out = header;
  for (size_t t = 0; t < tracks; ++t) {
    std::string body = std::string("\0\x99\x26\x7F", 4);
    while (body.size() + 3 + 4 + 8 <= perTrack) body += {static_cast<char>(delta), '\x26', '\x7F'};
    body += std::string("\0\xFF\x2F\0", 4);
    out += Chunk("MTrk", body);
  }
  return out;
}

struct Files {
  fs::path dir;
  Files() {
    char tmpl[] = "/tmp/musictoy-bench-midi-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
};

const Files& TheFiles() {
  static const Files files;
  return files;
}

// The peak resident memory, in MB, of a fresh process that reads `path` once (this program run
// with --once).
double FreshProcessPeakMB(const std::string& path) {
  const std::string cmd = "/proc/" + std::to_string(getpid()) + "/exe --once " + path;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  long kb = -1;
  if (std::fscanf(p, "%ld", &kb) != 1) kb = -1;
  pclose(p);
  return kb < 0 ? -1 : static_cast<double>(kb) / 1024;
}

void ReadCase(benchmark::State& state, const std::string& name, const std::string& bytes) {
  mt::Log::SetConsoleEnabled(false);
  const std::string path = TheFiles().Write(name, bytes);
  size_t events = 0;
  for (auto _ : state) {
    std::vector<mt::MidiEvent> read;
    std::string error, warning;
    if (!mt::ReadMidiFile(path, read, error, &warning)) state.SkipWithError(error.c_str());
    events = read.size();
    benchmark::DoNotOptimize(read.data());
  }
  state.counters["events"] = static_cast<double>(events);
  state.counters["peak_rss_MB"] = FreshProcessPeakMB(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

const size_t kLimit = mt::kMaxMidiFileBytes;

void BM_AllAtOneInstant(benchmark::State& state) { ReadCase(state, "instant.mid", NotesFile(kLimit, 0, 1)); }
void BM_OneTickApart(benchmark::State& state) { ReadCase(state, "ticks.mid", NotesFile(kLimit, 1, 1)); }
void BM_ManyTracks(benchmark::State& state) { ReadCase(state, "tracks.mid", NotesFile(kLimit, 1, 4096)); }
void BM_OrdinarySong(benchmark::State& state) { ReadCase(state, "song.mid", NotesFile(64 << 10, 12, 4)); }

BENCHMARK(BM_AllAtOneInstant)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneTickApart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ManyTracks)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinarySong)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads the file once and prints the process's peak resident memory in KiB.
int Once(const char* path) {
  mt::Log::SetConsoleEnabled(false);
  std::vector<mt::MidiEvent> events;
  std::string error, warning;
  if (!mt::ReadMidiFile(path, events, error, &warning)) return 1;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--once") return Once(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
