#include "engine/audio/resources.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "engine/core/log.h"

namespace fs = std::filesystem;

namespace mt {
namespace {

// No sound of the app comes near these; a file past them is refused before memory is taken.
constexpr int64_t kMaxSeconds = 600;
constexpr int64_t kMaxSamples = int64_t{1} << 28;  // 1 GiB of floats, whatever the rate
constexpr int kMaxChannels = 64;
constexpr int kMaxRate = 768000;

struct Decoded {
  AudioClipPtr clip;
  std::string error;  // why the file is not usable sound
  std::string note;   // what was wrong with a file that is still usable
};

Decoded Refuse(std::string why) {
  Decoded d;
  d.error = std::move(why);
  return d;
}

struct CacheEntry {
  fs::file_time_type mtime;
  uintmax_t size = 0;
  Decoded result;
  bool reported = false;  // its warning has been logged once
};

struct Cache {
  std::mutex mutex;
  std::map<std::string, CacheEntry> entries;
  std::string soundsDir = "Sounds";
  std::atomic<uint64_t> decodes{0};
  // Decoded bytes held by the cache, reserved before a decode allocates.
  std::atomic<uint64_t> decodedBytes{0};
  std::atomic<uint64_t> budget{uint64_t{512} << 20};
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

uint32_t Be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// libsndfile also shortens AIFF and AU files quietly when their data is cut off; their headers
// say how much data should follow, so the fault can be named as for WAV.
std::optional<std::string> CheckAiffOrAuHeader(const std::string& path, uintmax_t fileSize, const SF_INFO& info) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
  const int bytesPerFrame = [&] {
    switch (info.format & SF_FORMAT_SUBMASK) {
      case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_ULAW: case SF_FORMAT_ALAW: return 1;
      case SF_FORMAT_PCM_16: return 2;
      case SF_FORMAT_PCM_24: return 3;
      case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: return 4;
      case SF_FORMAT_DOUBLE: return 8;
      default: return 0;
    }
  }() * info.channels;
  if (bytesPerFrame <= 0) return std::nullopt;
  auto shortBy = [&](uint64_t claimedBytes, uint64_t holdsBytes) -> std::optional<std::string> {
    if (claimedBytes <= holdsBytes) return std::nullopt;
    return "the header claims " + std::to_string(claimedBytes / bytesPerFrame) + " frames but the file holds " +
           std::to_string(holdsBytes / bytesPerFrame);
  };
  if (std::memcmp(head, ".snd", 4) == 0) {
    const uint32_t offset = Be32(head + 4), size = Be32(head + 8);
    if (size == 0xffffffffu || offset > fileSize) return std::nullopt;  // length not given
    return shortBy(size, fileSize - offset);
  }
  if (std::memcmp(head, "FORM", 4) != 0 || (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
    return std::nullopt;
  for (uint64_t at = 12; at + 8 <= fileSize;) {
    unsigned char chunk[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
    const uint32_t size = Be32(chunk + 4);
    if (std::memcmp(chunk, "SSND", 4) == 0) {
      if (!in.read(reinterpret_cast<char*>(chunk + 8), 4)) return std::nullopt;
      const uint64_t dataAt = at + 16 + Be32(chunk + 8);  // the data offset field skips padding
      const uint64_t claimed = size >= 8 ? size - 8 : 0;
      return shortBy(claimed, fileSize > dataAt ? fileSize - dataAt : 0);
    }
    at += 8 + uint64_t{size} + (size & 1);
  }
  return std::nullopt;
}

// libsndfile keeps the text of the last failed open in one buffer shared by every thread, so
// opens from the parallel decoders take turns; reading the opened files stays parallel.
std::mutex& OpenMutex() {
  static std::mutex m;
  return m;
}

// Replaces samples that are not finite numbers (NaN, infinities) by silence; returns how many.
size_t CleanSamples(std::vector<float>& data) {
  size_t bad = 0;
  for (float& v : data) {
    if (!std::isfinite(v)) {
      v = 0.0f;
      ++bad;
    }
  }
  return bad;
}

Decoded DecodeFile(const std::string& path, const std::string& name, uintmax_t fileSize) {
  if (fileSize == 0) return Refuse("the file is empty");
  if (::access(path.c_str(), R_OK) != 0) return Refuse(std::string("it cannot be opened: ") + std::strerror(errno));
  if (auto fault = CheckWavHeader(path, fileSize)) return Refuse(*fault);

  SF_INFO info{};
  SNDFILE* f = nullptr;
  {
    std::lock_guard lock(OpenMutex());
    f = sf_open(path.c_str(), SFM_READ, &info);
  }
  if (!f) return Refuse("not a readable audio file");
  struct Closer {
    SNDFILE* f;
    ~Closer() { sf_close(f); }
  } closer{f};

  if (info.channels < 1) return Refuse("the header claims 0 channels");
  if (info.channels > kMaxChannels) return Refuse("the header claims " + std::to_string(info.channels) + " channels");
  if (info.samplerate < 1 || info.samplerate > kMaxRate)
    return Refuse("the header claims a sample rate of " + std::to_string(info.samplerate));
  if (info.frames <= 0) return Refuse("it holds no sound");
  if (info.frames > kMaxSamples / info.channels)
    return Refuse("the header claims " + std::to_string(info.frames) + " frames, more than a sound may hold");
  if (info.frames > kMaxSeconds * info.samplerate)
    return Refuse("it lasts " + std::to_string(info.frames / info.samplerate) + " seconds, longer than the " +
                         std::to_string(kMaxSeconds) + "-second limit of a sound");
  if (auto fault = CheckAiffOrAuHeader(path, fileSize, info)) return Refuse(*fault);

  const uint64_t bytes = static_cast<uint64_t>(info.frames) * info.channels * sizeof(float);
  const uint64_t budget = C().budget.load();
  for (uint64_t held = C().decodedBytes.load();;) {
    if (held + bytes > budget)
      return Refuse("decoding it would take the sounds past their memory budget of " + std::to_string(budget >> 20) +
                           " MiB");
    if (C().decodedBytes.compare_exchange_weak(held, held + bytes)) break;
  }
  struct Reservation {
    uint64_t bytes;
    bool kept = false;
    ~Reservation() {
      if (!kept) C().decodedBytes.fetch_sub(bytes);
    }
  } reservation{bytes};

  std::vector<float> data(static_cast<size_t>(info.frames) * info.channels);
  const sf_count_t got = sf_readf_float(f, data.data(), info.frames);
  // MP3 lengths are an estimate from the stream headers; other formats must deliver every frame.
  const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  if (got < info.frames && (!estimated || got <= 0))
    return Refuse("the header claims " + std::to_string(info.frames) + " frames but the file holds " +
                         std::to_string(std::max<sf_count_t>(0, got)));
  data.resize(static_cast<size_t>(got) * info.channels);
  Decoded result;
  if (size_t bad = CleanSamples(data))
    result.note = std::to_string(bad) + " samples are not numbers (NaN or infinite); they play as silence";
  result.clip = AudioClip::FromSamples(name, std::move(data), info.channels, info.samplerate);
  reservation.kept = true;
  return result;
}

Decoded Decode(const std::string& path, const std::string& name, uintmax_t fileSize) {
  C().decodes.fetch_add(1, std::memory_order_relaxed);
  try {
    return DecodeFile(path, name, fileSize);
  } catch (const std::bad_alloc&) {
    Decoded refused;
    try {
      refused.error = "there is not enough memory to decode it";
    } catch (const std::bad_alloc&) {  // not even for the message: the file is still left out
    }
    return refused;
  }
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
  {
    // Helpers that cannot be started (no memory, no threads left) leave their share to this
    // thread; jthreads are joined whatever happens.
    std::vector<std::jthread> pool;
    try {
      pool.reserve(threads);
      for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::exception&) {
    }
    work();
  }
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
    // A file's fault is told once, not again by every screen that lists the folder.
    CacheEntry& entry = cache.entries[l.path];
    const bool tell = warn && !entry.reported;
    if (tell) entry.reported = true;
    if (!l.result->clip) {
      if (tell) Log::Warning("Couldn't load sound '" + l.file + "': " + l.result->error);
      continue;
    }
    if (tell && !l.result->note.empty()) Log::Warning("Sound '" + l.file + "': " + l.result->note);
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
  C().decodedBytes = 0;
}

void Resources::SetMemoryBudget(uint64_t bytes) { C().budget = bytes; }

uint64_t Resources::MemoryBudget() { return C().budget.load(); }

}  // namespace mt
