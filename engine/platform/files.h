#pragma once
// Files and folders of the app. Paths are UTF-8 strings. Operations that fail log an error
// naming the path and the reason, and return false; none of them throws.
#include <string>

namespace mt {

class Files {
 public:
  // The app's persistent data folder: the override, else $XDG_DATA_HOME/musictoy, else
  // ~/.local/share/musictoy. Not created here.
  static std::string DataDir();
  // The user's music folder: the override, else XDG_MUSIC_DIR from
  // $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs), else ~/Music.
  static std::string MusicDir();
  // The desktop's trash of the user's home: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash. Not
  // created here.
  static std::string HomeTrashDir();
  // Command-line overrides; an empty path goes back to the environment.
  static void SetDataDir(const std::string& path);
  static void SetMusicDir(const std::string& path);

  // Creates the folder with any missing parents; true when it exists afterwards.
  static bool CreateDirectories(const std::string& path);
  static bool Exists(const std::string& path);
  static bool DirectoryExists(const std::string& path);
  // Moves a file or folder, never replacing an existing destination: when `to` exists it
  // returns false and both are left as they were. Works across filesystems for files.
  static bool Move(const std::string& from, const std::string& to);
  // Removes a file or an empty folder. False when nothing was there or it could not be removed.
  static bool Delete(const std::string& path);

  // An absolute path with every byte but letters, digits, '/' and "-._~" written as %XX, as
  // file links and the desktop's trash (its .trashinfo "Path=") want it.
  static std::string PercentEncodePath(const std::string& path);
  static std::string FileUrl(const std::string& absolutePath) { return "file://" + PercentEncodePath(absolutePath); }

  // What the last failing operation of this thread logged, without the "Files: " in front
  // ("cannot move 'a' to 'b': the destination already exists"), for messages to the user.
  static std::string LastError();
  // Logs "Files: " + what as an error and keeps `what` as LastError (FileStream reports this way).
  static void ReportError(const std::string& what);
};

// The fallback steps of Files::Move, open to tests because a filesystem that refuses the
// atomic rename is hard to come by. Each returns 0 or an errno value and logs nothing.
namespace files_detail {
int MoveByLink(const std::string& from, const std::string& to);
int MoveByCopy(const std::string& from, const std::string& to);
}  // namespace files_detail

}  // namespace mt
