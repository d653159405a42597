// An hour of play on each screen of the real musictoy binary, headless (one simulated hour is
// 216000 frames at 60 fps; the headless clock runs as fast as the machine does):
//   bench_soak [--app PATH] [--screens menu,launchpad,drumkit,dj,rhythm] [--minutes 60]
//              [--seed N] [--max-growth-mb 64] [--warmup-min 10] [--disk-limit-mb 64]
//              [--timeout-s 1800] [--keep] [--without takes,windows,switches,scratch,trips]
// For each screen a short first run dumps the screen's objects; from the dump a seeded random
// script of plausible play is made (pad clicks, holds and keys on the screen's own pads, the
// screen's windows opened and closed, its switches, and now and then a trip to another screen
// and back), and a second run plays it while this program
//   - samples the child's VmRSS and VmHWM from /proc about every 10 ms, each sample tied to
//     the simulated time reached (the frames in the recorded output so far),
//   - reads the output mix (--record-output) while it is written, keeps one peak per frame, and
//     punches out the part of the file it has read, so the hour's WAV never takes more than a
//     few megabytes of disk (the file stays sparse; it is deleted at the end),
//   - counts the objects in the screen's dump at the end and reads the voices the mixer still
//     holds from the app's exit line (MUSICTOY_AUDIO_STATS).
// Checks (any failure makes the exit code 1):
//   - memory: the median VmRSS of the last 5 simulated minutes is at most --max-growth-mb above
//     the median of the 5 minutes from --warmup-min on (by then the screen's clips and the other
//     screen's, from the first trip, are decoded; the app keeps decoded clips for the whole run);
//   - sound: after every press that plays a one-shot (or a song, or while the menu's music or
//     the rhythm game's song is on) some frame within the next quarter second peaks above
//     -60 dBFS; after each trip away and back the first sound that follows a silence is found
//     and the script's frames are counted from it again (a scene load takes frames of its own);
//   - level: no sample of the hour above -1 dBFS (the master limiter's ceiling);
//   - leaks: objects at the end at most twice those at the start, at most 256 voices busy.
// Results go to standard output (figures in bench/soak/README.md); MT_KEEP=1 (or --keep) keeps
// each run's folder (the scripts and the app's logs; the recording is deleted in any case).
#include <fcntl.h>
#include <linux/falloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFps = 60;
constexpr int kFrameSamples = 48000 / kFps;
constexpr float kSoundFloor = 1e-3f;                  // -60 dBFS: "it sounds"
constexpr float kSilence = 1e-4f;                     // below this a frame is silent
constexpr int kSilentRun = 60;                        // frames of silence before the sound a trip is timed by
constexpr int kCheckWindow = 15;                      // frames after a press in which it must be heard
constexpr size_t kMaxScriptBytes = 1 << 20;           // the script runner's limit
const double kCeiling = std::pow(10.0, -1.0 / 20.0);  // -1 dBFS

struct Options {
  std::string app = MT_MUSICTOY_BIN;
  std::vector<std::string> screens = {"menu", "launchpad", "drumkit", "dj", "rhythm"};
  double minutes = 60;
  uint64_t seed = 1;
  // Above what the recorder's takes make the allocator keep in an hour (README.md).
  double maxGrowthMb = 64;
  double warmupMinutes = 10;
  double diskLimitMb = 64;
  double timeoutSeconds = 1800;
  bool keep = std::getenv("MT_KEEP") != nullptr;
  std::vector<std::string> without;
};

std::string Number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// ------------------------------------------------------------------ the child process

struct Child {
  pid_t pid = -1;
  int out = -1;  // its standard output
};

Child Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const fs::path& errPath) {
  std::vector<std::string> env = mt::e2e::EnvironmentWith(extraEnv);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Child c;
  if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  c.out = fds[0];
  fcntl(c.out, F_SETFL, O_NONBLOCK);
  return c;
}

std::vector<std::string> AppArgs(const Options& o, const fs::path& dir, const std::string& scene,
                                 const fs::path& script, uint64_t seed) {
  return {o.app,         "--headless",
          "--seed",      std::to_string(seed),
          "--data-dir",  (dir / "data").string(),
          "--music-dir", (dir / "music").string(),
          "--scene",     scene,
          "--script",    script.string()};
}

struct MemSample {
  int64_t frames = 0;  // simulated frames reached
  long rssKb = 0, hwmKb = 0;
};

constexpr double kMedianMinutes = 5;

// The median VmRSS of the samples taken while the run was between two frames, or -1.
long MedianRss(const std::vector<MemSample>& mem, int64_t from, int64_t to) {
  std::vector<long> v;
  for (const MemSample& m : mem)
    if (m.frames >= from && m.frames < to) v.push_back(m.rssKb);
  if (v.empty()) return -1;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

bool ReadMemory(pid_t pid, long& rss, long& hwm) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  if (!f) return false;
  std::string line;
  rss = hwm = -1;
  while (std::getline(f, line)) {
    if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
  }
  return rss >= 0 && hwm >= 0;
}

// ------------------------------------------------------------------ the recorded output, as it grows

// Reads a 16-bit stereo WAV while libsndfile writes it: one peak (both channels) per frame of
// the game, and the bytes read are given back to the file system (never the header's block,
// which libsndfile rewrites when it closes the file).
class OutputReader {
 public:
  explicit OutputReader(fs::path path) : path_(std::move(path)) {}
  ~OutputReader() {
    if (fd_ >= 0) close(fd_);
  }
  // Reads what has been written; false on a problem (written to `error`).
  bool Poll(std::string& error) {
    if (fd_ < 0) {
      fd_ = open(path_.c_str(), O_RDWR);
      if (fd_ < 0) return true;  // not there yet
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) return true;
    allocatedMax_ = std::max<int64_t>(allocatedMax_, static_cast<int64_t>(st.st_blocks) * 512);
    if (dataStart_ < 0 && !FindData(st.st_size, error)) return error.empty();
    const int64_t frameBytes = kFrameSamples * 4;
    std::vector<int16_t> buf(kFrameSamples * 2 * 64);
    while (true) {
      const int64_t available = st.st_size - (dataStart_ + consumed_);
      const int64_t frames = std::min<int64_t>(available / frameBytes, 64);
      if (frames <= 0) break;
      const ssize_t got = pread(fd_, buf.data(), frames * frameBytes, dataStart_ + consumed_);
      if (got != frames * frameBytes) break;
      for (int64_t f = 0; f < frames; ++f) {
        int peak = 0;
        for (int i = 0; i < kFrameSamples * 2; ++i)
          peak = std::max(peak, std::abs(static_cast<int>(buf[f * kFrameSamples * 2 + i])));
        peaks_.push_back(peak / 32768.0f);
      }
      consumed_ += frames * frameBytes;
    }
    // Hand back whole blocks already read, a few megabytes at a time.
    const int64_t upTo = ((dataStart_ + consumed_) / 4096) * 4096;
    if (upTo - punched_ >= (4 << 20)) {
      if (fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, punched_, upTo - punched_) != 0) {
        error = std::string("punching out what was read failed: ") + std::strerror(errno);
        return false;
      }
      punched_ = upTo;
    }
    return true;
  }
  const std::vector<float>& peaks() const { return peaks_; }
  int64_t allocatedMax() const { return allocatedMax_; }
  // Bytes of the file on disk now.
  int64_t allocatedNow() const {
    struct stat st {};
    return (fd_ >= 0 && fstat(fd_, &st) == 0) ? static_cast<int64_t>(st.st_blocks) * 512 : 0;
  }

 private:
  bool FindData(int64_t size, std::string& error) {
    if (size < 44) return false;
    char head[4096];
    const ssize_t n = pread(fd_, head, std::min<int64_t>(size, sizeof head), 0);
    if (n < 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
      if (n >= 12) error = "the recording is not a WAV file";
      return false;
    }
    int64_t at = 12;
    while (at + 8 <= n) {
      uint32_t len;
      std::memcpy(&len, head + at + 4, 4);
      if (std::memcmp(head + at, "fmt ", 4) == 0 && at + 24 <= n) {
        uint16_t channels, bits;
        uint32_t rate;
        std::memcpy(&channels, head + at + 10, 2);
        std::memcpy(&rate, head + at + 12, 4);
        std::memcpy(&bits, head + at + 22, 2);
        if (channels != 2 || bits != 16 || rate != 48000) {
          error = "the recording is not 16-bit stereo at 48 kHz";
          return false;
        }
      }
      if (std::memcmp(head + at, "data", 4) == 0) {
        dataStart_ = at + 8;
        punched_ = 4096;  // the header's block stays
        return true;
      }
      at += 8 + len + (len & 1);
    }
    return false;
  }

  fs::path path_;
  int fd_ = -1;
  int64_t dataStart_ = -1, consumed_ = 0, punched_ = 0, allocatedMax_ = 0;
  std::vector<float> peaks_;
};

// ------------------------------------------------------------------ what is on a screen

struct DumpObject {
  std::string path;
  bool active = false;
  std::vector<std::string> classes;
  std::string info;
  bool Has(const std::string& cls) const { return std::find(classes.begin(), classes.end(), cls) != classes.end(); }
  // A label's text="..." (the first), or "".
  std::string Text() const {
    const size_t at = info.find("text=\"");
    if (at == std::string::npos) return {};
    const size_t end = info.find('"', at + 6);
    return info.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
  }
};

class Screen {
 public:
  explicit Screen(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      std::istringstream in(line);
      DumpObject o;
      std::string state;
      if (!(in >> o.path >> state)) continue;
      o.active = state == "active";
      std::string rest;
      std::getline(in, rest);
      const size_t open = rest.find('['), close = rest.find(']');
      if (open != std::string::npos && close != std::string::npos) {
        std::istringstream cls(rest.substr(open + 1, close - open - 1));
        for (std::string c; cls >> c;) o.classes.push_back(c);
        o.info = rest.substr(close + 1);
      }
      index_[o.path] = objects_.size();
      objects_.push_back(std::move(o));
    }
  }
  const DumpObject* Find(const std::string& path) const {
    auto it = index_.find(path);
    return it == index_.end() ? nullptr : &objects_[it->second];
  }
  bool Exists(const std::string& path) const { return Find(path) != nullptr; }
  std::vector<const DumpObject*> WithClass(const std::string& cls, bool activeOnly = true) const {
    std::vector<const DumpObject*> out;
    for (const DumpObject& o : objects_)
      if (o.Has(cls) && (o.active || !activeOnly)) out.push_back(&o);
    return out;
  }
  std::string ChildText(const std::string& path, const std::string& child) const {
    const DumpObject* o = Find(path + "/" + child);
    return o ? o->Text() : std::string();
  }
  size_t size() const { return objects_.size(); }

 private:
  std::vector<DumpObject> objects_;
  std::map<std::string, size_t> index_;
};

// ------------------------------------------------------------------ plausible play

enum class Kind { OneShot, Hold, Toggle, Song };

struct Pad {
  std::string path, key;
  Kind kind;
  bool shown = true;  // on screen when it opened
};

struct Window {
  std::string open, close;
};

struct Profile {
  std::string scene, away;  // `away`: the screen of the trips, silent when nothing is pressed
  std::vector<Pad> pads;
  std::vector<Window> windows;
  std::vector<std::string> switches;  // clicks that change what plays but are not checked
  std::string disc;                   // the DJ's record (touched and dragged)
  float discX = 0, discY = 0;
  std::string musicSwitch;  // the menu's music
  bool musicOn = false;
  bool soundsOnOpen = false;  // the screen sounds by itself once open (menu, rhythm)
  std::string playAgain;      // the rhythm game's restart
  std::string sync;           // a one-shot (or song) pressed after each trip back
  std::string recorder;       // the recorder bar (takes are made and played back, never saved)
  std::string latch;          // the launchpad's latch: while on, a hold pad's press may stop it
  bool trips = true;
};

// Leaves out kinds of play (--without), to find which one a change in memory follows.
bool LeaveOut(Profile& p, const std::string& what) {
  if (what == "takes")
    p.recorder.clear();
  else if (what == "windows")
    p.windows.clear();
  else if (what == "switches")
    p.switches.clear();
  else if (what == "scratch")
    p.disc.clear();
  else if (what == "trips")
    p.trips = false;
  else
    return false;
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void AddIf(const Screen& s, std::vector<std::string>& to, const std::string& path) {
  if (s.Exists(path)) to.push_back(path);
}
void AddWindowIf(const Screen& s, std::vector<Window>& to, const std::string& open, const std::string& close) {
  if (s.Exists(open) && s.Exists(close)) to.push_back({open, close});
}

Profile MakeProfile(const std::string& scene, const Screen& s) {
  Profile p;
  p.scene = scene;
  p.away = scene == "launchpad" ? "drumkit" : "launchpad";
  if (scene == "launchpad") {
    for (const DumpObject* o : s.WithClass("SoundButtonDubstep")) {
      const std::string how = s.ChildText(o->path, "HowToPlay");
      const Kind k = how.empty() ? Kind::OneShot : how == "hold" ? Kind::Hold : Kind::Toggle;
      p.pads.push_back({o->path, Lower(s.ChildText(o->path, "KeyHint")), k});
    }
    AddIf(s, p.switches, "Launchpad/GameWindow/LoopControls/Latch");
    AddIf(s, p.switches, "Launchpad/GameWindow/LoopControls/StopAll");
    AddWindowIf(s, p.windows, "Launchpad/GameWindow/TopBar/Help", "Launchpad/HelpWindow/Panel/Close");
  } else if (scene == "drumkit") {
    for (const DumpObject* o : s.WithClass("SoundButtonDrumKit")) {
      const bool loop = s.Exists(o->path + "/LoopMark");
      const bool hold = s.ChildText(o->path, "Caption").find("(hold)") != std::string::npos;
      p.pads.push_back({o->path, Lower(s.ChildText(o->path, "KeyHint")),
                        !loop  ? Kind::OneShot
                        : hold ? Kind::Hold
                               : Kind::Toggle});
    }
    AddIf(s, p.switches, "DrumKit/TopBar/StopAll");
    AddWindowIf(s, p.windows, "DrumKit/Kit/RideLocked", "DrumKit/Rewards/SimpleLockDialog/Panel/Close");
  } else if (scene == "dj") {
    for (const DumpObject* o : s.WithClass("SelectSong"))
      p.pads.push_back({o->path, Lower(s.ChildText(o->path, "KeyHint")), Kind::Song});
    for (const DumpObject* o : s.WithClass("SelectBeats"))
      p.pads.push_back({o->path, Lower(s.ChildText(o->path, "KeyHint")), Kind::Toggle});
    AddIf(s, p.switches, "DJ/Console/Deck/Vinyl");
    AddWindowIf(s, p.windows, "DJ/Console/TopBar/Help", "DJ/Help/Panel/Close");
    AddWindowIf(s, p.windows, "DJ/Console/Songs/MoreSongs", "DJ/Playlist/Panel/Close");
    if (const DumpObject* d = s.Find("DJ/Console/Deck/Disc")) {
      int x, y, w, h;
      const size_t at = d->info.find("rect=");
      if (at != std::string::npos && std::sscanf(d->info.c_str() + at, "rect=%d,%d,%d,%d", &x, &y, &w, &h) == 4) {
        p.disc = d->path;
        p.discX = x + w / 2.0f;
        p.discY = y + h / 2.0f;
      }
    }
  } else if (scene == "rhythm") {
    // The pads of every mode and the set and mode choices: what is not on screen at the moment
    // (another mode's pads, the choices during a round) ignores the click, as it would a finger.
    for (const DumpObject* o : s.WithClass("SoundButton", false))
      if (o->path.rfind("Rhythm/Game/", 0) == 0) p.pads.push_back({o->path, "", Kind::Hold, o->active});
    for (const char* path :
         {"Rhythm/Game/BtnMenu", "Rhythm/Game/ExtraLife", "Rhythm/Select/Left", "Rhythm/Select/Right",
          "Rhythm/Select/Container0/Game", "Rhythm/Select/Container0/Next", "Rhythm/Select/Container1/Press",
          "Rhythm/Select/Container1/Mode3d", "Rhythm/Select/Container1/Blow", "Rhythm/Select/Offset/Less",
          "Rhythm/Select/Offset/More", "Rhythm/End/Panel/Sets"})
      AddIf(s, p.switches, path);
    AddWindowIf(s, p.windows, "Rhythm/Select/Offset/Calibrate", "Rhythm/CalibratePanel/Close");
    p.playAgain = s.Exists("Rhythm/End/Panel/PlayAgain") ? "Rhythm/End/Panel/PlayAgain" : "";
    p.soundsOnOpen = true;
  } else if (scene == "menu") {
    AddIf(s, p.switches, "Menu/SelectContainer/Left");
    AddIf(s, p.switches, "Menu/SelectContainer/Right");
    AddWindowIf(s, p.windows, "Menu/TopBar/ShopButton", "Menu/Shop/Window/Panel/Close");
    AddWindowIf(s, p.windows, "Menu/TopBar/FreeGift", "Menu/Rewards/RewardDialog/Panel/Yes");
    if (const DumpObject* m = s.Find("Menu/TopBar/MusicSwitch/Text")) {
      p.musicSwitch = "Menu/TopBar/MusicSwitch";
      p.musicOn = m->Text().find(": on") != std::string::npos;
    }
    p.soundsOnOpen = p.musicOn;
  }
  for (const DumpObject* o : s.WithClass("RecordSystem"))
    if (s.Exists(o->path + "/StartRecord") && s.Exists(o->path + "/StopRecord") && s.Exists(o->path + "/Play"))
      p.recorder = o->path;
  if (s.Exists("Launchpad/GameWindow/LoopControls/Latch")) p.latch = "Launchpad/GameWindow/LoopControls/Latch";
  for (const Pad& pad : p.pads)
    if (pad.kind == Kind::OneShot || pad.kind == Kind::Song) {
      // The loudest kind of hit makes the clearest mark to time a trip back by.
      if (p.sync.empty() || s.ChildText(pad.path, "Caption") == "Kick") p.sync = pad.path;
    }
  return p;
}

// A frame of the script where the output must sound, counted within its segment.
struct Check {
  int segment;
  int64_t frame;
  int window;
  std::string what;
};

// The script is cut into segments by the trips away: each trip's load takes frames of its own, so
// the frames after it are counted from the first sound after a silence (the sync press, or the
// screen's own music). Segment 0 counts from the first frame.
struct Segment {
  int64_t searchFrom = 0;  // in the previous segment's count: where its trip began
};

struct Plan {
  std::string script;
  std::vector<Check> checks;
  std::vector<Segment> segments{1};
  int presses = 0, trips = 0, windows = 0, takes = 0;
};

class Generator {
 public:
  Generator(const Profile& p, uint64_t seed) : p_(p), rng_(seed), musicOn_(p.musicOn) {
    for (const Pad& pad : p.pads)
      if (pad.shown) shownPads_.push_back(pad);
  }

  Plan Make(int64_t totalFrames) {
    Frames(60);  // the screen opens
    int64_t nextTrip = Between(3 * 60 * kFps, 6 * 60 * kFps);
    int64_t nextMusicCheck = 0, nextPlayAgain = Between(15 * kFps, 30 * kFps);
    SegmentOpened();
    while (Elapsed() < totalFrames) {
      if (p_.trips && Elapsed() >= nextTrip && Elapsed() + 30 * kFps < totalFrames) {
        Trip();
        nextTrip = Elapsed() + Between(3 * 60 * kFps, 6 * 60 * kFps);
        continue;
      }
      if (p_.scene == "menu" && musicOn_ && Elapsed() >= nextMusicCheck) {
        Expect(30, "the menu's music");
        nextMusicCheck = Elapsed() + 10 * kFps;
      }
      if (recording_ && Elapsed() >= stopRecordAt_) StopRecording();
      if (!p_.playAgain.empty() && Elapsed() >= nextPlayAgain) {
        Click(p_.playAgain);
        nextPlayAgain = Elapsed() + Between(15 * kFps, 30 * kFps);
      }
      // Without pads (the menu) the carousel and the windows are what a player plays with.
      const int r = p_.pads.empty() ? static_cast<int>(Between(0, 10)) * 10 / 11 : static_cast<int>(Between(0, 99));
      if (r < 3 && !p_.windows.empty()) {
        const Window& w = Pick(p_.windows);
        Click(w.open);
        Frames(Between(30, 180));
        Click(w.close);
        ++plan_.windows;
      } else if (r < 7 && !p_.switches.empty()) {
        const std::string& sw = Pick(p_.switches);
        Click(sw);
        if (sw == p_.latch) latchOn_ = !latchOn_;
      } else if (r < 9 && !p_.musicSwitch.empty()) {
        Click(p_.musicSwitch);
        musicOn_ = !musicOn_;
      } else if (r < 11 && !p_.disc.empty()) {
        Scratch();
      } else if (r < 12 && !p_.recorder.empty() && !recording_) {
        StartRecording();
      } else if (!p_.pads.empty()) {
        // Half the presses go to the pads of the round the screen opens with.
        PlayPad(!shownPads_.empty() && Between(0, 1) == 0 ? Pick(shownPads_) : Pick(p_.pads));
      }
      // A player's pace: mostly quick presses, now and then a rest.
      Frames(Between(0, 99) < 5 ? Between(2 * kFps, 20 * kFps) : Between(3, 45));
    }
    Frames(60);
    Line("dump");
    // The app runs on a little after the dump, so that its memory is read before it closes down.
    Line("frames 3000");
    Line("quit");
    return std::move(plan_);
  }

 private:
  int64_t Between(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
  template <class T>
  const T& Pick(const std::vector<T>& v) {
    return v[static_cast<size_t>(Between(0, static_cast<int64_t>(v.size()) - 1))];
  }
  int64_t Elapsed() const { return done_ + frame_; }
  void Line(const std::string& s) { plan_.script += s + "\n"; }
  void Frames(int64_t n) {
    if (n <= 0) return;
    Line("frames " + std::to_string(n));
    frame_ += n;
  }
  void Click(const std::string& path) { Line("click " + path); }
  // Key and touch commands take a frame: the next command runs in the following one.
  void Key(const std::string& verb, const std::string& key) {
    Line(verb + " " + key);
    ++frame_;
  }
  void Expect(int window, const std::string& what) {
    if (frame_ >= quietUntil_) plan_.checks.push_back({segment_, frame_, window, what});
  }
  void SegmentOpened() {
    if (p_.scene == "rhythm") {
      // The game's song from the start of a round; later the round may be over.
      plan_.checks.push_back({segment_, frame_ + 30, 30, "the rhythm game's song"});
      plan_.checks.push_back({segment_, frame_ + 180, 30, "the rhythm game's song"});
    }
  }

  void PlayPad(const Pad& pad) {
    ++plan_.presses;
    const bool useKey = !pad.key.empty() && Between(0, 1) == 0;
    switch (pad.kind) {
      case Kind::OneShot:
        Expect(kCheckWindow, pad.path);
        if (useKey)
          Key("key", pad.key);
        else
          Click(pad.path);
        break;
      case Kind::Song: {
        const bool on = song_ != pad.path;
        if (on) Expect(kCheckWindow, pad.path + " (its song)");
        song_ = on ? pad.path : "";
        if (useKey)
          Key("key", pad.key);
        else
          Click(pad.path);
        break;
      }
      case Kind::Hold: {
        const int64_t hold = p_.scene == "rhythm" ? Between(2, 20) : Between(20, 240);
        // A held loop sounds from its press; latched, the press may be the one that stops it.
        if (p_.scene != "rhythm" && !latchOn_) Expect(kCheckWindow, pad.path + " (held)");
        if (useKey) {
          Key("keydown", pad.key);
          Frames(hold);
          Key("keyup", pad.key);
        } else {
          Line("press " + pad.path);
          Frames(hold);
          Line("release " + pad.path);
        }
        break;
      }
      case Kind::Toggle:
        if (useKey)
          Key("key", pad.key);
        else
          Click(pad.path);
        break;
    }
  }

  // Holds the record and drags it about; the song is held still meanwhile, so nothing is checked
  // until a while after it is let go.
  void Scratch() {
    char line[96];
    std::snprintf(line, sizeof line, "touch down %.0f %.0f", p_.discX, p_.discY);
    Line(line);
    ++frame_;
    const int moves = static_cast<int>(Between(4, 30));
    for (int i = 0; i < moves; ++i) {
      std::snprintf(line, sizeof line, "touch move %.0f %.0f", p_.discX + Between(-150, 150),
                    p_.discY + Between(-150, 150));
      Line(line);
      ++frame_;
    }
    std::snprintf(line, sizeof line, "touch up %.0f %.0f", p_.discX, p_.discY);
    Line(line);
    ++frame_;
    quietUntil_ = frame_ + 30;
  }

  // A take of a few seconds to a minute and a half, from the microphone or from what is heard,
  // played back once it is made; on the DJ console playing it stops the song.
  void StartRecording() {
    if (Between(0, 2) == 0) Click(p_.recorder + "/Source");
    Click(p_.recorder + "/StartRecord");
    recording_ = true;
    stopRecordAt_ = Elapsed() + Between(3 * kFps, 95 * kFps);
    ++plan_.takes;
  }
  void StopRecording() {
    Click(p_.recorder + "/StopRecord");
    recording_ = false;
    if (Between(0, 1) == 0) {
      Frames(Between(5, 60));
      Click(p_.recorder + "/Play");
      if (p_.scene == "dj") song_.clear();
    }
  }

  // Away to a quiet screen and back: from the sound that marks the return the frames count anew.
  void Trip() {
    ++plan_.trips;
    if (recording_) StopRecording();
    Segment next;
    next.searchFrom = frame_;
    Line("load " + p_.away);
    Frames(150);
    Line("load " + p_.scene);
    song_.clear();
    if (p_.scene == "menu") {
      if (!musicOn_) {
        // Not in the frame the menu opens in: its music starts (from the stored switch) after
        // that frame's input.
        Frames(2);
        Click(p_.musicSwitch);  // the music back on marks the return
        musicOn_ = true;
      }
    } else if (!p_.soundsOnOpen) {
      Frames(30);
      Click(p_.sync);  // the first sound after the trip
      for (const Pad& pad : p_.pads)
        if (pad.path == p_.sync && pad.kind == Kind::Song) song_ = pad.path;
    }
    done_ += frame_;
    frame_ = 0;
    quietUntil_ = 0;
    ++segment_;
    plan_.segments.push_back(next);
    SegmentOpened();
    Frames(Between(30, 90));  // the mark stands alone: nothing else starts or stops with it
  }

  const Profile& p_;
  std::vector<Pad> shownPads_;
  std::mt19937_64 rng_;
  Plan plan_;
  bool musicOn_;
  std::string song_;  // the DJ's song playing, as the script left it
  int segment_ = 0;
  int64_t frame_ = 1;  // the frame the next command runs in, counted within the segment
  int64_t done_ = 0;   // frames of the segments before
  int64_t quietUntil_ = 0;
  bool latchOn_ = false;
  bool recording_ = false;
  int64_t stopRecordAt_ = 0;
};

// ------------------------------------------------------------------ one screen

struct Result {
  std::string screen;
  bool ok = true;
  std::vector<std::string> problems;
  int64_t frames = 0;
  MemSample first, atMinute, last;
  long warmMedianKb = -1, endMedianKb = -1;
  std::vector<long> tenMinuteMediansKb;
  long hwmEndKb = 0, rssMaxKb = 0;
  size_t objectsStart = 0, objectsEnd = 0;
  long voicesEnd = -1, droppedPlays = -1;
  float peak = 0;
  double soundingShare = 0;
  int checks = 0, checksFailed = 0, checksFromSilence = 0, presses = 0, trips = 0, windows = 0, takes = 0;
  size_t scriptBytes = 0;
  int64_t diskMax = 0;
  double wallSeconds = 0;
  int exitCode = -1;
  double warmupMinutes = 0;
  bool stopped = false;  // killed before its end
  void Fail(const std::string& why) {
    ok = false;
    problems.push_back(why);
  }
};

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first frame (0-based) at or after `from` that peaks above the floor after kSilentRun silent frames.
int64_t SoundAfterSilence(const std::vector<float>& peaks, int64_t from) {
  int64_t silent = 0;
  for (int64_t k = std::max<int64_t>(from, 0); k < static_cast<int64_t>(peaks.size()); ++k) {
    if (peaks[k] > kSoundFloor && silent >= kSilentRun) return k;
    silent = peaks[k] < kSilence ? silent + 1 : 0;
  }
  return -1;
}

Result RunScreen(const Options& o, const std::string& scene, uint64_t seed) {
  Result res;
  res.screen = scene;
  res.warmupMinutes = o.warmupMinutes;
  char tmpl[] = "/tmp/musictoy-soak-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  // The recording goes whatever happens; the rest stays when asked for.
  struct CleanUp {
    fs::path dir;
    bool keep;
    ~CleanUp() {
      std::error_code ec;
      fs::remove(dir / "out.wav", ec);
      if (keep)
        std::printf("  kept %s\n", dir.c_str());
      else
        fs::remove_all(dir, ec);
    }
  } cleanUp{dir, o.keep};

  // 1. What is on the screen.
  {
    const fs::path script = dir / "look.txt";
    std::ofstream(script) << "frames 30\ndump\nquit\n";
    Child c = Spawn(AppArgs(o, dir, scene, script, seed), {"LANGUAGE=en"}, dir / "look.log");
    std::string out;
    char buf[65536];
    while (true) {
      pollfd pf{c.out, POLLIN, 0};
      poll(&pf, 1, 1000);
      const ssize_t n = read(c.out, buf, sizeof buf);
      if (n > 0)
        out.append(buf, n);
      else if (n == 0)
        break;
      else if (errno != EAGAIN && errno != EINTR)
        break;
    }
    close(c.out);
    const int code = WaitExit(c.pid);
    if (code != 0) {
      res.Fail("the first look at the screen exited with " + std::to_string(code) + " (see " +
               (dir / "look.log").string() + ")");
      return res;
    }
    fs::remove_all(dir / "data");
    const Screen screen(SplitLines(out));
    res.objectsStart = screen.size();
    Profile profile = MakeProfile(scene, screen);
    for (const std::string& what : o.without)
      if (!LeaveOut(profile, what)) {
        res.Fail("--without knows takes, windows, switches, scratch and trips, not '" + what + "'");
        return res;
      }
    if (scene == "menu" ? profile.musicSwitch.empty() : (!profile.soundsOnOpen && profile.sync.empty())) {
      res.Fail("nothing on the screen to time a trip back by (no one-shot pad, song or music switch in its dump)");
      return res;
    }
    Generator gen(profile, seed);
    Plan plan = gen.Make(static_cast<int64_t>(o.minutes * 60 * kFps));
    res.presses = plan.presses;
    res.trips = plan.trips;
    res.windows = plan.windows;
    res.takes = plan.takes;
    res.scriptBytes = plan.script.size();
    if (plan.script.size() > kMaxScriptBytes) {
      res.Fail("the script came out at " + std::to_string(plan.script.size()) + " bytes, over the app's limit");
      return res;
    }
    std::ofstream(dir / "play.txt") << plan.script;

    // 2. The hour.
    const fs::path wav = dir / "out.wav";
    std::vector<std::string> args = AppArgs(o, dir, scene, dir / "play.txt", seed);
    args.push_back("--record-output");
    args.push_back(wav.string());
    const double t0 = Now();
    Child child = Spawn(args, {"LANGUAGE=en", "MUSICTOY_AUDIO_STATS=1"}, dir / "play.log");
    if (child.pid < 0) {
      res.Fail("couldn't start " + o.app);
      return res;
    }
    OutputReader reader(wav);
    std::vector<MemSample> mem;
    std::string dump;
    bool dumpSeen = false, killed = false;
    double nextSample = 0;
    while (true) {
      pollfd pf{child.out, POLLIN, 0};
      poll(&pf, 1, 20);
      const ssize_t n = read(child.out, buf, sizeof buf);
      if (n > 0) {
        if (!dumpSeen) {
          // The last screen as the script leaves it: its memory before anything is torn down.
          long rss, hwm;
          std::string ignored;
          if (ReadMemory(child.pid, rss, hwm)) {
            reader.Poll(ignored);
            res.last = {static_cast<int64_t>(reader.peaks().size()), rss, hwm};
            res.hwmEndKb = hwm;
          }
          dumpSeen = true;
        }
        dump.append(buf, n);
      }
      const bool closed = n == 0;
      std::string error;
      if (!reader.Poll(error)) {
        res.Fail(error);
        kill(child.pid, SIGKILL);
        killed = true;
        break;
      }
      if (!dumpSeen && Now() >= nextSample) {  // after the last dump the app is closing down
        long rss, hwm;
        if (ReadMemory(child.pid, rss, hwm)) {
          mem.push_back({static_cast<int64_t>(reader.peaks().size()), rss, hwm});
          res.rssMaxKb = std::max(res.rssMaxKb, rss);
        }
        nextSample = Now() + 0.01;
      }
      if (reader.allocatedNow() > o.diskLimitMb * 1e6) {
        res.Fail("the recording took more than " + Number(o.diskLimitMb) + " MB of disk; the run was stopped");
        kill(child.pid, SIGKILL);
        killed = true;
        break;
      }
      if (Now() - t0 > o.timeoutSeconds) {
        res.Fail("the run did not end within " + Number(o.timeoutSeconds) + " s; it was stopped");
        kill(child.pid, SIGKILL);
        killed = true;
        break;
      }
      if (closed) break;
    }
    close(child.out);
    res.exitCode = WaitExit(child.pid);
    res.wallSeconds = Now() - t0;
    std::string error;
    reader.Poll(error);
    res.diskMax = reader.allocatedMax();
    if (!killed && res.exitCode != 0)
      res.Fail("musictoy exited with " + std::to_string(res.exitCode) + " (see " + (dir / "play.log").string() + ")");
    res.frames = static_cast<int64_t>(reader.peaks().size());
    if (killed) {  // what it left says nothing about the hour
      res.stopped = true;
      return res;
    }

    // 3. Memory.
    if (!mem.empty()) {
      res.first = mem.front();
      for (const MemSample& m : mem)
        if (m.frames >= 60) {  // the screen is open
          res.first = m;
          break;
        }
      res.atMinute = mem.back();
      for (const MemSample& m : mem)
        if (m.frames >= 60 * kFps) {
          res.atMinute = m;
          break;
        }
      if (res.last.rssKb == 0) res.last = mem.back();
      for (int64_t from = 0; from < mem.back().frames; from += 10 * 60 * kFps)
        res.tenMinuteMediansKb.push_back(MedianRss(mem, from, from + 10 * 60 * kFps));
      // Resident memory moves by tens of megabytes as the allocator takes and gives back, so the
      // bound is on medians: the last minutes against the minutes after the warm-up.
      const int64_t warmFrom = static_cast<int64_t>(o.warmupMinutes * 60 * kFps);
      const int64_t span = static_cast<int64_t>(kMedianMinutes * 60 * kFps);
      const int64_t endFrom = std::max(warmFrom + span, mem.back().frames - span);
      res.warmMedianKb = MedianRss(mem, warmFrom, warmFrom + span);
      res.endMedianKb = MedianRss(mem, endFrom, mem.back().frames + 1);
      if (res.warmMedianKb < 0 || res.endMedianKb < 0) {
        res.Fail("the run was too short to compare its memory after the warm-up with its end");
      } else {
        const double growthMb = (res.endMedianKb - res.warmMedianKb) / 1024.0;
        if (growthMb > o.maxGrowthMb) {
          char line[200];
          std::snprintf(line, sizeof line,
                        "resident memory grew by %.1f MB (median of the last %.0f min against minutes %.0f-%.0f; "
                        "bound %.0f MB)",
                        growthMb, kMedianMinutes, o.warmupMinutes, o.warmupMinutes + kMedianMinutes, o.maxGrowthMb);
          res.Fail(line);
        }
      }
    } else {
      res.Fail("no memory sample was taken");
    }

    // 4. Objects and voices at the end.
    res.objectsEnd = SplitLines(dump).size();
    if (!dumpSeen)
      res.Fail("the script's last dump never came");
    else if (res.objectsEnd > 2 * res.objectsStart)
      res.Fail("objects went from " + std::to_string(res.objectsStart) + " to " + std::to_string(res.objectsEnd));
    {
      std::ifstream log(dir / "play.log");
      for (std::string line; std::getline(log, line);) {
        const size_t at = line.find("Audio at exit: ");
        if (at != std::string::npos)
          std::sscanf(line.c_str() + at, "Audio at exit: %ld voices busy, %ld plays dropped", &res.voicesEnd,
                      &res.droppedPlays);
      }
    }
    if (res.voicesEnd < 0)
      res.Fail("the app did not say how many voices it held at exit");
    else if (res.voicesEnd > 256)
      res.Fail(std::to_string(res.voicesEnd) + " voices still busy at the end");

    // 5. The output.
    const std::vector<float>& peaks = reader.peaks();
    res.frames = static_cast<int64_t>(peaks.size());
    int64_t sounding = 0;
    for (float p : peaks) {
      res.peak = std::max(res.peak, p);
      sounding += p > kSoundFloor;
    }
    res.soundingShare = peaks.empty() ? 0 : static_cast<double>(sounding) / peaks.size();
    if (res.peak > kCeiling + 1.0 / 32768) {
      char line[120];
      std::snprintf(line, sizeof line, "the output reached %.2f dBFS", 20 * std::log10(res.peak));
      res.Fail(line);
    }
    // Where each segment's frame 0 falls (0-based output frames); segment 0 counts from frame 1.
    std::vector<int64_t> origin(plan.segments.size(), -1);
    origin[0] = -1;
    for (size_t s = 1; s < plan.segments.size(); ++s) {
      const int64_t k = SoundAfterSilence(peaks, origin[s - 1] + plan.segments[s].searchFrom);
      if (k < 0) {
        res.Fail("no sound was found after trip " + std::to_string(s) + " back to the screen");
        origin.resize(s);
        break;
      }
      origin[s] = k;
    }
    int shown = 0;
    for (const Check& c : plan.checks) {
      if (c.segment >= static_cast<int>(origin.size())) break;
      if (origin[c.segment] + c.frame + c.window > res.frames) {
        res.Fail("the recording ended before the script did");
        break;
      }
      ++res.checks;
      const int64_t at = origin[c.segment] + c.frame;
      float p = 0;
      for (int64_t k = at; k < at + c.window && k < static_cast<int64_t>(peaks.size()); ++k)
        p = std::max(p, peaks[std::max<int64_t>(k, 0)]);
      // Under a loop any press finds sound; a press into silence shows that the press itself sounded.
      bool fromSilence = at >= 6;
      for (int64_t k = at - 6; fromSilence && k < at; ++k) fromSilence = peaks[k] < kSilence;
      res.checksFromSilence += fromSilence;
      if (p <= kSoundFloor) {
        ++res.checksFailed;
        if (shown++ < 5) {
          char line[256];
          std::snprintf(line, sizeof line, "silent after %s at %.2f s (frame %lld), peak %.1e", c.what.c_str(),
                        at / static_cast<double>(kFps), static_cast<long long>(at + 1), p);
          res.Fail(line);
        }
      }
    }
    if (res.checksFailed > shown) res.Fail("... " + std::to_string(res.checksFailed) + " silent checks in all");
  }
  return res;
}

void Report(const Result& r) {
  auto mb = [](long kb) { return kb / 1024.0; };
  std::printf("%s: %s\n", r.screen.c_str(), r.ok ? "ok" : "FAILED");
  std::printf(
      "  simulated %.1f min (%lld frames) in %.1f s (a script of %d presses, %d windows, %d takes, %d trips, %zu "
      "bytes)\n",
      r.frames / 60.0 / kFps, static_cast<long long>(r.frames), r.wallSeconds, r.presses, r.windows, r.takes, r.trips,
      r.scriptBytes);
  if (r.stopped) {
    for (const std::string& p : r.problems) std::printf("  problem: %s\n", p.c_str());
    std::fflush(stdout);
    return;
  }
  auto at = [&](const MemSample& m) {
    char b[64];
    const double seconds = m.frames / static_cast<double>(kFps);
    if (seconds < 120)
      std::snprintf(b, sizeof b, "%.1f MB at %.0f s", mb(m.rssKb), seconds);
    else
      std::snprintf(b, sizeof b, "%.1f MB at %.1f min", mb(m.rssKb), seconds / 60);
    return std::string(b);
  };
  char medians[200] = "no medians (the run is shorter than the warm-up and two windows)";
  if (r.warmMedianKb >= 0 && r.endMedianKb >= 0)
    std::snprintf(medians, sizeof medians, "median %.1f MB in minutes %.0f-%.0f, %.1f MB in the last %.0f (%+.1f MB)",
                  mb(r.warmMedianKb), r.warmupMinutes, r.warmupMinutes + kMedianMinutes, mb(r.endMedianKb),
                  kMedianMinutes, mb(r.endMedianKb - r.warmMedianKb));
  std::printf("  VmRSS %s, %s, %s (the end); %s; max %.1f MB; VmHWM %.1f MB\n", at(r.first).c_str(),
              at(r.atMinute).c_str(), at(r.last).c_str(), medians, mb(r.rssMaxKb), mb(r.hwmEndKb));
  std::printf("  VmRSS medians of each 10 min:");
  for (long kb : r.tenMinuteMediansKb) std::printf(" %.0f", mb(kb));
  std::printf(" MB\n");
  std::printf("  objects %zu at the start, %zu at the end; voices busy at the end %ld, plays dropped %ld\n",
              r.objectsStart, r.objectsEnd, r.voicesEnd, r.droppedPlays);
  std::printf(
      "  output peak %.2f dBFS; sounding in %.1f%% of frames; %d sound checks (%d into silence), %d silent; "
      "recording's disk use at most %.1f MB\n",
      r.peak > 0 ? 20 * std::log10(r.peak) : -999.0, 100 * r.soundingShare, r.checks, r.checksFromSilence,
      r.checksFailed, r.diskMax / 1e6);
  for (const std::string& p : r.problems) std::printf("  problem: %s\n", p.c_str());
  std::fflush(stdout);
}

std::vector<std::string> SplitComma(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "bench_soak: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--app")
      o.app = next();
    else if (a == "--screens")
      o.screens = SplitComma(next());
    else if (a == "--minutes")
      o.minutes = std::atof(next().c_str());
    else if (a == "--seed")
      o.seed = std::strtoull(next().c_str(), nullptr, 10);
    else if (a == "--max-growth-mb")
      o.maxGrowthMb = std::atof(next().c_str());
    else if (a == "--warmup-min")
      o.warmupMinutes = std::atof(next().c_str());
    else if (a == "--disk-limit-mb")
      o.diskLimitMb = std::atof(next().c_str());
    else if (a == "--timeout-s")
      o.timeoutSeconds = std::atof(next().c_str());
    else if (a == "--keep")
      o.keep = true;
    else if (a == "--without")
      o.without = SplitComma(next());
    else {
      std::fprintf(stderr,
                   "usage: bench_soak [--app PATH] [--screens a,b] [--minutes M] [--seed N] [--max-growth-mb MB] "
                   "[--warmup-min M] "
                   "[--disk-limit-mb MB] [--timeout-s S] [--keep] [--without takes,windows,switches,scratch,trips]\n");
      return 2;
    }
  }
  if (o.minutes <= 0) {
    std::fprintf(stderr, "bench_soak: --minutes must be above 0\n");
    return 2;
  }
  bool ok = true;
  for (size_t i = 0; i < o.screens.size(); ++i) {
    const Result r = RunScreen(o, o.screens[i], o.seed * 1000 + i);
    Report(r);
    ok = ok && r.ok;
  }
  return ok ? 0 : 1;
}
