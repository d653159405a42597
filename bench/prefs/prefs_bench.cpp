// The preferences store on a file: a single set, a purchase's three sets in one transaction, and
// opening a healthy store and a damaged one (set aside, 300 rows read back).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/platform/player_prefs.h"

namespace {

namespace fs = std::filesystem;

// Members are destroyed after the destructor's body, so the context is still alive when the body
// closes the store.
struct Folder {
  mt::ServiceContext context;  // the store is this run's
  fs::path root;
  Folder() {
    mt::Log::SetConsoleEnabled(false);
    // mkdtemp overwrites the six X characters in place, which is why the path is kept in a
    // writable string.
    std::string pattern = (fs::temp_directory_path() / "bench_prefs_XXXXXX").string();
    root = mkdtemp(pattern.data());
  }
  ~Folder() {
    // The store is closed before its folder is deleted; the error_code overload then keeps a
    // failed removal from throwing out of the destructor.
    mt::PlayerPrefs::Close();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string Store() const { return (root / "prefs.sqlite").string(); }
};

void BM_SetInt(benchmark::State& state) {
  Folder f;
  mt::PlayerPrefs::Open(f.Store());
  int i = 0;
  for (auto _ : state) mt::PlayerPrefs::SetInt("shopcurrency", ++i);
}
BENCHMARK(BM_SetInt);

void BM_PurchaseTransaction(benchmark::State& state) {
  Folder f;
  mt::PlayerPrefs::Open(f.Store());
  // Each pass takes 1 off, so starting at 1073741824 keeps the balance positive through a long
  // run.
  mt::PlayerPrefs::SetInt("shopcurrency", 1 << 30);
  int i = 0;
  for (auto _ : state) {
    mt::PlayerPrefs::Transaction together;
    const int balance = mt::PlayerPrefs::GetInt("shopcurrency");
    mt::PlayerPrefs::SetInt("shopitem_3_quantity", ++i);
    mt::PlayerPrefs::SetInt("shopcurrency", balance - 1);
    mt::PlayerPrefs::SetInt("shoplistitem_3", 1);
  }
}
BENCHMARK(BM_PurchaseTransaction);

void BM_OpenHealthy(benchmark::State& state) {
  Folder f;
  mt::PlayerPrefs::Open(f.Store());
  for (int i = 0; i < 300; ++i) mt::PlayerPrefs::SetInt("key" + std::to_string(i), i);
  // Closed here so that the first timed Open starts from a closed store, as later ones do.
  mt::PlayerPrefs::Close();
  for (auto _ : state) {
    mt::PlayerPrefs::Open(f.Store());
    mt::PlayerPrefs::Close();
  }
}
BENCHMARK(BM_OpenHealthy);

void BM_OpenDamagedAndSalvage(benchmark::State& state) {
  Folder f;
  mt::PlayerPrefs::Open(f.Store());
  {
    // The inner scope ends the transaction before the store is closed and its bytes are read.
    mt::PlayerPrefs::Transaction together;
    for (int i = 0; i < 300; ++i) mt::PlayerPrefs::SetString("key" + std::to_string(i), std::string(100, 'v'));
  }
  mt::PlayerPrefs::Close();
  std::ifstream in(f.Store(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // Overwrites one aligned 4096-byte block near the middle, keeping the file's length: with 40960
  // bytes, 10 / 2 = 5, so bytes 20480 to 24575 change.
  bytes.replace((bytes.size() / 4096 / 2) * 4096, 4096, std::string(4096, '\x5a'));
  for (auto _ : state) {
    // Untimed: whatever the last pass left is deleted and the damaged bytes are written again, so
    // each pass meets the same damage. The temporary stream closes at the end of its statement,
    // before Open.
    state.PauseTiming();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(f.root)) fs::remove(e.path(), ec);
    std::ofstream(f.Store(), std::ios::binary) << bytes;
    state.ResumeTiming();
    mt::PlayerPrefs::Open(f.Store());
    mt::PlayerPrefs::Close();
  }
}
BENCHMARK(BM_OpenDamagedAndSalvage);

}  // namespace

BENCHMARK_MAIN();
