/*
 * Locates the app's data folder from the running binary's path, and reports failure as an empty
 * string.
 */
#include "engine/platform/app_paths.h"

#include <filesystem>
#include <system_error>

namespace mt {

std::string AppPaths::ExecutableDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// For /usr/bin the joined path /usr/bin/../share/musictoy normalises to /usr/share/musictoy; a
// failed folder check also yields "".
std::string AppPaths::InstalledDataDir() {
  const std::string exeDir = ExecutableDir();
  if (exeDir.empty()) return {};
  std::error_code ec;
  const std::filesystem::path share = (std::filesystem::path(exeDir) / ".." / "share" / "musictoy").lexically_normal();
  return std::filesystem::is_directory(share, ec) ? share.string() : std::string();
}

}  // namespace mt
