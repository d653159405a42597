// Key press → first sound, measured in a real window. Starts each given musictoy build in an Xvfb
// of its own (SDL's dummy audio driver, the latency log switched on), sends N key presses with
// XTEST at random gaps, and reads the app's own timestamps back from its log:
//   send → event (the app stamped the key), event → command queued, event → first sample rendered,
//   send → first sample rendered
// as median, p95 and max, plus the jitter (max − min) of send → first sample. Times are
// CLOCK_MONOTONIC on both sides. The peak resident memory of the screen is read at the end.
//
//   bench_latency --app after=build/release/app/musictoy [--app before=...] [--presses 100]
//                 [--scene drumkit] [--key 1] [--sounds DIR] [--audio SDL-DRIVER]
//                 [--latency-ms MS]
//
// MT_KEEP=1 keeps each run's folder (/tmp/mt_latency_<pid>_<label>: the app's and Xvfb's logs).
// A build whose log has only "Latency: rendered <t>" lines (one per play applied by the audio
// thread) is measured send → rendered only.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
};

struct Entry {
  double event = -1, queued = -1, rendered = -1;
  int late = 0;
};

std::vector<Entry> ReadLog(const std::string& path) {
  std::vector<Entry> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("Latency: ");
    if (at == std::string::npos) continue;
    Entry e;
    long long start = 0;
    if (std::sscanf(line.c_str() + at, "Latency: event %lf queued %lf start %lld rendered %lf late %d", &e.event,
                    &e.queued, &start, &e.rendered, &e.late) == 5 ||
        std::sscanf(line.c_str() + at, "Latency: rendered %lf", &e.rendered) == 1)
      out.push_back(e);
  }
  return out;
}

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
  std::vector<std::string> args = {app, "--scene", o.scene, "--data-dir", dir + "/data", "--music-dir", dir + "/music"};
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

  const std::vector<Entry> entries = ReadLog(log);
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
    sendRendered.push_back((e.rendered - sends[i]) * 1000);
    if (e.event >= 0) {
      sendEvent.push_back((e.event - sends[i]) * 1000);
      eventQueued.push_back((e.queued - e.event) * 1000);
      eventRendered.push_back((e.rendered - e.event) * 1000);
      late += e.late;
    }
  }
  std::printf("%-8s %s: %d presses on '%s', %d without a logged sound, %d late; peak resident %.1f MiB\n",
              label.c_str(), app.c_str(), o.presses, o.scene.c_str(), missing, late, peak / 1024.0);
  Print(label, "XTEST send -> event", sendEvent);
  Print(label, "event -> command queued", eventQueued);
  Print(label, "event -> first sample", eventRendered);
  Print(label, "XTEST send -> first sample", sendRendered);
  if (!std::getenv("MT_KEEP")) std::filesystem::remove_all(dir);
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
