/*
 * Moves a file into the home trash and back, keeping the moved file and its .trashinfo in step.
 * Put claims a free name by creating the .trashinfo, then moves the file to that name, and removes
 * the .trashinfo again if the move fails. The Entry it returns holds the paths Restore needs to
 * reverse this, so nothing is kept here between calls.
 */
#include "engine/platform/trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/platform/date_time.h"
#include "engine/platform/files.h"

namespace mt {

namespace fs = std::filesystem;

namespace {

// Makes Trash/info/<name>.trashinfo with O_EXCL, so two copies of the app never take one name;
// the first free name of "stem.ext", "stem.2.ext", "stem.3.ext", ... Returns the name taken.
std::optional<std::string> ClaimInfo(const std::string& infoDir, const std::string& filesDir, const fs::path& name,
                                     const std::string& body) {
  const std::string stem = name.stem().string(), ext = name.extension().string();
  // The number goes before the last extension: a second "a.tar.gz" becomes "a.tar.2.gz", a third
  // "a.tar.3.gz".
  for (int n = 1; n < 10000; ++n) {
    const std::string candidate = n == 1 ? name.string() : stem + "." + std::to_string(n) + ext;
    std::error_code ec;
    // A file lying here without a .trashinfo also makes the name taken, which O_EXCL on the info
    // file alone would miss.
    if (fs::exists(fs::path(filesDir) / candidate, ec)) continue;
    const std::string infoPath = infoDir + "/" + candidate + ".trashinfo";
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      Files::ReportError("cannot write '" + infoPath + "': " + std::strerror(errno));
      return std::nullopt;
    }
    const bool written = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    // Kept at once, since close and unlink may change errno before the message is built.
    const int err = errno;
    ::close(fd);
    if (!written) {
      ::unlink(infoPath.c_str());
      Files::ReportError("cannot write '" + infoPath + "': " + std::strerror(err));
      return std::nullopt;
    }
    return candidate;
  }
  Files::ReportError("cannot find a free name in the trash for '" + name.string() + "'");
  return std::nullopt;
}

}  // namespace

std::optional<Trash::Entry> Trash::Put(const std::string& path) {
  std::error_code ec;
  // Made absolute so that the recorded path still holds when the working directory changes.
  const fs::path original = fs::absolute(path, ec).lexically_normal();
  if (ec || !fs::is_regular_file(original, ec)) {
    Files::ReportError("cannot put '" + path + "' in the trash: there is no such file");
    return std::nullopt;
  }
  const std::string trash = Files::HomeTrashDir();
  const std::string filesDir = trash + "/files", infoDir = trash + "/info";
  if (!Files::CreateDirectories(filesDir) || !Files::CreateDirectories(infoDir)) return std::nullopt;
  const std::string body = "[Trash Info]\nPath=" + Files::PercentEncodePath(original.string()) +
                           "\nDeletionDate=" + DateTime::Now().Format("yyyy-MM-ddTHH:mm:ss") + "\n";
  const std::optional<std::string> name = ClaimInfo(infoDir, filesDir, original.filename(), body);
  if (!name) return std::nullopt;
  Entry entry{original.string(), filesDir + "/" + *name, infoDir + "/" + *name + ".trashinfo"};
  if (!Files::Move(entry.original, entry.file)) {
    // Giving up the claim frees the name; a leftover .trashinfo would list a file that did not
    // arrive.
    const std::string why = Files::LastError();
    ::unlink(entry.info.c_str());
    Files::ReportError(why);
    return std::nullopt;
  }
  return entry;
}

bool Trash::Restore(const Entry& entry) {
  // The file moves first: if that fails, its .trashinfo is still there and the entry stays
  // restorable.
  if (!Files::Move(entry.file, entry.original)) return false;
  ::unlink(entry.info.c_str());
  return true;
}

}  // namespace mt
