#pragma once
// The engine log: information, warning and error lines. Lines go to stderr and to every
// capture that is open, so tests can assert exact texts.
#include <string>
#include <string_view>
#include <vector>

namespace mt {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
  bool operator==(const LogLine&) const = default;
};

class Log {
 public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);

  // Lowest level printed to stderr (captures see everything). Default: Info.
  static void SetConsoleLevel(LogLevel level);
  // Turns the console echo off entirely (tests that expect noise).
  static void SetConsoleEnabled(bool on);
};

// Collects every line written while it is alive. Captures nest.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& Lines() const { return lines_; }
  std::vector<std::string> Texts(LogLevel level) const;
  bool Contains(LogLevel level, std::string_view text) const;
  size_t Count(LogLevel level, std::string_view text) const;
  void Clear() { lines_.clear(); }

 private:
  friend class Log;
  std::vector<LogLine> lines_;
};

}  // namespace mt
