// The preferences store against a plain map: the input is a list of operations on a few keys
// (set int, set string, delete, delete all, reopen), and after each one every key must read
// back as the map says. Runs on a real file so reopening goes through the file's checks.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "engine/core/service_context.h"
#include "engine/platform/player_prefs.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using Value = std::variant<int, std::string>;

std::string KeyName(uint8_t b) {
  static const char* kKeys[] = {"shopcurrency", "GameDubstepIndex", "k'ey", "a;b", "", "x\"y"};
  return kKeys[b % (sizeof kKeys / sizeof *kKeys)];
}

void Check(const std::map<std::string, Value>& model) {
  for (uint8_t b = 0; b < 6; ++b) {
    const std::string key = KeyName(b);
    auto it = model.find(key);
    if (mt::PlayerPrefs::HasKey(key) != (it != model.end())) __builtin_trap();
    if (it == model.end()) continue;
    if (const int* i = std::get_if<int>(&it->second)) {
      if (mt::PlayerPrefs::GetInt(key, *i ^ 1) != *i) __builtin_trap();
    } else if (mt::PlayerPrefs::GetString(key, "\x01") != std::get<std::string>(it->second)) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mt::ServiceContext context;  // every input starts from a fresh run
  const std::string path = (mt::fuzz::ScratchDir() / "prefs.db").string();
  std::filesystem::remove(path);
  std::filesystem::remove(path + "-wal");
  std::filesystem::remove(path + "-shm");
  if (!mt::PlayerPrefs::Open(path)) __builtin_trap();
  std::map<std::string, Value> model;
  size_t i = 0;
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const uint8_t op = next();
    const std::string key = KeyName(next());
    switch (op % 5) {
      case 0: {
        int v = static_cast<int>(static_cast<uint32_t>(next()) << 24 | static_cast<uint32_t>(next()) << 16 |
                                 static_cast<uint32_t>(next()) << 8 | next());
        mt::PlayerPrefs::SetInt(key, v);
        model[key] = v;
        break;
      }
      case 1: {
        const size_t n = std::min<size_t>(next(), size - i);
        std::string v(reinterpret_cast<const char*>(data + i), n);
        i += n;
        mt::PlayerPrefs::SetString(key, v);
        model[key] = v;
        break;
      }
      case 2:
        mt::PlayerPrefs::DeleteKey(key);
        model.erase(key);
        break;
      case 3:
        mt::PlayerPrefs::DeleteAll();
        model.clear();
        break;
      case 4:
        mt::PlayerPrefs::Close();
        if (!mt::PlayerPrefs::Open(path)) __builtin_trap();
        break;
    }
    Check(model);
  }
  mt::PlayerPrefs::Close();
  return 0;
}
