#pragma once
// Where the app's own read-only files are. An installed copy keeps them in <prefix>/share/musictoy
// beside <prefix>/bin/musictoy, so it runs from anywhere; a build tree has them where the build
// put them.
#include <string>

namespace mt {

class AppPaths {
 public:
  // The folder of the running program, or "" when the system cannot tell.
  static std::string ExecutableDir();
  // <program folder>/../share/musictoy when that folder exists (an installed copy), else "".
  static std::string InstalledDataDir();
};

}  // namespace mt
