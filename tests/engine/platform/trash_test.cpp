/*
 * Puts real files into the trash and takes them back, checking paths and bytes on disk. The
 * fixture points XDG_DATA_HOME into a private temporary folder and freezes the clock, so the trash
 * location and deletion date are known beforehand. The entry that Trash::Put returns is what
 * Trash::Restore needs to undo it, and the last test pins the percent-encoding that the info
 * file's Path relies on.
 */
#include "engine/platform/trash.h"

#include <gtest/gtest.h>

#include "engine/platform/date_time.h"
#include "engine/platform/files.h"
#include "test_support.h"

namespace mt::testing {
namespace {

class TrashTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Must stay below dir, whose path it uses; the variable is then put back before the folder is
  // removed.
  ScopedEnv dataHome{"XDG_DATA_HOME", dir.File("share")};
  void SetUp() override {
    DateTime::SetNowOverride(DateTime(2027, 1, 2, 14, 5, 9));
    ASSERT_TRUE(Files::CreateDirectories(dir.File("music/DJ")));
  }
  // The override outlives the fixture object, so it is cleared here for later tests.
  void TearDown() override { DateTime::SetNowOverride(std::nullopt); }
  std::string Trash(const std::string& rest) const { return dir.File("share/Trash/" + rest); }
};

TEST_F(TrashTest, APutFileLiesInTheHomeTrashWithItsOriginAndDateAndComesBack) {
  const std::string take = dir.File("music/DJ/my take #1.wav");
  WriteFile(take, "take one");
  const std::optional<Trash::Entry> entry = Trash::Put(take);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(Files::Exists(take));
  EXPECT_EQ(entry->file, Trash("files/my take #1.wav"));
  EXPECT_EQ(ReadFile(Trash("files/my take #1.wav")), "take one");
  // The path is percent-encoded; the date is local time without a zone.
  EXPECT_EQ(ReadFile(Trash("info/my take #1.wav.trashinfo")),
            "[Trash Info]\nPath=" + Files::PercentEncodePath(dir.Path()) +
                "/music/DJ/my%20take%20%231.wav\nDeletionDate=2027-01-02T14:05:09\n");

  ASSERT_TRUE(Trash::Restore(*entry));
  EXPECT_EQ(ReadFile(take), "take one");
  EXPECT_FALSE(Files::Exists(entry->file));
  EXPECT_FALSE(Files::Exists(entry->info));
}

TEST_F(TrashTest, ANameAlreadyInTheTrashGetsANumberAndEachComesBackToItsOwnPlace) {
  ASSERT_TRUE(Files::CreateDirectories(dir.File("music/Launchpad")));
  const std::string a = dir.File("music/DJ/take.wav"), b = dir.File("music/Launchpad/take.wav");
  WriteFile(a, "a");
  WriteFile(b, "b");
  // Declarators run left to right, so a takes the plain name and b finds it in use.
  const auto first = Trash::Put(a), second = Trash::Put(b);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->file, Trash("files/take.2.wav"));
  EXPECT_EQ(second->info, Trash("info/take.2.wav.trashinfo"));
  EXPECT_EQ(ReadFile(Trash("files/take.wav")), "a");
  EXPECT_EQ(ReadFile(Trash("files/take.2.wav")), "b");
  // Undone in reverse, so each origin has to come from its own entry.
  ASSERT_TRUE(Trash::Restore(*second));
  ASSERT_TRUE(Trash::Restore(*first));
  EXPECT_EQ(ReadFile(a), "a");
  EXPECT_EQ(ReadFile(b), "b");
}

TEST_F(TrashTest, RestoreNeverReplacesAFileThatTookThePlaceAndAMissingFileIsNotPut) {
  const std::string take = dir.File("music/DJ/take.wav");
  WriteFile(take, "old");
  const auto entry = Trash::Put(take);
  ASSERT_TRUE(entry);
  WriteFile(take, "new");
  EXPECT_FALSE(Trash::Restore(*entry));
  EXPECT_EQ(ReadFile(take), "new");
  EXPECT_EQ(ReadFile(entry->file), "old");  // still in the trash, with its info
  EXPECT_TRUE(Files::Exists(entry->info));

  EXPECT_FALSE(Trash::Put(dir.File("music/DJ/none.wav")));
  EXPECT_NE(Files::LastError().find("there is no such file"), std::string::npos);
}

TEST_F(TrashTest, PercentEncodingKeepsOnlyUnreservedBytes) {
  // Each Cyrillic letter is two UTF-8 bytes, escaped one by one: the first becomes %D0%97.
  EXPECT_EQ(Files::PercentEncodePath("/a b/Запись_1-2.~x"), "/a%20b/%D0%97%D0%B0%D0%BF%D0%B8%D1%81%D1%8C_1-2.~x");
  EXPECT_EQ(Files::FileUrl("/m/100%"), "file:///m/100%25");
}

}  // namespace
}  // namespace mt::testing
