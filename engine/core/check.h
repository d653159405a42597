#pragma once
// MT_CHECK(cond, msg): a caller error that the engine survives but must not swallow. When `cond`
// is false it writes an error line "<file>:<line>: check failed: <cond>: <msg>" to the engine log
// and, in builds without NDEBUG, aborts there so the fault is met where it happens. It is an
// expression worth `cond`, so the caller goes on with its safe way out:
//
//   if (!MT_CHECK(ValidSource(source), "no such source")) return;
//
// `msg` is evaluated only when the check fails, so it may build a string. The log takes a lock and
// may allocate: never use MT_CHECK on the audio thread.
#include <string_view>

namespace mt::detail {

// Logs the failed check (and aborts in debug builds); returns false.
bool CheckFailed(const char* file, int line, const char* condition, std::string_view message);

}  // namespace mt::detail

#define MT_CHECK(cond, msg) \
  (static_cast<bool>(cond) ? true : ::mt::detail::CheckFailed(__FILE__, __LINE__, #cond, (msg)))
