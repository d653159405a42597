/*
 * Delivers log lines to the open captures and, when their level passes the console filter, to
 * stderr. The level shortcuts funnel into Write, which works on one process-wide LogState under
 * its mutex. A capture joins that state's list in its constructor and leaves it in its destructor,
 * so its lifetime sets what it records.
 */
#include "engine/core/log.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace mt {
namespace {

struct LogState {
  std::mutex mutex;
  std::vector<LogCapture*> captures;
  LogLevel consoleLevel = LogLevel::Info;
  bool consoleEnabled = true;
};

// Built on first use, so logging works even from another file's static initialiser, whatever order
// those run in.
LogState& State() {
  static LogState state;
  return state;
}

const char* Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "";
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
  }
  return "";
}

}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  // Comes before the console filter, so captures also get the lines the console drops.
  for (LogCapture* c : s.captures) c->lines_.push_back({level, std::string(text)});
  // Relies on the enum's order: with the console level at Warning, Info is dropped while Warning
  // and Error print.
  if (s.consoleEnabled && level >= s.consoleLevel) {
    // The explicit length is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(text.size()), text.data());
  }
}

void Log::SetConsoleLevel(LogLevel level) {
  std::lock_guard lock(State().mutex);
  State().consoleLevel = level;
}

void Log::SetConsoleEnabled(bool on) {
  std::lock_guard lock(State().mutex);
  State().consoleEnabled = on;
}

LogCapture::LogCapture() {
  std::lock_guard lock(State().mutex);
  State().captures.push_back(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(State().mutex);
  auto& c = State().captures;
  // Removal goes by address, so captures may close in any order, not just innermost first.
  c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::vector<std::string> out;
  for (const auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const { return Count(level, text) > 0; }

// The whole text must match: a line "load failed" is not counted for "load".
size_t LogCapture::Count(LogLevel level, std::string_view text) const {
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(),
                                           [&](const LogLine& l) { return l.level == level && l.text == text; }));
}

}  // namespace mt
