#pragma once
// A file opened for writing, unbuffered: each Write goes to the file at once, so a failure is
// known at the call that caused it. Failures are logged (and kept as Files::LastError) with the
// path and the reason; none throws. The file is closed when the stream goes away.
#include <cstddef>
#include <cstdint>
#include <string>

namespace mt {

class FileStream {
 public:
  // Creates the file, or empties an existing one. IsOpen() tells whether that worked.
  static FileStream Create(const std::string& path);

  FileStream() = default;
  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  bool WriteByte(uint8_t value) { return Write(&value, 1); }
  // Writes the whole block at the current position (short writes are continued).
  bool Write(const void* data, size_t size);
  bool Seek(int64_t offset);
  // Bytes in the file; -1 on failure.
  int64_t Length() const;
  // False when the system reports an error on closing (data may not have reached the file).
  bool Close();

 private:
  bool Fail(const char* what, int err) const;
  int fd_ = -1;
  std::string path_;
};

}  // namespace mt
