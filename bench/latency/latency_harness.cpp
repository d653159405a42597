// Key press → first sound, measured in a real window. Starts each given musictoy build in an Xvfb
// of its own (SDL's dummy audio driver, the latency log switched on, the output mix recorded), sends
// N key presses with XTEST at random gaps, and finds each press's sound in the recorded output: the
// first frame after the event whose level rises above the threshold. The app's log places the
// recording on the output frame clock and that clock on the wall, so the onset gets a wall time:
//   send → event (the app stamped the key), event → command queued, event → heard (from the output),
//   send → heard, and heard − planned (the onset against the frame the play was scheduled for)
// as median, p95 and max, plus the jitter (max − min). The app's own claim (event → the first
// sample it planned) is printed beside them. Times are CLOCK_MONOTONIC on both sides. The peak
// resident memory of the screen is read at the end.
//
//   bench_latency --app after=build/release/app/musictoy [--app before=...] [--presses 100]
//                 [--scene drumkit] [--key 1] [--sounds DIR] [--audio SDL-DRIVER]
//                 [--latency-ms MS] [--threshold DBFS]
//
// A sound that rings on under the next presses as loud noise (the drum kit's crash, its key 1) hides
// their onsets: the kick (--key d) or the launchpad's key 1 show them.
//
// MT_KEEP=1 keeps each run's folder (/tmp/mt_latency_<pid>_<label>: the app's and Xvfb's logs, the
// recording and heard.tsv, each press's figures from the output). A build that logs no block stamps or recording start
// is measured from its log only.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/process.h"

namespace {

using mt::e2e::FindProgram;
using mt::e2e::Spawn;
using mt::e2e::Xvfb;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct Options {
  std::vector<std::pair<std::string, std::string>> apps;
  int presses = 100;
  std::string scene = "drumkit";
  std::string key = "1";
  std::string sounds;
  std::string latencyMs;              // MUSICTOY_INPUT_LATENCY_MS for the app, when given
  std::string audioDriver = "dummy";  // SDL's; a name SDL does not know gives the app's silent device
  double thresholdDb = -40;           // silence is below this level (dBFS), a sound rises above it
};

struct Entry {
  double event = -1, queued = -1, rendered = -1;
  int late = 0;
  long long start = -1;
  long long blockFrame = -1;  // the stamp of the block the play was applied in
  double blockWall = 0;
};

struct Log {
  std::vector<Entry> entries;
  long long recordingStart = -1;  // output frame of the recording's first frame
};

Log ReadLog(const std::string& path) {
  Log out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("Latency: ");
    if (at == std::string::npos) continue;
    const char* text = line.c_str() + at;
    Entry e;
    long long first = -1;
    const int n = std::sscanf(text, "Latency: event %lf queued %lf start %lld rendered %lf late %d block %lld %lf",
                              &e.event, &e.queued, &e.start, &e.rendered, &e.late, &e.blockFrame, &e.blockWall);
    if (n == 5 || n == 7 || std::sscanf(text, "Latency: rendered %lf", &e.rendered) == 1)
      out.entries.push_back(e);
    else if (std::sscanf(text, "Latency: recording starts at output frame %lld", &first) == 1)
      out.recordingStart = first;
  }
  return out;
}

// The recording, interleaved stereo.
std::vector<float> ReadStereo(const std::string& path, int* rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return {};
  std::vector<float> data(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_float(f, data.data(), info.frames);
  sf_close(f);
  if (info.channels != 2) return {};
  data.resize(2 * static_cast<size_t>(got));
  *rate = info.samplerate;
  return data;
}

// Where one press's sound begins in the recording. A press that falls in silence (nothing above the
// threshold for a while before its event) begins at the first frame louder than that silence was;
// later ones may land on the last one's tail, so every press is found by the template of a press
// heard in silence (its first frames, from kLead before its onset): the lag that leaves the least of
// the recording unexplained. Both are compared as differences of neighbouring frames, which leaves
// a tail's low notes at a hundredth of their level and an onset's edge as it is.
class Onsets {
 public:
  static constexpr long long kLead = 32, kLength = 480;

  Onsets(const std::vector<float>& stereo, float threshold) : x_(stereo), dx_(stereo.size()), threshold_(threshold) {
    for (size_t k = 2; k < x_.size(); ++k) dx_[k] = x_[k] - x_[k - 2];
  }
  long long Frames() const { return static_cast<long long>(x_.size() / 2); }
  float Level(long long k) const { return std::max(std::fabs(x_[2 * k]), std::fabs(x_[2 * k + 1])); }

  // The first frame in [from, to) above the level of the `quiet` frames before `from`, when those
  // stay under the threshold and something in the span rises over it; -1 otherwise.
  long long InSilence(long long from, long long to, long long quiet) const {
    float floor = 0;
    for (long long k = std::max(0LL, from - quiet); k < from; ++k) floor = std::max(floor, Level(k));
    if (floor > threshold_) return -1;
    long long first = -1;
    for (long long k = from; k < to; ++k) {
      if (first < 0 && Level(k) > floor) first = k;
      if (Level(k) > threshold_) return first;
    }
    return -1;
  }
  bool HasTemplate() const { return !template_.empty(); }
  void TakeTemplate(long long onset) {
    if (onset < kLead || onset - kLead + kLength > Frames()) return;
    template_.assign(dx_.begin() + 2 * (onset - kLead), dx_.begin() + 2 * (onset - kLead + kLength));
    energy_ = 0;
    for (float v : template_) energy_ += static_cast<double>(v) * v;
  }
  // The onset whose template fits best in [from, to), or -1 when even the best fit leaves more than
  // half of the template's energy unexplained.
  long long Matched(long long from, long long to) const {
    double best = 1e300;
    long long at = -1;
    for (long long l = std::max(0LL, from - kLead); l + kLead < to && l + kLength <= Frames(); ++l) {
      double e = 0;
      const float* w = dx_.data() + 2 * l;
      for (size_t k = 0; k < template_.size() && e < best; ++k) {
        const double d = static_cast<double>(w[k]) - template_[k];
        e += d * d;
      }
      if (e < best) {
        best = e;
        at = l + kLead;
      }
    }
    return best <= 0.5 * energy_ ? at : -1;
  }

 private:
  const std::vector<float>& x_;
  std::vector<float> dx_;
  const float threshold_;
  std::vector<float> template_;
  double energy_ = 0;
};

// Windows come and go while the tree is searched; a request about one that has gone is no fault.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Window FindWindow(Display* d, Window w, const char* name) {
  char* n = nullptr;
  if (XFetchName(d, w, &n) && n) {
    const bool match = std::strcmp(n, name) == 0;
    XFree(n);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = FindWindow(d, kids[i], name);
  if (kids) XFree(kids);
  return found;
}

long PeakResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

struct Stats {
  double median = 0, p95 = 0, max = 0, min = 0;
  size_t n = 0;
};

Stats Summarise(std::vector<double> v) {
  Stats s;
  s.n = v.size();
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))]; };
  s.median = at(0.5);
  s.p95 = at(0.95);
  s.max = v.back();
  s.min = v.front();
  return s;
}

void Print(const std::string& label, const std::string& what, const std::vector<double>& ms) {
  const Stats s = Summarise(ms);
  if (s.n == 0) return;
  const size_t near =
      static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [&](double x) { return std::abs(x - s.median) <= 1.0; }));
  std::printf(
      "%-8s %-26s n=%3zu  median %6.2f  p95 %6.2f  max %6.2f  jitter %6.2f ms  (%zu within 1 ms of the median)\n",
      label.c_str(), what.c_str(), s.n, s.median, s.p95, s.max, s.max - s.min, near);
}

int Run(const Options& o, const std::string& label, const std::string& app) {
  const std::string xvfbProgram = FindProgram("Xvfb");
  if (xvfbProgram.empty()) {
    std::fprintf(stderr, "Xvfb is missing (scripts/install-deps installs it)\n");
    return 1;
  }
  const std::string dir = "/tmp/mt_latency_" + std::to_string(::getpid()) + "_" + label;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Xvfb xvfb;
  if (!xvfb.Start(xvfbProgram, dir + "/xvfb.log")) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  const std::string log = dir + "/app.log";
  const std::string wav = dir + "/out.wav";
  std::vector<std::string> args = {app,           "--scene",      o.scene,           "--data-dir", dir + "/data",
                                   "--music-dir", dir + "/music", "--record-output", wav};
  if (!o.sounds.empty()) args.insert(args.end(), {"--sounds", o.sounds});
  std::vector<std::string> env = {"DISPLAY=" + xvfb.display(), "SDL_AUDIODRIVER=" + o.audioDriver,
                                  "MUSICTOY_LATENCY_LOG=1"};
  if (!o.latencyMs.empty()) env.push_back("MUSICTOY_INPUT_LATENCY_MS=" + o.latencyMs);
  const pid_t pid = Spawn(args, env, log);
  if (pid <= 0) return 1;

  XSetErrorHandler(&IgnoreXError);
  Display* d = XOpenDisplay(xvfb.display().c_str());
  if (!d) {
    mt::e2e::Stop(pid);
    return 1;
  }
  Window w = 0;
  for (int i = 0; i < 500 && !w; ++i) {
    w = FindWindow(d, DefaultRootWindow(d), "musictoy");
    if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!w) {
    std::fprintf(stderr, "%s: no window appeared (see %s)\n", label.c_str(), log.c_str());
    mt::e2e::Stop(pid);
    XCloseDisplay(d);
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the screen builds and settles
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(o.key.c_str()));
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> gap(0.12, 0.26);  // random against frames and blocks
  std::vector<double> sends;
  for (int i = 0; i < o.presses; ++i) {
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    const double t = Now();
    XFlush(d);
    sends.push_back(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::duration<double>(gap(rng)));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long peak = PeakResidentKiB(pid);
  mt::e2e::Stop(pid);
  XCloseDisplay(d);

  const Log parsed = ReadLog(log);
  const std::vector<Entry>& entries = parsed.entries;
  int rate = 0;
  const std::vector<float> stereo = ReadStereo(wav, &rate);
  const bool fromOutput = parsed.recordingStart >= 0 && !stereo.empty() && rate > 0;
  const float threshold = static_cast<float>(std::pow(10.0, o.thresholdDb / 20));
  std::vector<const Entry*> matched(sends.size(), nullptr);
  std::vector<double> sendEvent, eventQueued, eventRendered, sendRendered;
  int late = 0, missing = 0;
  size_t next = 0;
  for (size_t i = 0; i < sends.size(); ++i) {
    const double until = i + 1 < sends.size() ? sends[i + 1] : 1e300;
    // The first entry after this send (by event time when there is one, else by rendered time).
    while (next < entries.size() &&
           (entries[next].event >= 0 ? entries[next].event : entries[next].rendered) < sends[i])
      ++next;
    if (next >= entries.size() || (entries[next].event >= 0 ? entries[next].event : entries[next].rendered) >= until) {
      ++missing;
      continue;
    }
    const Entry& e = entries[next++];
    matched[i] = &e;
    sendRendered.push_back((e.rendered - sends[i]) * 1000);
    if (e.event >= 0) {
      sendEvent.push_back((e.event - sends[i]) * 1000);
      eventQueued.push_back((e.queued - e.event) * 1000);
      eventRendered.push_back((e.rendered - e.event) * 1000);
      late += e.late;
    }
  }

  // Each press's onset in the output: its frame on the output clock, then on the wall through the
  // block it was applied in.
  std::vector<double> eventHeard, sendHeard, heardPlanned;
  int unheard = 0, afterPlan = 0;
  if (fromOutput) {
    Onsets onsets(stereo, threshold);
    auto frameAt = [&](const Entry& e, double wall) {
      return e.blockFrame + static_cast<long long>(std::floor((wall - e.blockWall) * rate)) - parsed.recordingStart;
    };
    // Each press's search runs from its event to the next press's event (at most 50 ms).
    std::vector<std::pair<long long, long long>> spans(sends.size(), {-1, -1});
    for (size_t i = 0; i < sends.size(); ++i) {
      const Entry* e = matched[i];
      if (!e || e->blockFrame < 0) continue;
      const long long from = frameAt(*e, e->event);
      long long to = from + rate / 20;
      if (i + 1 < sends.size() && matched[i + 1]) to = std::min(to, frameAt(*e, matched[i + 1]->event));
      spans[i] = {from, std::min(to, onsets.Frames())};
    }
    for (size_t i = 0; i < sends.size() && !onsets.HasTemplate(); ++i)
      if (spans[i].first >= 0) onsets.TakeTemplate(onsets.InSilence(spans[i].first, spans[i].second, rate / 10));
    for (size_t i = 0; i < sends.size(); ++i) {
      const Entry* e = matched[i];
      const auto [from, to] = spans[i];
      const long long onset = from >= 0 && from < to && onsets.HasTemplate() ? onsets.Matched(from, to) : -1;
      if (onset < 0) {
        ++unheard;
        continue;
      }
      // The onset on the output clock, and through the block the play was applied in on the wall.
      const long long frame = onset + parsed.recordingStart;
      const double wall = e->blockWall + static_cast<double>(frame - e->blockFrame) / rate;
      eventHeard.push_back((wall - e->event) * 1000);
      sendHeard.push_back((wall - sends[i]) * 1000);
      heardPlanned.push_back(static_cast<double>(frame - e->start) * 1000 / rate);
      afterPlan += frame - e->start > rate / 10000;  // later than planned by more than 0.1 ms
    }
  }

  std::printf("%-8s %s: %d presses on '%s', %d without a logged sound, %d late; peak resident %.1f MiB\n",
              label.c_str(), app.c_str(), o.presses, o.scene.c_str(), missing, late, peak / 1024.0);
  Print(label, "XTEST send -> event", sendEvent);
  Print(label, "event -> command queued", eventQueued);
  Print(label, "event -> planned sample", eventRendered);
  Print(label, "XTEST send -> planned", sendRendered);
  if (fromOutput) {
    std::printf(
        "%-8s from the output mix: %zu onsets found, %d not found, %d heard more than 0.1 ms after their planned "
        "frame\n",
        label.c_str(), eventHeard.size(), unheard, afterPlan);
    Print(label, "event -> heard", eventHeard);
    Print(label, "XTEST send -> heard", sendHeard);
    Print(label, "heard - planned", heardPlanned);
  } else {
    std::printf("%-8s the log does not place the recording on the output clock: nothing measured from the output\n",
                label.c_str());
  }
  if (std::getenv("MT_KEEP")) {
    std::ofstream presses(dir + "/heard.tsv");
    presses << "event_to_heard_ms\theard_minus_planned_ms\n";
    for (size_t i = 0; i < eventHeard.size(); ++i) presses << eventHeard[i] << '\t' << heardPlanned[i] << '\n';
  } else {
    std::filesystem::remove_all(dir);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i], v = argv[i + 1];
    if (a == "--app") {
      const size_t eq = v.find('=');
      o.apps.emplace_back(eq == std::string::npos ? "app" : v.substr(0, eq),
                          eq == std::string::npos ? v : v.substr(eq + 1));
    } else if (a == "--presses") {
      o.presses = std::max(1, std::atoi(v.c_str()));
    } else if (a == "--scene") {
      o.scene = v;
    } else if (a == "--key") {
      o.key = v;
    } else if (a == "--latency-ms") {
      o.latencyMs = v;
    } else if (a == "--audio") {
      o.audioDriver = v;
    } else if (a == "--threshold") {
      o.thresholdDb = std::atof(v.c_str());
    } else if (a == "--sounds") {
      o.sounds = v;
    } else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (o.apps.empty()) {
    std::fprintf(
        stderr,
        "usage: bench_latency --app LABEL=PATH [--app ...] [--presses N] [--scene NAME] [--key K] [--sounds DIR]\n");
    return 2;
  }
  int code = 0;
  for (const auto& [label, app] : o.apps) code |= Run(o, label, app);
  return code;
}
