/*
 * Checks the Files functions against a real temporary folder: moving without replacing, creating
 * and deleting folders, telling files from folders, and finding the data and music folders. Most
 * cases set up files under dir, make one call, then read the files back, so that a refused
 * operation is also shown to have changed nothing. Where failures should be logged, a LogCapture
 * is created just before the call and its error lines are compared. The folder lookups depend on
 * process-wide environment variables, which the tests set through ScopedEnv, and on overrides that
 * TearDown resets.
 */
#include "engine/platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "test_support.h"

namespace mt::testing {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  // The overrides are set through static calls and are not tied to the fixture, so without this a
  // folder under one test's dir could still be in force in the next.
  void TearDown() override {
    Files::SetDataDir("");
    Files::SetMusicDir("");
  }
  TempDir dir;
};

// The folders set for a run are the run's: a new context reads them from the environment again.
TEST_F(FilesTest, ANewContextHasNoFoldersSetByTheRunBefore) {
  Files::SetDataDir(dir.Path() + "/data");
  Files::SetMusicDir(dir.Path() + "/music");
  {
    // The overrides belong to a context, and this one is in force only inside the braces: once it
    // ends, the folders set above answer again.
    ServiceContext fresh;
    // Compared with NE because the folder the environment gives differs between machines.
    EXPECT_NE(Files::DataDir(), dir.Path() + "/data");
    EXPECT_NE(Files::MusicDir(), dir.Path() + "/music");
  }
  EXPECT_EQ(Files::DataDir(), dir.Path() + "/data");
  EXPECT_EQ(Files::MusicDir(), dir.Path() + "/music");
}

// The two files hold different text, so an overwrite, a swap or a lost source would each show up
// in the reads at the end.
TEST_F(FilesTest, MoveOntoAnExistingFileFailsAndKeepsBoth) {
  const std::string from = dir.File("new.wav");
  const std::string to = dir.File("old.wav");
  WriteFile(from, "new take");
  WriteFile(to, "earlier take");

  LogCapture cap;
  EXPECT_FALSE(Files::Move(from, to));
  EXPECT_TRUE(cap.Contains(LogLevel::Error,
                           "Files: cannot move '" + from + "' to '" + to + "': the destination already exists"));
  EXPECT_EQ(ReadFile(from), "new take");
  EXPECT_EQ(ReadFile(to), "earlier take");
}

TEST_F(FilesTest, MoveToANewNameMovesTheFile) {
  const std::string from = dir.File("a.wav");
  // Move does not create the target's folder, as the next test shows, so it has to exist first.
  ASSERT_TRUE(Files::CreateDirectories(dir.File("music/Rec")));
  const std::string to = dir.File("music/Rec/b.wav");
  WriteFile(from, "take");
  EXPECT_TRUE(Files::Move(from, to));
  EXPECT_FALSE(Files::Exists(from));
  EXPECT_EQ(ReadFile(to), "take");
}

TEST_F(FilesTest, MoveIntoAMissingFolderFailsAndKeepsTheSource) {
  const std::string from = dir.File("a.wav");
  WriteFile(from, "take");
  LogCapture cap;
  EXPECT_FALSE(Files::Move(from, dir.File("nowhere/a.wav")));
  EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
  EXPECT_EQ(ReadFile(from), "take");
}

// /dev/shm is a tmpfs on Linux, so a move from there to the temp folder crosses filesystems
// wherever the temp folder is on disk.
TEST_F(FilesTest, MoveAcrossFilesystemsCopiesAndStillNeverReplaces) {
  struct stat shm {
  }, tmp{};
  // The order matters: st_dev is compared only after both stat calls have succeeded. Equal devices
  // mean a plain rename would do and no copy would be tested, so the test is skipped.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.Path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second filesystem to move across";
  }
  // The process id keeps test runs going on at the same time from sharing this file, which lies
  // outside dir.
  const std::string from = "/dev/shm/mt_platform_move_" + std::to_string(getpid());
  WriteFile(from, "across");
  // Set explicitly because the mode of a new file depends on the umask; the moved copy is expected
  // to carry 0640 over.
  chmod(from.c_str(), 0640);

  // The refused move goes first, as it must leave the source in place for the one that succeeds.
  const std::string taken = dir.File("taken");
  WriteFile(taken, "keep me");
  EXPECT_FALSE(Files::Move(from, taken));
  EXPECT_EQ(ReadFile(taken), "keep me");
  EXPECT_EQ(ReadFile(from), "across");

  const std::string to = dir.File("moved");
  EXPECT_TRUE(Files::Move(from, to));
  EXPECT_FALSE(Files::Exists(from));
  EXPECT_EQ(ReadFile(to), "across");
  struct stat st {};
  ASSERT_EQ(stat(to.c_str(), &st), 0);
  // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Removes the source if the move failed and left it in /dev/shm; after a successful move there
  // is nothing to unlink, and the result is ignored.
  unlink(from.c_str());
}

// The fallbacks used when the no-replace rename is refused keep the same promise.
TEST_F(FilesTest, FallbackMovesNeverReplaceEither) {
  // Called directly, since Files::Move reaches them only when the rename is refused. They return 0
  // or an errno value instead of a bool.
  const std::vector<std::pair<const char*, std::function<int(const std::string&, const std::string&)>>> strategies = {
      {"link", files_detail::MoveByLink}, {"copy", files_detail::MoveByCopy}};
  for (const auto& [name, move] : strategies) {
    SCOPED_TRACE(name);
    // The strategy's name goes into each file name ("link_from", "copy_from"), so the second round
    // does not meet files left by the first.
    const std::string from = dir.File(std::string(name) + "_from");
    const std::string taken = dir.File(std::string(name) + "_taken");
    const std::string to = dir.File(std::string(name) + "_to");
    WriteFile(from, "source");
    WriteFile(taken, "existing");

    EXPECT_EQ(move(from, taken), EEXIST);
    EXPECT_EQ(ReadFile(from), "source");
    EXPECT_EQ(ReadFile(taken), "existing");

    EXPECT_EQ(move(from, to), 0);
    EXPECT_FALSE(Files::Exists(from));
    EXPECT_EQ(ReadFile(to), "source");
  }
  // A copy is made under a temporary name and given its own only when whole: none is left over.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
}

TEST_F(FilesTest, CreateDirectoriesMakesParentsAndAcceptsAnExistingFolder) {
  const std::string deep = dir.File("a/b/c");
  EXPECT_TRUE(Files::CreateDirectories(deep));
  EXPECT_TRUE(Files::DirectoryExists(deep));
  EXPECT_TRUE(Files::CreateDirectories(deep));

  // A regular file stands in the way twice, once as the parent and once as the folder itself; each
  // call logs one error, hence 2.
  WriteFile(dir.File("file"), "x");
  LogCapture cap;
  EXPECT_FALSE(Files::CreateDirectories(dir.File("file/sub")));
  EXPECT_FALSE(Files::CreateDirectories(dir.File("file")));
  EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 2u);

  // A name the filesystem cannot even look up is a logged failure, not an exception.
  const std::string tooLong = dir.File(std::string(300, 'n'));
  // 300 bytes is over the 255 that common Linux filesystems allow for one name, so the lookup
  // itself fails with ENAMETOOLONG.
  EXPECT_FALSE(Files::CreateDirectories(tooLong));
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "Files: cannot create folder '" + tooLong + "': File name too long"));
}

TEST_F(FilesTest, ExistsAndDirectoryExistsTellFilesFromFolders) {
  WriteFile(dir.File("f"), "x");
  EXPECT_TRUE(Files::Exists(dir.File("f")));
  EXPECT_FALSE(Files::DirectoryExists(dir.File("f")));
  EXPECT_TRUE(Files::Exists(dir.Path()));
  EXPECT_TRUE(Files::DirectoryExists(dir.Path()));
  EXPECT_FALSE(Files::Exists(dir.File("missing")));
  EXPECT_FALSE(Files::DirectoryExists(dir.File("missing")));
}

TEST_F(FilesTest, DeleteRemovesFilesAndEmptyFoldersOnly) {
  WriteFile(dir.File("f"), "x");
  EXPECT_TRUE(Files::Delete(dir.File("f")));
  EXPECT_FALSE(Files::Exists(dir.File("f")));

  {
    // Deleting something that is not there returns false but logs nothing, unlike the non-empty
    // folder below. The braces end this capture before the next one starts.
    LogCapture cap;
    EXPECT_FALSE(Files::Delete(dir.File("f")));
    EXPECT_TRUE(cap.Lines().empty());
  }

  ASSERT_TRUE(Files::CreateDirectories(dir.File("full")));
  WriteFile(dir.File("full/inner"), "y");
  LogCapture cap;
  EXPECT_FALSE(Files::Delete(dir.File("full")));
  EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
  EXPECT_EQ(ReadFile(dir.File("full/inner")), "y");
}

// An absolute XDG_DATA_HOME wins, then HOME with .local/share, and a folder given to SetDataDir
// beats both. HOME points into dir, so the results do not depend on who runs the test.
TEST_F(FilesTest, DataDirFollowsXdgDataHomeThenHome) {
  ScopedEnv home("HOME", dir.File("home"));
  {
    ScopedEnv xdg("XDG_DATA_HOME", dir.File("xdg"));
    EXPECT_EQ(Files::DataDir(), dir.File("xdg/musictoy"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(Files::DataDir(), dir.File("home/.local/share/musictoy"));
  }
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(Files::DataDir(), dir.File("home/.local/share/musictoy"));
  Files::SetDataDir(dir.File("cli"));
  EXPECT_EQ(Files::DataDir(), dir.File("cli"));
  Files::SetDataDir("");
  EXPECT_EQ(Files::DataDir(), dir.File("home/.local/share/musictoy"));
}

struct MusicCase {
  const char* name;
  std::optional<std::string> userDirs;  // nullopt: no file
  std::string expected;                 // "~" stands for HOME
};

// The cases share one user-dirs.dirs, rewritten or removed before each lookup while the
// environment stays the same, so MusicDir has to read the file again on each call.
TEST_F(FilesTest, MusicDirReadsUserDirsFromXdgConfigHome) {
  const std::string homeDir = dir.File("home");
  ScopedEnv home("HOME", homeDir);
  ScopedEnv config("XDG_CONFIG_HOME", dir.File("cfg"));
  ASSERT_TRUE(Files::CreateDirectories(dir.File("cfg")));
  // Values that are neither absolute nor under HOME end in ~/Music. For "$HOMEX/a", replacing the
  // bare prefix $HOME would wrongly give the home path followed by "X/a".
  const std::vector<MusicCase> cases = {
      {"home relative", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n", "~/Tunes"},
      {"absolute, comment skipped", "# XDG_MUSIC_DIR=\"/nope\"\n  XDG_MUSIC_DIR=\"/srv/music\"\n", "/srv/music"},
      {"braces", "XDG_MUSIC_DIR=\"${HOME}/M\"", "~/M"},
      {"escaped quotes", "XDG_MUSIC_DIR=\"$HOME/My \\\"Songs\\\"\"\n", "~/My \"Songs\""},
      {"later line wins", "XDG_MUSIC_DIR=\"/first\"\nXDG_MUSIC_DIR=\"/second\"\n", "/second"},
      {"no music entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "~/Music"},
      {"relative value ignored", "XDG_MUSIC_DIR=\"Music2\"\n", "~/Music"},
      {"$HOMEX is not $HOME", "XDG_MUSIC_DIR=\"$HOMEX/a\"\n", "~/Music"},
      {"no file", std::nullopt, "~/Music"},
  };
  for (const MusicCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.File("cfg/user-dirs.dirs");
    if (c.userDirs)
      WriteFile(file, *c.userDirs);
    else
      std::filesystem::remove(file);
    // "~/Tunes" becomes homeDir + "/Tunes", while "/srv/music" stays as it is. Reading the first
    // character needs a non-empty expected value.
    std::string expected = c.expected[0] == '~' ? homeDir + c.expected.substr(1) : c.expected;
    EXPECT_EQ(Files::MusicDir(), expected);
  }
}

// Without XDG_CONFIG_HOME the file is looked for in HOME's .config. The override then wins
// although that file still names another folder.
TEST_F(FilesTest, MusicDirFallsBackToDotConfigAndHonoursTheOverride) {
  const std::string homeDir = dir.File("home");
  ScopedEnv home("HOME", homeDir);
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ASSERT_TRUE(Files::CreateDirectories(homeDir + "/.config"));
  WriteFile(homeDir + "/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Audio\"\n");
  EXPECT_EQ(Files::MusicDir(), homeDir + "/Audio");

  Files::SetMusicDir(dir.File("cli"));
  EXPECT_EQ(Files::MusicDir(), dir.File("cli"));
}

}  // namespace
}  // namespace mt::testing
