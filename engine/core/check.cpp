/*
 * Builds one line from the place, condition and optional message and logs it before any abort, so
 * the reason is passed on first.
 */
#include "engine/core/check.h"

#include <cstdlib>
#include <string>

#include "engine/core/log.h"

namespace mt::detail {

bool CheckFailed(const char* file, int line, const char* condition, std::string_view message) {
  std::string text = std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition;
  if (!message.empty()) text.append(": ").append(message);
  Log::Error(text);
#ifndef NDEBUG
  std::abort();
#endif
  return false;
}

}  // namespace mt::detail
