/*
 * Gives each recording test its own data and music folders under a fresh temporary root, and reads
 * back what was saved there. Folders points the global paths of mt::Files at them and undoes that
 * when destroyed, so only one may be alive at a time. Saved files can be checked as raw bytes with
 * Bytes() and Pcm(), or through libsndfile with ReadWav() as an independent reader.
 */
#pragma once
// Temporary data and music folders, a pinned clock and helpers to read saved files back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sndfile.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/date_time.h"
#include "engine/platform/files.h"

namespace musictoy {

namespace rectest {

namespace fs = std::filesystem;

struct Folders {
  fs::path root, data, music;
  Folders() {
    char tmpl[] = "/tmp/musictoy-rec-XXXXXX";
    // mkdtemp writes the chosen name into its argument, so that has to be a writable array. Only
    // the root is created; data and music are just names at this point.
    root = mkdtemp(tmpl);
    data = root / "data";
    music = root / "music";
    mt::Files::SetDataDir(data.string());
    mt::Files::SetMusicDir(music.string());
  }
  ~Folders() {
    mt::Files::SetDataDir("");
    mt::Files::SetMusicDir("");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A folder that doesn't exist gives an empty list, not an exception.
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
      if (e.is_regular_file()) out.push_back(e.path());
    return out;
  }
};

inline std::vector<uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Readback {
  SF_INFO info{};
  std::vector<float> samples;  // interleaved, as libsndfile converts 16-bit values (v / 32768)
};
inline Readback ReadWav(const fs::path& p) {
  Readback r;
  SNDFILE* f = sf_open(p.c_str(), SFM_READ, &r.info);
  if (!f) return r;
  r.samples.resize(static_cast<size_t>(r.info.frames) * r.info.channels);
  sf_readf_float(f, r.samples.data(), r.info.frames);
  sf_close(f);
  return r;
}

inline int16_t Pcm(const std::vector<uint8_t>& file, size_t value) {
  // The samples follow the 44-byte header, low byte first: value 3 sits in bytes 50 and 51.
  return static_cast<int16_t>(file[44 + 2 * value] | (file[44 + 2 * value + 1] << 8));
}

// Makes a folder refuse new entries, also for root (the immutable flag); false if it can't.
inline bool MakeReadOnly(const fs::path& dir, bool on) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  // Without the flag, plain permissions are tried, but root passes those, hence the probe below.
  if (!done) chmod(dir.c_str(), on ? 0555 : 0755);
  if (!on) return true;
  // Refused for real?
  const fs::path probe = dir / ".probe";
  int p = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
  if (p >= 0) {
    close(p);
    unlink(probe.c_str());
    return false;
  }
  return true;
}

}  // namespace rectest

}  // namespace musictoy
