#include "engine/audio/resources.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace mt {
namespace {

// No sound of the app comes near this; a header claiming more is broken (1 GiB of floats).
constexpr int64_t kMaxSamples = int64_t{1} << 28;
constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;

struct Decoded {
  AudioClipPtr clip;
  std::string error;  // why the file is not usable sound
};

struct CacheEntry {
  fs::file_time_type mtime;
  uintmax_t size = 0;
  Decoded result;
};

struct Cache {
  std::mutex mutex;
  std::map<std::string, CacheEntry> entries;
  std::string soundsDir = "Sounds";
  std::atomic<uint64_t> decodes{0};
};

Cache& C() {
  static Cache cache;
  return cache;
}

uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// libsndfile quietly shortens a WAV whose header claims more data than the file holds and refuses
// a zero channel count with a message of its own; the chunks are read here to name the fault.
std::optional<std::string> CheckWavHeader(const std::string& path, uintmax_t fileSize) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return std::nullopt;
  uint64_t at = 12;
  uint32_t blockAlign = 0;
  bool haveFormat = false;
  while (at + 8 <= fileSize) {
    unsigned char chunk[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
    const uint32_t size = Le32(chunk + 4);
    const uint64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return std::string("not a readable audio file");
      const uint16_t channels = Le16(fmt + 2);
      const uint32_t rate = Le32(fmt + 4);
      blockAlign = Le16(fmt + 12);
      if (channels == 0) return std::string("the header claims 0 channels");
      if (rate == 0) return std::string("the header claims a sample rate of 0");
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat || blockAlign == 0) return std::nullopt;  // libsndfile decides
      const uint64_t holds = fileSize > body ? fileSize - body : 0;
      if (size > holds)
        return "the header claims " + std::to_string(size / blockAlign) + " frames but the file holds " +
               std::to_string(holds / blockAlign);
      return std::nullopt;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

Decoded Decode(const std::string& path, const std::string& name, uintmax_t fileSize) {
  C().decodes.fetch_add(1, std::memory_order_relaxed);
  if (fileSize == 0) return {nullptr, "the file is empty"};
  if (auto fault = CheckWavHeader(path, fileSize)) return {nullptr, *fault};

  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {nullptr, "not a readable audio file"};
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{f};

  if (info.channels < 1) return {nullptr, "the header claims 0 channels"};
  if (info.channels > kMaxChannels) return {nullptr, "the header claims " + std::to_string(info.channels) + " channels"};
  if (info.samplerate < 1 || info.samplerate > kMaxRate)
    return {nullptr, "the header claims a sample rate of " + std::to_string(info.samplerate)};
  if (info.frames <= 0) return {nullptr, "it holds no sound"};
  if (info.frames > kMaxSamples / info.channels)
    return {nullptr, "the header claims " + std::to_string(info.frames) + " frames, more than a sound may hold"};

  std::vector<float> data(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_float(f, data.data(), info.frames);
  // MP3 lengths are an estimate from the stream headers; other formats must deliver every frame.
  const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  if (got < info.frames && (!estimated || got <= 0))
    return {nullptr, "the header claims " + std::to_string(info.frames) + " frames but the file holds " +
                         std::to_string(std::max<sf_count_t>(0, got))};
  data.resize(static_cast<size_t>(got) * info.channels);
  return {AudioClip::FromSamples(name, std::move(data), info.channels, info.samplerate), {}};
}

struct Listed {
  std::string path;
  std::string file;  // file name
  std::string name;  // without extension
  fs::file_time_type mtime;
  uintmax_t size = 0;
  const Decoded* result = nullptr;
  Decoded fresh;
  bool needsDecode = false;
};

std::vector<AudioClipPtr> LoadDirectory(const std::string& directory, bool warn) {
  std::error_code ec;
  std::vector<Listed> files;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& e = *it;
    const std::string file = e.path().filename().string();
    if (file.empty() || file[0] == '.') continue;
    std::error_code fe;
    if (!e.is_regular_file(fe)) continue;
    Listed l;
    l.path = fs::absolute(e.path(), fe).lexically_normal().string();
    l.file = file;
    l.name = e.path().stem().string();
    l.mtime = e.last_write_time(fe);
    l.size = e.file_size(fe);
    files.push_back(std::move(l));
  }
  std::sort(files.begin(), files.end(), [](const Listed& a, const Listed& b) {
    return a.name != b.name ? a.name < b.name : a.file < b.file;
  });

  Cache& cache = C();
  std::unique_lock lock(cache.mutex);
  std::vector<Listed*> todo;
  for (Listed& l : files) {
    auto it = cache.entries.find(l.path);
    if (it != cache.entries.end() && it->second.mtime == l.mtime && it->second.size == l.size)
      l.result = &it->second.result;
    else
      todo.push_back(&l);
  }

  // Decoding is independent per file; a few threads shorten the first screen's start-up.
  const size_t threads = std::min<size_t>(todo.size(), std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < todo.size();)
      todo[i]->fresh = Decode(todo[i]->path, todo[i]->name, todo[i]->size);
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  for (Listed* l : todo) {
    CacheEntry& entry = cache.entries[l->path];
    entry.mtime = l->mtime;
    entry.size = l->size;
    entry.result = std::move(l->fresh);
    l->result = &entry.result;
  }

  std::vector<AudioClipPtr> clips;
  const Listed* kept = nullptr;  // the file that holds the name of the last clip kept
  for (const Listed& l : files) {
    if (!l.result->clip) {
      if (warn) Log::Warning("Couldn't load sound '" + l.file + "': " + l.result->error);
      continue;
    }
    if (kept && kept->name == l.name) {
      if (warn)
        Log::Warning("Sound name '" + l.name + "' is used by '" + kept->file + "' and '" + l.file + "'; keeping '" +
                     kept->file + "'");
      continue;
    }
    kept = &l;
    clips.push_back(l.result->clip);
  }
  return clips;
}

// "Sounds" and "Sounds/<sub>" name the sound folder and its sub-folders.
std::optional<std::string> ResolveFolder(std::string_view folder) {
  constexpr std::string_view kRoot = "Sounds";
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  if (folder == kRoot) return C().soundsDir;
  if (folder.substr(0, kRoot.size() + 1) == "Sounds/")
    return (fs::path(C().soundsDir) / std::string(folder.substr(kRoot.size() + 1))).string();
  return std::nullopt;
}

}  // namespace

void Resources::SetSoundsDir(std::string path) {
  std::lock_guard lock(C().mutex);
  C().soundsDir = std::move(path);
}

const std::string& Resources::SoundsDir() { return C().soundsDir; }

std::vector<AudioClipPtr> Resources::LoadAll(std::string_view folder) {
  std::optional<std::string> dir = ResolveFolder(folder);
  if (!dir) return {};
  return LoadDirectory(*dir, true);
}

AudioClipPtr Resources::Load(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return nullptr;
  std::optional<std::string> dir = ResolveFolder(path.substr(0, slash));
  if (!dir) return nullptr;
  const std::string_view name = path.substr(slash + 1);
  for (const AudioClipPtr& clip : LoadDirectory(*dir, false))
    if (clip->name() == name) return clip;
  return nullptr;
}

std::vector<AudioClipPtr> Resources::LoadFolder(const std::string& directory) { return LoadDirectory(directory, true); }

uint64_t Resources::DecodeCount() { return C().decodes.load(); }

void Resources::ClearCache() {
  std::lock_guard lock(C().mutex);
  C().entries.clear();
}

}  // namespace mt
