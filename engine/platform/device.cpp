#include "engine/platform/device.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/platform/files.h"

extern char** environ;

namespace mt {
namespace {

// Declared early because the DeviceState destructor calls it.
void Reap(std::vector<pid_t>& openers, bool wait);

// The device as this run sees it, in the current service context.
struct DeviceState : ServiceContext::State {
  ~DeviceState() override { Reap(openers, false); }  // the finished ones; the rest run on

  std::mutex mutex;
  std::atomic<int> screenWidth{0};
  std::atomic<int> screenHeight{0};
  int sleepTimeout = Device::SystemSetting;
  Device::WindowSizeRequest windowSize;
  std::function<void(int)> sleepListener;
  std::string languageOverride;
  std::function<bool(const std::string&)> opener;
  std::string openerProgram = "xdg-open";
  std::vector<pid_t> openers;  // started and not yet reaped
};

DeviceState& State() { return ServiceContext::Get<DeviceState>(); }

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

// The language of one locale value; LANGUAGE may hold a colon-separated list of them.
std::optional<std::string> LanguageOf(std::string_view value) {
  while (!value.empty()) {
    size_t colon = value.find(':');
    std::string_view entry = value.substr(0, colon);
    if (entry.size() >= 2 && IsAsciiAlpha(entry[0]) && IsAsciiAlpha(entry[1]) &&
        (entry.size() == 2 || std::string_view("_.@-").find(entry[2]) != std::string_view::npos)) {
      return LowerAscii(entry.substr(0, 2));
    }
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// Why a link is refused, or nullptr when it may be opened.
const char* RefusalReason(const std::string& url) {
  if (url.empty()) return "the link is empty";
  if (url[0] == '-') return "it starts with '-'";
  for (char c : url) {
    // The cast matters where char is signed: bytes of UTF-8 text above 0x7f would otherwise be
    // negative and count as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it contains control characters";
  }
  size_t colon = url.find(':');
  if (colon == std::string::npos) return "it has no scheme";
  // Lower-cased before matching, so "HTTPS:" is accepted like "https:".
  std::string scheme = LowerAscii(std::string_view(url).substr(0, colon));
  for (const char* allowed : {"http", "https", "tg", "mailto"}) {
    if (scheme == allowed) return nullptr;
  }
  return "only http, https, tg and mailto links are opened";
}

// Keeps line breaks and escape codes in a refused link from reaching the log.
std::string Printable(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

void Reap(std::vector<pid_t>& openers, bool wait) {
  auto finished = [wait](pid_t pid) {
    int status = 0;
    for (;;) {
      pid_t r = waitpid(pid, &status, wait ? 0 : WNOHANG);
      if (r == -1 && errno == EINTR) continue;
      // ECHILD: someone else reaped it (or SIGCHLD is ignored); nothing left to wait for.
      return r == pid || r == -1;
    }
  };
  openers.erase(std::remove_if(openers.begin(), openers.end(), finished), openers.end());
}

#ifdef __EMSCRIPTEN__
// In a browser tab the opener is the browser: the link opens in a tab of its own, which gets no
// handle on this page.
bool SpawnOpener(const std::string&, const std::string& url) {
  EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
  return true;
}

// The page's file becomes a Blob the browser downloads through a link of its name. The home
// folder is copied to the browser's storage at once, the file with it.
void OfferDownload(const std::string& path) {
  // JavaScript, which the formatter would break.
  // clang-format off
  EM_ASM(
      {
        const path = UTF8ToString($0);
        const url = URL.createObjectURL(new Blob([FS.readFile(path)], {type : "audio/wav"}));
        const link = document.createElement("a");
        link.href = url;
        link.download = path.substring(path.lastIndexOf("/") + 1);
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(url), 60000);
        if (Module.homeChanged) Module.homeChanged();
      },
      path.c_str());
  // clang-format on
}
#else
// Starts the opener program with the link as its single argument; no shell is involved.
bool SpawnOpener(const std::string& program, const std::string& url) {
  std::vector<std::string> args = Device::OpenerArguments(program, url);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

  // The child starts with no blocked signals and default dispositions for those an app often
  // ignores, and in its own process group so a terminal's Ctrl-C aimed at us spares it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    Log::Warning("Device: cannot start '" + program + "': " + std::system_category().message(rc));
    return false;
  }
  std::lock_guard lock(State().mutex);
  State().openers.push_back(pid);
  return true;
}
#endif

}  // namespace

int Device::ScreenWidth() { return State().screenWidth.load(); }
int Device::ScreenHeight() { return State().screenHeight.load(); }

void Device::SetScreenSize(int width, int height) {
  State().screenWidth.store(width);
  State().screenHeight.store(height);
}

int Device::SleepTimeout() {
  std::lock_guard lock(State().mutex);
  return State().sleepTimeout;
}

void Device::SetSleepTimeout(int timeout) {
  std::function<void(int)> listener;
  {
    std::lock_guard lock(State().mutex);
    // Setting the same value again does not notify the listener.
    if (State().sleepTimeout == timeout) return;
    State().sleepTimeout = timeout;
    listener = State().sleepListener;
  }
  // Called outside the lock so the listener may read the device state.
  if (listener) listener(timeout);
}

// Only later changes are reported; the new listener is not called with the current value.
void Device::SetSleepTimeoutListener(std::function<void(int)> listener) {
  std::lock_guard lock(State().mutex);
  State().sleepListener = std::move(listener);
}

void Device::RequestWindowSize(int width, int height) {
  std::lock_guard lock(State().mutex);
  WindowSizeRequest& r = State().windowSize;
  r = {width, height, r.serial + 1};
}

Device::WindowSizeRequest Device::RequestedWindowSize() {
  std::lock_guard lock(State().mutex);
  return State().windowSize;
}

std::string Device::SystemLanguage() {
  {
    std::lock_guard lock(State().mutex);
    if (!State().languageOverride.empty()) return State().languageOverride;
  }
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value) continue;
    // An unset, empty or unusable variable falls through to the next name: with LANGUAGE empty and
    // LANG "de_DE.UTF-8" the result is "de".
    if (auto code = LanguageOf(value)) return *code;
  }
  return "en";
}

// The code is only lower-cased, not shortened or checked, so SystemLanguage returns "pt-br" for
// "pt-BR".
void Device::SetLanguageOverride(const std::string& code) {
  std::lock_guard lock(State().mutex);
  State().languageOverride = LowerAscii(code);
}

bool Device::IsOpenableUrl(const std::string& url) { return RefusalReason(url) == nullptr; }

namespace {

// Hands a checked link to the run's opener, or spawns the opener program.
bool HandOver(const std::string& url) {
  std::function<bool(const std::string&)> opener;
  std::string program;
  {
    std::lock_guard lock(State().mutex);
    opener = State().opener;
    program = State().openerProgram;
  }
  if (opener) return opener(url);
  return SpawnOpener(program, url);
}

}  // namespace

bool Device::OpenURL(const std::string& url) {
  ReapOpeners();
  if (const char* why = RefusalReason(url)) {
    Log::Warning("Device: refused to open '" + Printable(url) + "': " + why);
    return false;
  }
  return HandOver(url);
}

bool Device::OpenFolder(const std::string& path) {
  ReapOpeners();
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_directory(path, ec)) {
    Log::Warning("Device: refused to open the folder '" + Printable(path) + "': there is no such folder");
    return false;
  }
  return HandOver(Files::FileUrl(std::filesystem::absolute(path, ec).lexically_normal().string()));
}

void Device::OfferSavedFile(const std::string& path) {
#ifdef __EMSCRIPTEN__
  OfferDownload(path);
#else
  (void)path;
#endif
}

void Device::SetUrlOpener(std::function<bool(const std::string&)> opener) {
  std::lock_guard lock(State().mutex);
  State().opener = std::move(opener);
}

void Device::SetOpenerProgram(const std::string& program) {
  std::lock_guard lock(State().mutex);
  State().openerProgram = program.empty() ? "xdg-open" : program;
}

std::vector<std::string> Device::OpenerArguments(const std::string& program, const std::string& url) {
  // By convention the first argument is the program's own name, so the link comes second.
  return {program, url};
}

void Device::ReapOpeners() {
  std::lock_guard lock(State().mutex);
  // Must not wait here, because the mutex is held and other device calls would stall.
  Reap(State().openers, false);
}

void Device::WaitForOpeners() {
  // Waited on outside the lock, so other device calls go on meanwhile.
  std::vector<pid_t> waiting;
  {
    std::lock_guard lock(State().mutex);
    // Taking the whole list leaves the shared one empty, so no other call reaps the same pids.
    // Openers started during the wait go into the shared list and are not waited for.
    waiting.swap(State().openers);
  }
  Reap(waiting, true);
}

}  // namespace mt
