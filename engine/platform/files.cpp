#include "engine/platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/service_context.h"

namespace mt {
namespace {

namespace fs = std::filesystem;

// The run's command-line folders, in the current service context.
struct Overrides : ServiceContext::State {
  std::mutex mutex;
  std::string dataDir;
  std::string musicDir;
};

Overrides& TheOverrides() { return ServiceContext::Get<Overrides>(); }

std::string ErrorText(int err) { return std::system_category().message(err); }

thread_local std::string lastError;

// An environment path counts only when it is absolute, as the XDG base directory rules say.
std::optional<std::string> AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v && v[0] == '/') return std::string(v);
  return std::nullopt;
}

std::string HomeDir() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return "/";
}

std::string Join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Reads one shell-style double-quoted value starting at `pos` (just after the quote).
std::optional<std::string> QuotedValue(const std::string& line, size_t pos) {
  std::string out;
  for (; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') return out;
    if (c == '\\' && pos + 1 < line.size()) c = line[++pos];
    out.push_back(c);
  }
  return std::nullopt;
}

// XDG_MUSIC_DIR from a user-dirs.dirs file; the value must be absolute or start with $HOME.
std::optional<std::string> MusicDirFromUserDirs(const std::string& file, const std::string& home) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  static const std::string kKey = "XDG_MUSIC_DIR";
  std::optional<std::string> result;
  std::string line;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    if (line.compare(p, kKey.size(), kKey) != 0) continue;
    p = line.find_first_not_of(" \t", p + kKey.size());
    if (p == std::string::npos || line[p] != '=') continue;
    p = line.find_first_not_of(" \t", p + 1);
    if (p == std::string::npos || line[p] != '"') continue;
    std::optional<std::string> value = QuotedValue(line, p + 1);
    if (!value) continue;
    for (const char* prefix : {"$HOME", "${HOME}"}) {
      std::string pre = prefix;
      if (value->compare(0, pre.size(), pre) == 0 && (value->size() == pre.size() || (*value)[pre.size()] == '/')) {
        *value = home + value->substr(pre.size());
        break;
      }
    }
    // Later lines win, as when the shell sources the file.
    if (!value->empty() && (*value)[0] == '/') result = *value;
  }
  return result;
}

int MoveByRename(const std::string& from, const std::string& to) {
  // glibc's renameat2 wrapper is newer than some targets; the system call is not.
  if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  return errno;
}

// Copies what is left to read of `in` to `out`, retrying interrupted calls; 0 or the errno.
int CopyAll(int in, int out) {
  int err = 0;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && err == 0;) {
      ssize_t w = write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        err = errno;
      else
        done += w;
    }
    if (err) break;
  }
  return err;
}

}  // namespace

namespace files_detail {

int MoveByLink(const std::string& from, const std::string& to) {
  // link() never replaces an existing name, which gives the no-replace guarantee.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    int err = errno;
    unlink(to.c_str());
    return err;
  }
  return 0;
}

int MoveByCopy(const std::string& from, const std::string& to) {
  // The copy is made under a temporary name beside `to` and given its name only once it is whole
  // and on disk, so a crash never leaves a truncated file under the name.
  const fs::path target(to);
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  if (access(to.c_str(), F_OK) == 0) return EEXIST;
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st;
  if (fstat(in, &st) != 0) {
    int err = errno;
    close(in);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {  // folders cannot be moved across filesystems here
    close(in);
    return EXDEV;
  }
  std::string temp = folder + "/." + target.filename().string() + ".part-XXXXXX";
  int out = mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) {
    int err = errno;
    close(in);
    return err;
  }
  fchmod(out, st.st_mode & 07777);
  int err = CopyAll(in, out);
  // The copy must be on disk before it takes the name, and before the only other copy goes away.
  if (err == 0 && fsync(out) != 0) err = errno;
  if (close(out) != 0 && err == 0) err = errno;
  close(in);
  if (err == 0 && MoveByRename(temp, to) != 0) err = MoveByLink(temp, to);
  if (err == 0) {
    const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
      fsync(dirFd);  // the new name itself is on disk
      close(dirFd);
    }
    if (unlink(from.c_str()) != 0) {
      err = errno;
      unlink(to.c_str());  // the name was ours: it came from the temporary copy
    }
  } else {
    unlink(temp.c_str());
  }
  return err;
}

}  // namespace files_detail

std::string Files::DataDir() {
  {
    std::lock_guard lock(TheOverrides().mutex);
    if (!TheOverrides().dataDir.empty()) return TheOverrides().dataDir;
  }
  if (auto xdg = AbsoluteEnv("XDG_DATA_HOME")) return Join(*xdg, "musictoy");
  return Join(HomeDir(), ".local/share/musictoy");
}

std::string Files::MusicDir() {
  {
    std::lock_guard lock(TheOverrides().mutex);
    if (!TheOverrides().musicDir.empty()) return TheOverrides().musicDir;
  }
  std::string home = HomeDir();
  std::string config = AbsoluteEnv("XDG_CONFIG_HOME").value_or(Join(home, ".config"));
  if (auto dir = MusicDirFromUserDirs(Join(config, "user-dirs.dirs"), home)) return *dir;
  return Join(home, "Music");
}

void Files::SetDataDir(const std::string& path) {
  std::lock_guard lock(TheOverrides().mutex);
  TheOverrides().dataDir = path;
}

void Files::SetMusicDir(const std::string& path) {
  std::lock_guard lock(TheOverrides().mutex);
  TheOverrides().musicDir = path;
}

bool Files::CreateDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  std::error_code statError;
  if (fs::is_directory(path, statError)) return true;
  if (!ec) ec = statError;
  ReportError("cannot create folder '" + path +
              "': " + (ec ? ec.message() : std::string("a file of that name is in the way")));
  return false;
}

bool Files::Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool Files::DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool Files::Move(const std::string& from, const std::string& to) {
  int err = MoveByRename(from, to);
  // EINVAL/ENOSYS: the filesystem or kernel has no no-replace rename.
  if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) err = files_detail::MoveByLink(from, to);
  if (err == EXDEV) err = files_detail::MoveByCopy(from, to);
  if (err == 0) return true;
  ReportError("cannot move '" + from + "' to '" + to +
              "': " + (err == EEXIST ? std::string("the destination already exists") : ErrorText(err)));
  return false;
}

bool Files::Delete(const std::string& path) {
  std::error_code ec;
  bool removed = fs::remove(path, ec);
  if (ec) ReportError("cannot delete '" + path + "': " + ec.message());
  return removed && !ec;
}

std::string Files::LastError() { return lastError; }

void Files::ReportError(const std::string& what) {
  lastError = what;
  Log::Error("Files: " + what);
}

}  // namespace mt
