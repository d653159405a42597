#include "engine/audio/resources.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "engine/core/log.h"
#include "engine/core/service_context.h"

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
};

Decoded Refuse(std::string why) {
  Decoded d;
  d.error = std::move(why);
  return d;
}

struct CacheEntry {
  fs::file_time_type mtime;
  uintmax_t size = 0;
  int outputRate = 0;
  Decoded result;
  bool reported = false;  // its warning has been logged once
};

// The run's sound folder and clips, in the current service context.
struct Cache : ServiceContext::State {
  std::mutex mutex;
  std::map<std::string, CacheEntry> entries;
  std::string soundsDir = "Sounds";
  int outputRate = 0;
  std::atomic<uint64_t> decodes{0};
  // Decoded bytes the clips hold: taken as a clip's decode begins, given back when its samples go.
  std::atomic<uint64_t> decodedBytes{0};
  std::atomic<uint64_t> budget{uint64_t{512} << 20};
#ifdef __EMSCRIPTEN__
  // The clips fetched for the page, by path; a fetch's number is its place here.
  struct Fetch {
    std::string path, file;
    uintmax_t bytes = 0;
    enum {kInFlight, kArrived, kFailed} state = kInFlight;
    bool toldSilent = false;
    // Fetched ahead of any screen (Prefetch): kept undecoded when it comes, and left out of the
    // downloads a screen waits for until one asks for the clip.
    bool ahead = false;
  };
  std::vector<Fetch> fetches;
  std::map<std::string, size_t> fetchByPath;
#endif
};

Cache& C() { return ServiceContext::Get<Cache>(); }

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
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

uint32_t Be32(const unsigned char* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Bytes one sample of a libsndfile subformat takes; 0 for those not stored whole bytes a sample.
int BytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
  }
}

// The fault when a header claims more data bytes than the file holds, in frames; none otherwise.
std::optional<std::string> ShortBy(uint64_t claimedBytes, uint64_t holdsBytes, int bytesPerFrame) {
  if (claimedBytes <= holdsBytes) return std::nullopt;
  const uint64_t frameBytes = static_cast<uint64_t>(bytesPerFrame);
  return "the header claims " + std::to_string(claimedBytes / frameBytes) + " frames but the file holds " +
         std::to_string(holdsBytes / frameBytes);
}

// Walks an AIFF's chunks, from after its FORM header, to its SSND chunk and checks its length.
std::optional<std::string> CheckAiffChunks(std::ifstream& in, uintmax_t fileSize, int bytesPerFrame) {
  for (uint64_t at = 12; at + 8 <= fileSize;) {
    unsigned char chunk[16];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) break;
    const uint32_t size = Be32(chunk + 4);
    if (std::memcmp(chunk, "SSND", 4) == 0) {
      if (!in.read(reinterpret_cast<char*>(chunk + 8), 4)) return std::nullopt;
      const uint64_t dataAt = at + 16 + Be32(chunk + 8);  // the data offset field skips padding
      const uint64_t claimed = size >= 8 ? size - 8 : 0;
      return ShortBy(claimed, fileSize > dataAt ? fileSize - dataAt : 0, bytesPerFrame);
    }
    at += 8 + uint64_t{size} + (size & 1);
  }
  return std::nullopt;
}

// libsndfile also shortens AIFF and AU files quietly when their data is cut off; their headers
// say how much data should follow, so the fault can be named as for WAV.
std::optional<std::string> CheckAiffOrAuHeader(const std::string& path, uintmax_t fileSize, const SF_INFO& info) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12)) return std::nullopt;
  const int bytesPerFrame = BytesPerSample(info.format) * info.channels;
  if (bytesPerFrame <= 0) return std::nullopt;
  if (std::memcmp(head, ".snd", 4) == 0) {
    const uint32_t offset = Be32(head + 4), size = Be32(head + 8);
    if (size == 0xffffffffu || offset > fileSize) return std::nullopt;  // length not given
    return ShortBy(size, fileSize - offset, bytesPerFrame);
  }
  if (std::memcmp(head, "FORM", 4) != 0 ||
      (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0))
    return std::nullopt;
  return CheckAiffChunks(in, fileSize, bytesPerFrame);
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

struct SndFile {
  SNDFILE* f = nullptr;
  SF_INFO info{};
  explicit SndFile(const std::string& path) {
    std::lock_guard lock(OpenMutex());
    f = sf_open(path.c_str(), SFM_READ, &info);
  }
  ~SndFile() {
    if (f) sf_close(f);
  }
};

// Frames a clip of `frames` at `rate` has once converted to `outputRate` (0: kept as it is).
int64_t ConvertedFrames(int64_t frames, int rate, int outputRate) {
  if (outputRate <= 0 || outputRate == rate) return frames;
  return std::max<int64_t>(1, std::llround(static_cast<double>(frames) * outputRate / rate));
}

// Converts interleaved samples to `outputRate` with libsamplerate's band-limited sinc converter,
// to exactly ConvertedFrames frames.
std::vector<float> Convert(const std::vector<float>& in, int channels, int rate, int outputRate) {
  const int64_t frames = static_cast<int64_t>(in.size() / static_cast<size_t>(channels));
  const int64_t want = ConvertedFrames(frames, rate, outputRate);
  std::vector<float> out(SampleCount(want + 64, channels), 0.0f);
  SRC_DATA d{};
  d.data_in = in.data();
  d.input_frames = static_cast<long>(frames);
  d.data_out = out.data();
  d.output_frames = static_cast<long>(want + 64);
  d.src_ratio = static_cast<double>(outputRate) / rate;
  d.end_of_input = 1;
  if (src_simple(&d, SRC_SINC_MEDIUM_QUALITY, channels) != 0) return {};
  out.resize(SampleCount(want, channels), 0.0f);
  return out;
}

// Whether a file's samples are kept as they are decoded, in 16 bits: 16-bit PCM of one or two
// channels that needs no conversion to the output rate. Reading those as floats gives v / 32768
// for each value v, which the mixer works out from the 16-bit value, so half the memory plays
// the same sound.
bool Keeps16(const SF_INFO& info, int outputRate) {
  return (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 &&
         (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG && info.channels <= 2 &&
         (outputRate <= 0 || outputRate == info.samplerate);
}

// Reads every frame of `sf` into `data` (float or 16-bit values) in blocks, growing with what
// arrives: a header that lies about its length costs the frames the file really holds, not the
// ones it claims. Gives the frames read.
template <class T>
sf_count_t ReadAll(SNDFILE* f, const SF_INFO& info, std::vector<T>& data) {
  constexpr sf_count_t kBlock = 1 << 16;
  data.reserve(SampleCount(std::min<sf_count_t>(info.frames, kBlock * 16), info.channels));
  sf_count_t got = 0;
  while (got < info.frames) {
    const sf_count_t want = std::min(kBlock, info.frames - got);
    data.resize(SampleCount(got + want, info.channels));
    T* at = data.data() + SampleCount(got, info.channels);
    sf_count_t n;
    if constexpr (std::is_same_v<T, int16_t>)
      n = sf_readf_short(f, at, want);
    else
      n = sf_readf_float(f, at, want);
    if (n <= 0) break;
    got += n;
    if (n < want) break;
  }
  data.resize(SampleCount(got, info.channels));
  return got;
}

// The samples of a file that Probe found usable, converted to `outputRate`; null (with the
// reason in `error`) when the data turns out short. `cleaned` counts the samples that were not
// numbers and now play as silence.
std::shared_ptr<ClipBuffer> ReadSamples(const std::string& path, int outputRate, std::string* error, size_t* cleaned) {
  SndFile sf(path);
  const SF_INFO& info = sf.info;
  if (!sf.f || info.channels < 1 || info.frames <= 0) {
    *error = "not a readable audio file";
    return nullptr;
  }
  // MP3 lengths are an estimate from the stream headers; other formats must deliver every frame.
  const bool estimated = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  auto complete = [&](sf_count_t got) {
    if (got >= info.frames || (estimated && got > 0)) return true;
    *error = "the header claims " + std::to_string(info.frames) + " frames but the file holds " +
             std::to_string(std::max<sf_count_t>(0, got));
    return false;
  };
  if (Keeps16(info, outputRate)) {
    std::vector<int16_t> pcm;
    if (!complete(ReadAll(sf.f, info, pcm))) return nullptr;
    pcm.resize(SampleCount(info.frames, info.channels), 0);
    return ClipBuffer::Make16(std::move(pcm), info.channels, info.samplerate);
  }
  std::vector<float> data;
  if (!complete(ReadAll(sf.f, info, data))) return nullptr;
  data.resize(SampleCount(info.frames, info.channels), 0.0f);
  *cleaned = CleanSamples(data);
  int rate = info.samplerate;
  if (outputRate > 0 && outputRate != rate) {
    data = Convert(data, info.channels, rate, outputRate);
    if (data.empty()) {
      *error = "its sample rate couldn't be converted";
      return nullptr;
    }
    rate = outputRate;
  }
  return ClipBuffer::Make(std::move(data), info.channels, rate);
}

// A clip's share of the sounds' memory budget, held as long as its samples live.
class BudgetShare {
 public:
  // A share of `bytes`, or an empty one when they do not fit beside what the clips hold.
  static BudgetShare Take(uint64_t bytes) {
    const uint64_t budget = C().budget.load();
    for (uint64_t held = C().decodedBytes.load();;) {
      if (held + bytes > budget) return BudgetShare(0);
      if (C().decodedBytes.compare_exchange_weak(held, held + bytes)) return BudgetShare(bytes);
    }
  }
  BudgetShare(BudgetShare&& o) noexcept : bytes_(std::exchange(o.bytes_, 0)) {}
  BudgetShare& operator=(BudgetShare&&) = delete;
  ~BudgetShare() {
    if (bytes_) C().decodedBytes.fetch_sub(bytes_);
  }
  explicit operator bool() const { return bytes_ != 0; }

 private:
  explicit BudgetShare(uint64_t bytes) : bytes_(bytes) {}
  uint64_t bytes_;
};

// Decoded samples together with the share of the budget they hold.
struct SharedSamples {
  std::shared_ptr<ClipBuffer> buffer;
  BudgetShare share;
};

// What a listed clip needs to make its samples: the file, the shape the listing promised and the
// bytes that shape takes decoded (the stereo downmix of more than two channels included).
struct ClipSource {
  std::string path, file;
  int outputRate = 0;
  int64_t frames = 0;
  int channels = 1;
  int64_t fileFrames = 0;  // before conversion to the output rate
  bool remote = false;     // listed from the page's manifest: its bytes are fetched when first asked for
  uintmax_t fileBytes = 0;
  bool keeps16 = false;  // held as 16-bit samples (Keeps16)
  uint64_t Bytes() const {
    if (keeps16) return SampleCount(frames, channels) * sizeof(int16_t);
    return SampleCount(frames, channels + (channels > 2 ? 2 : 0)) * sizeof(float);
  }
  // What decoding takes at its peak: the file's samples and, when converted, the result beside them.
  uint64_t PeakBytes() const {
    return Bytes() + (fileFrames != frames ? SampleCount(fileFrames, channels) * sizeof(float) : 0);
  }
};

// Whether `bytes` more leave some room in a limited address space (RLIMIT_AS): the clips are not
// to take the last of it, which the screens, the mixer and the decoder's own library need. Always
// true when the address space is not limited.
bool LeavesRoom(uint64_t bytes) {
  constexpr uint64_t kHeadroom = uint64_t{24} << 20;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  if (!(statm >> pages)) return true;
  const uint64_t used = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  return used + bytes + kHeadroom <= limit.rlim_cur;
}

std::string MiB(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1 << 20));
  return text;
}

#ifdef __EMSCRIPTEN__
// The page (web/clips.js) fetches file `path` of `bytes` bytes into the file system under its own
// name and then calls mt_web_clip_arrived with `id` and whether it came.
EM_JS(void, mt_web_fetch_clip, (int id, const char* path, double bytes),
      { Module.musictoyFetchClip(id, UTF8ToString(path), bytes); });
// The same at low priority, queued behind every fetch a screen waits for.
EM_JS(void, mt_web_prefetch_clip, (int id, const char* path, double bytes),
      { Module.musictoyPrefetchClip(id, UTF8ToString(path), bytes); });
// A screen asks for a clip fetched ahead: it now counts among the bytes the screen waits for, and
// starts at once if it was still queued.
EM_JS(void, mt_web_clip_wanted, (int id), { Module.musictoyClipWanted(id); });

// Whether a clip listed from the manifest has its bytes in the file system. The first ask starts
// the fetch; an ask while it is on the way (a pad pressed before its sound arrived) is told once.
// The clip plays silence until its bytes are there.
enum class Bytes { kHere, kComing, kFailed };
Bytes RemoteBytes(const ClipSource& src) {
  Cache& cache = C();
  std::lock_guard lock(cache.mutex);
  auto it = cache.fetchByPath.find(src.path);
  if (it == cache.fetchByPath.end()) {
    const size_t id = cache.fetches.size();
    cache.fetches.push_back({.path = src.path, .file = src.file, .bytes = src.fileBytes});
    cache.fetchByPath.emplace(src.path, id);
    mt_web_fetch_clip(static_cast<int>(id), src.path.c_str(), static_cast<double>(src.fileBytes));
    return Bytes::kComing;
  }
  Cache::Fetch& f = cache.fetches[it->second];
  if (f.ahead) {  // the first ask of a clip fetched ahead: as the first ask of any other
    f.ahead = false;
    mt_web_clip_wanted(static_cast<int>(it->second));
    if (f.state == Cache::Fetch::kInFlight) return Bytes::kComing;
  }
  if (f.state == Cache::Fetch::kArrived) return Bytes::kHere;
  if (f.state == Cache::Fetch::kFailed) return Bytes::kFailed;
  if (!f.toldSilent) {
    f.toldSilent = true;
    Log::Info("Sound '" + src.file + "' is still downloading; it plays as silence until it arrives");
  }
  return Bytes::kComing;
}
#endif

// The one place a listed clip's samples are made, on the decoding thread. A clip that does not fit
// in the budget, cannot be decoded or meets an allocation that fails anywhere here gives null (it
// then plays silence, which takes no memory) and a warning naming the file; nothing is thrown.
std::shared_ptr<ClipBuffer> LoadClip(const ClipSource& src) noexcept {
  try {
#ifdef __EMSCRIPTEN__
    if (src.remote) {
      const Bytes bytes = RemoteBytes(src);
      if (bytes == Bytes::kComing) return AudioClip::NotYet();
      if (bytes == Bytes::kFailed) {
        Log::Warning("Couldn't load sound '" + src.file + "': it could not be downloaded; it plays as silence");
        return nullptr;
      }
    }
#endif
    BudgetShare share = BudgetShare::Take(src.Bytes());
    if (!share) {
      Log::Warning("Couldn't load sound '" + src.file + "': decoding it (" + MiB(src.Bytes()) +
                   " MiB) would take the sounds past their memory budget of " +
                   std::to_string(C().budget.load() >> 20) + " MiB; it plays as silence");
      return nullptr;
    }
    if (!LeavesRoom(src.PeakBytes())) throw std::bad_alloc();  // told as the failed allocation it would be
    C().decodes.fetch_add(1, std::memory_order_relaxed);
    std::string error;
    size_t cleaned = 0;
    std::shared_ptr<ClipBuffer> b = ReadSamples(src.path, src.outputRate, &error, &cleaned);
    if (cleaned)
      Log::Warning("Sound '" + src.file + "': " + std::to_string(cleaned) +
                   " samples are not numbers (NaN or infinite); they play as silence");
    if (!b) {
      Log::Warning("Couldn't load sound '" + src.file + "': " + error);
      return nullptr;
    }
    if (b->frames != src.frames) {  // a file changed since the listing: its listed length holds
      if (b->Is16()) {
        b->pcm16.resize(SampleCount(src.frames, b->channels), 0);
        b = ClipBuffer::Make16(std::move(b->pcm16), b->channels, b->frequency);
      } else {
        b->data.resize(SampleCount(src.frames, b->channels), 0.0f);
        b = ClipBuffer::Make(std::move(b->data), b->channels, b->frequency);
      }
    }
    // The samples hold their share: it is given back when the last holder lets them go.
    auto held = std::make_shared<SharedSamples>(SharedSamples{std::move(b), std::move(share)});
    return std::shared_ptr<ClipBuffer>(held, held->buffer.get());
  } catch (const std::bad_alloc&) {
    try {
      Log::Warning("Couldn't load sound '" + src.file + "': there is not enough memory to decode it");
    } catch (const std::bad_alloc&) {  // not even for the message: the clip still plays silence
    }
    return nullptr;
  }
}

// Reads only the header: whether the file is usable sound, and a deferred clip that decodes it on
// first use.
Decoded Probe(const std::string& path, const std::string& name, const std::string& file, uintmax_t fileSize,
              int outputRate) {
  if (fileSize == 0) return Refuse("the file is empty");
  if (::access(path.c_str(), R_OK) != 0) return Refuse(std::string("it cannot be opened: ") + std::strerror(errno));
  if (auto fault = CheckWavHeader(path, fileSize)) return Refuse(*fault);
  SndFile sf(path);
  const SF_INFO& info = sf.info;
  if (!sf.f) return Refuse("not a readable audio file");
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
  const int rate = outputRate > 0 ? outputRate : info.samplerate;
  // The budget is taken when the clip is decoded: a listed file nobody plays costs nothing.
  ClipSource src{.path = path,
                 .file = file,
                 .outputRate = outputRate,
                 .frames = ConvertedFrames(info.frames, info.samplerate, outputRate),
                 .channels = info.channels,
                 .fileFrames = info.frames,
                 .keeps16 = Keeps16(info, outputRate)};
  const int64_t frames = src.frames;
  return {AudioClip::Deferred(name, frames, info.channels, rate, [src = std::move(src)] { return LoadClip(src); }), {}};
}

// How many clips are decoded at once. Each helper thread takes address space of its own (its
// stack, a malloc arena of up to 64 MiB), and libsndfile does not survive every failed allocation
// inside its open; so when the process's address space is limited, the clips are decoded one at a
// time on the asking thread, and no decode holds memory while another opens its file.
size_t DecodingThreads() {
  constexpr rlim_t kRoomy = rlim_t{4} << 30;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kRoomy) return 1;
  return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

struct Listed {
  std::string path;
  std::string file;  // file name
  std::string name;  // without extension
  fs::file_time_type mtime;
  uintmax_t size = 0;
  const Decoded* result = nullptr;
  // A clip of the page's manifest: its header as the manifest gives it.
  bool remote = false;
  int64_t frames = 0;
  int channels = 0, rate = 0;
};

#ifdef __EMSCRIPTEN__
// The page ships a sound folder as a manifest (tools/webclips writes it): one line per clip,
// "<file> <bytes> <frames> <channels> <rate>". Its clips are listed from it whether their bytes are
// in the folder yet or not (they arrive as screens ask for them), so a listing is the same from the
// first frame on. The file system is the page's memory: reading the manifest costs no I/O.
void AddManifest(const std::string& directory, std::vector<Listed>& files) {
  std::ifstream in(fs::path(directory) / ".manifest");
  if (!in) return;
  std::vector<Listed> listed;
  Listed l;
  while (in >> l.file >> l.size >> l.frames >> l.channels >> l.rate) {
    std::error_code ec;
    l.path = fs::absolute(fs::path(directory) / l.file, ec).lexically_normal().string();
    l.name = fs::path(l.file).stem().string();
    l.mtime = {};
    l.remote = true;
    listed.push_back(l);
  }
  // A clip whose bytes have arrived stays the manifest's.
  std::erase_if(files, [&](const Listed& f) {
    return std::any_of(listed.begin(), listed.end(), [&](const Listed& m) { return m.file == f.file; });
  });
  files.insert(files.end(), listed.begin(), listed.end());
}
#endif

// A clip of the page's manifest, from the header the manifest gives; its bytes come when first
// asked for.
Decoded ProbeRemote(const Listed& l, int outputRate) {
  if (l.channels < 1 || l.channels > kMaxChannels || l.rate < 1 || l.rate > kMaxRate || l.frames <= 0 ||
      l.frames > kMaxSamples / l.channels || l.frames > kMaxSeconds * l.rate)
    return Refuse("the manifest gives it an unusable header");
  ClipSource src{.path = l.path,
                 .file = l.file,
                 .outputRate = outputRate,
                 .frames = ConvertedFrames(l.frames, l.rate, outputRate),
                 .channels = l.channels,
                 .fileFrames = l.frames,
                 .remote = true,
                 .fileBytes = l.size};
  const int64_t frames = src.frames;
  const int rate = outputRate > 0 ? outputRate : l.rate;
  return {AudioClip::Deferred(l.name, frames, l.channels, rate, [src = std::move(src)] { return LoadClip(src); }), {}};
}

// The visible regular files of `directory`, by name, then file name.
std::vector<Listed> ListFiles(const std::string& directory) {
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
#ifdef __EMSCRIPTEN__
  AddManifest(directory, files);
#endif
  std::sort(files.begin(), files.end(),
            [](const Listed& a, const Listed& b) { return a.name != b.name ? a.name < b.name : a.file < b.file; });
  return files;
}

// Points every file at its cached probe, probing those new or changed; the cache's mutex is held.
void ProbeListed(Cache& cache, std::vector<Listed>& files) {
  // Only headers are read here; the samples wait until a screen asks for the clip.
  for (Listed& l : files) {
    auto it = cache.entries.find(l.path);
    if (it == cache.entries.end() || it->second.mtime != l.mtime || it->second.size != l.size ||
        it->second.outputRate != cache.outputRate) {
      CacheEntry& entry = cache.entries[l.path];
      entry.mtime = l.mtime;
      entry.size = l.size;
      entry.outputRate = cache.outputRate;
      entry.result =
          l.remote ? ProbeRemote(l, cache.outputRate) : Probe(l.path, l.name, l.file, l.size, cache.outputRate);
      l.result = &entry.result;
    } else {
      l.result = &it->second.result;
    }
  }
}

// The probed files' clips, the first of each name; faults and clashes logged when `warn`.
std::vector<AudioClipPtr> KeepClips(Cache& cache, const std::vector<Listed>& files, bool warn) {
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

std::vector<AudioClipPtr> LoadDirectory(const std::string& directory, bool warn) {
  std::vector<Listed> files = ListFiles(directory);
  Cache& cache = C();
  std::unique_lock lock(cache.mutex);
  ProbeListed(cache, files);
  return KeepClips(cache, files, warn);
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

#ifdef __EMSCRIPTEN__
EM_JS(double, mt_web_clip_bytes_arrived, (), { return Module.musictoyClips ? Module.musictoyClips.arrived : 0; });

// A fetch has ended: a clip whose bytes came is decoded now, between two frames, so its next play
// sounds and no press waits for the decode.
void ClipArrived(int id, bool ok) {
  AudioClipPtr clip;
  Cache& cache = C();
  {
    std::lock_guard lock(cache.mutex);
    if (id < 0 || static_cast<size_t>(id) >= cache.fetches.size()) return;
    Cache::Fetch& f = cache.fetches[static_cast<size_t>(id)];
    f.state = ok ? Cache::Fetch::kArrived : Cache::Fetch::kFailed;
    if (f.ahead) {
      // Nobody asked for it yet: the bytes wait in the file system and are decoded when a screen
      // asks. One that failed is forgotten, so that ask fetches it again.
      if (ok) {
        Log::Info("Sound '" + f.file + "' was fetched ahead (" + std::to_string(f.bytes) + " bytes)");
      } else {
        cache.fetchByPath.erase(f.path);
      }
      return;
    }
    auto it = cache.entries.find(f.path);
    if (it != cache.entries.end()) clip = it->second.result.clip;
  }
  if (!clip || clip->Loaded()) return;
  const double start = emscripten_get_now();
  clip->LoadAudioData();  // a failed fetch: the clip is told as not downloaded and plays silence
  if (!ok) return;
  char ms[32];
  std::snprintf(ms, sizeof ms, "%.1f", emscripten_get_now() - start);
  Log::Info("Sound '" + clip->Name() + "' arrived and was decoded in " + ms + " ms");
}
#endif

}  // namespace

Resources::Downloads Resources::ClipDownloads() {
  Downloads d;
#ifdef __EMSCRIPTEN__
  std::lock_guard lock(C().mutex);
  for (const Cache::Fetch& f : C().fetches) {
    if (f.ahead) continue;
    d.wanted += f.bytes;
    if (f.state == Cache::Fetch::kInFlight) ++d.inFlight;
  }
  d.arrived = std::min(d.wanted, static_cast<uint64_t>(mt_web_clip_bytes_arrived()));
#endif
  return d;
}

void Resources::Prefetch(const std::vector<std::string>& names) {
#ifdef __EMSCRIPTEN__
  if (names.empty()) return;
  std::vector<Listed> files = ListFiles(SoundsDir());
  Cache& cache = C();
  std::lock_guard lock(cache.mutex);
  for (const std::string& name : names) {
    auto l = std::find_if(files.begin(), files.end(), [&](const Listed& f) { return f.remote && f.name == name; });
    if (l == files.end() || cache.fetchByPath.count(l->path)) continue;  // not the manifest's, or fetched
    const size_t id = cache.fetches.size();
    cache.fetches.push_back({.path = l->path, .file = l->file, .bytes = l->size, .ahead = true});
    cache.fetchByPath.emplace(l->path, id);
    mt_web_prefetch_clip(static_cast<int>(id), l->path.c_str(), static_cast<double>(l->size));
  }
#else
  (void)names;  // the desktop's sound folder is on disk whole
#endif
}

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
    if (clip->Name() == name) return clip;
  return nullptr;
}

std::vector<AudioClipPtr> Resources::LoadFolder(const std::string& directory) { return LoadDirectory(directory, true); }

std::optional<Resources::FileInfo> Resources::ReadInfo(const std::string& path) {
  SndFile sf(path);
  if (!sf.f || sf.info.channels < 1 || sf.info.samplerate < 1 || sf.info.frames < 0) return std::nullopt;
  return FileInfo{sf.info.frames, sf.info.channels, sf.info.samplerate};
}

AudioClipPtr Resources::LoadFile(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  const std::string file = fs::path(path).filename().string();
  int outputRate = 0;
  {
    std::lock_guard lock(C().mutex);  // a screen may open its file on a worker thread
    outputRate = C().outputRate;
  }
  Decoded probe = ec ? Refuse("it cannot be opened: " + ec.message())
                     : Probe(path, fs::path(path).stem().string(), file, size, outputRate);
  if (!probe.clip) {
    Log::Warning("Couldn't load sound '" + file + "': " + probe.error);
    return nullptr;
  }
  // Probe reserved the clip's share of the cache's budget; this clip is not the cache's.
  C().decodedBytes.fetch_sub(SampleCount(probe.clip->Samples(), probe.clip->Channels()) * sizeof(float));
  if (!probe.clip->LoadAudioData()) return nullptr;
  return probe.clip;
}

void Resources::SetOutputRate(int rate) {
  std::lock_guard lock(C().mutex);
  C().outputRate = std::max(0, rate);
}

int Resources::OutputRate() { return C().outputRate; }

void Resources::LoadAudioData(const std::vector<AudioClipPtr>& clips) {
  std::vector<const AudioClip*> todo;
  std::vector<std::shared_ptr<ClipBuffer>> decoded;
  try {
    for (const AudioClipPtr& c : clips)
      if (c && !c->Loaded() && std::find(todo.begin(), todo.end(), c.get()) == todo.end()) todo.push_back(c.get());
    decoded.resize(todo.size());
  } catch (const std::bad_alloc&) {
    // No room even for the lists: one clip after another on this thread (each loader copes alone).
    for (const AudioClipPtr& c : clips)
      if (c) c->LoadAudioData();
    return;
  }
  // Decoding is independent per clip; a few threads shorten a screen's start. The clips take their
  // samples on this thread once every decode is done.
  const size_t threads = std::min<size_t>(todo.size(), DecodingThreads());
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < todo.size();) decoded[i] = todo[i]->load_();
  };
#ifdef __EMSCRIPTEN__
  // A browser tab has this thread alone.
  (void)threads;
  work();
#else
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
#endif
  for (size_t i = 0; i < todo.size(); ++i) todo[i]->Adopt(std::move(decoded[i]));
}

uint64_t Resources::DecodeCount() { return C().decodes.load(); }

void Resources::ClearCache() {
  std::lock_guard lock(C().mutex);
  C().entries.clear();  // samples still held elsewhere keep their share until they go
}

void Resources::SetMemoryBudget(uint64_t bytes) { C().budget = bytes; }

uint64_t Resources::MemoryBudget() { return C().budget.load(); }

}  // namespace mt

#ifdef __EMSCRIPTEN__
// Called by the page (web/clips.js) when the bytes of fetch `id` are in the file system, or
// could not be had (`ok` 0).
extern "C" EMSCRIPTEN_KEEPALIVE void mt_web_clip_arrived(int id, int ok) { mt::ClipArrived(id, ok != 0); }
#endif
