/*
 * Writes a file through a raw descriptor, where fd_ doubles as the open flag: -1 means closed.
 * Moves hand the descriptor over, so one stream closes it. Write, Seek and Length report EBADF
 * through Fail when there is none.
 */
#include "engine/platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "engine/platform/files.h"

namespace mt {

FileStream FileStream::Create(const std::string& path) {
  FileStream s;
  s.path_ = path;
  s.fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (s.fd_ < 0) s.Fail("create", errno);
  return s;
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileStream::~FileStream() { Close(); }

bool FileStream::Fail(const char* what, int err) const {
  Files::ReportError(std::string("cannot ") + what + " '" + path_ + "': " + std::system_category().message(err));
  return false;
}

bool FileStream::Write(const void* data, size_t size) {
  if (fd_ < 0) return Fail("write", EBADF);
  const char* p = static_cast<const char*>(data);
  // With size 10 and n = 4, p advances by 4 and the loop writes the remaining 6.
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("write", errno);
    // A zero return sets no errno, and retrying it could loop forever.
    if (n == 0) return Fail("write", EIO);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool FileStream::Seek(int64_t offset) {
  if (fd_ < 0) return Fail("seek in", EBADF);
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail("seek in", errno);
  return true;
}

int64_t FileStream::Length() const {
  struct stat st;
  // The comma drops Fail's false, which would otherwise convert to a length of 0.
  if (fd_ < 0) return Fail("read the length of", EBADF), -1;
  if (::fstat(fd_, &st) != 0) return Fail("read the length of", errno), -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileStream::Close() {
  if (fd_ < 0) return true;
  // Cleared before closing, so a failed close is never repeated on a number another open may have
  // reused.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) return Fail("close", errno);
  return true;
}

}  // namespace mt
