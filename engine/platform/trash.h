#pragma once
// The desktop's trash, laid out as freedesktop.org's trash layout has it in the home trash:
// a file put there goes to Trash/files/<name> beside Trash/info/<name>.trashinfo, which says where
// it came from (Path, percent-encoded) and when (DeletionDate, local time). A name already in the
// trash gets a number before its extension. File managers list and restore it; so can the app.
#include <optional>
#include <string>

namespace mt {

class Trash {
 public:
  struct Entry {
    std::string original;  // the path it was put away from
    std::string file;      // its place in Trash/files
    std::string info;      // its .trashinfo
  };
  // Moves `path` (a file) into the home trash; nullopt, with the reason in Files::LastError and
  // the log, when it could not, and then the file is where it was.
  static std::optional<Entry> Put(const std::string& path);
  // Puts an entry back where it came from (never over a file that took its place there) and
  // removes its .trashinfo; false, with the reason in Files::LastError, when it could not.
  static bool Restore(const Entry& entry);
};

}  // namespace mt
