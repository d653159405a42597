/*
 * Checks the write stream on real files in a temporary folder: creation, overwriting after a seek,
 * error reporting and transfer of ownership by move. Results are confirmed by reading the file
 * back once the stream has closed it. Failures must show up both in the log and in
 * Files::LastError.
 */
#include "engine/platform/file_stream.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/platform/files.h"
#include "test_support.h"

namespace mt::testing {
namespace {

TEST(FileStreamTest, CreateEmptiesAFileAndWritesGoWhereTheStreamPoints) {
  TempDir dir;
  const std::string path = dir.File("take.wav");
  WriteFile(path, "an older and longer file");
  FileStream s = FileStream::Create(path);
  ASSERT_TRUE(s.IsOpen());
  EXPECT_EQ(s.Length(), 0);
  EXPECT_TRUE(s.WriteByte('x'));
  EXPECT_TRUE(s.Write("abcdef", 6));
  EXPECT_EQ(s.Length(), 7);
  EXPECT_TRUE(s.Seek(1));
  // The file holds "xabcdef" here. Two bytes written at offset 1 replace "ab", giving "xABcdef"
  // with the length still 7.
  EXPECT_TRUE(s.Write("AB", 2));
  EXPECT_EQ(s.Length(), 7);  // written over, not inserted
  EXPECT_TRUE(s.Close());
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(ReadFile(path), "xABcdef");
}

TEST(FileStreamTest, FailuresAreLoggedWithTheirReasonAndKeptForTheUser) {
  TempDir dir;
  LogCapture cap;
  const std::string path = dir.File("missing/take.wav");
  FileStream s = FileStream::Create(path);
  EXPECT_FALSE(s.IsOpen());
  const std::string why = "cannot create '" + path + "': No such file or directory";
  EXPECT_EQ(Files::LastError(), why);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Files: " + why));
  // The failed stream still knows its path, so the write error can name the file although there is
  // no descriptor behind it.
  EXPECT_FALSE(s.Write("a", 1));
  EXPECT_EQ(Files::LastError(), "cannot write '" + path + "': Bad file descriptor");
  EXPECT_EQ(s.Length(), -1);
  EXPECT_TRUE(s.Close());  // nothing open: nothing to fail
}

TEST(FileStreamTest, AMovedStreamIsClosedOnceByItsNewOwner) {
  TempDir dir;
  const std::string path = dir.File("take.wav");
  FileStream a = FileStream::Create(path);
  FileStream b = std::move(a);
  EXPECT_FALSE(a.IsOpen());
  ASSERT_TRUE(b.IsOpen());
  EXPECT_TRUE(b.Write("ok", 2));
  // Assigning an empty stream has to release the file b held.
  b = FileStream();  // closes the file
  EXPECT_EQ(ReadFile(path), "ok");
}

}  // namespace
}  // namespace mt::testing
