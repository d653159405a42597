#include "engine/platform/player_prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "engine/core/log.h"
#include "faulty_vfs.h"
#include "test_support.h"
#include "tests/engine/support/child_process.h"

namespace mt::testing {
namespace {

size_t LinesContaining(const LogCapture& cap, LogLevel level, const std::string& needle) {
  size_t n = 0;
  // Adds 1 for a line that contains the text, however often it occurs within that line.
  for (const std::string& t : cap.Texts(level)) n += t.find(needle) != std::string::npos;
  return n;
}

class PlayerPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { PlayerPrefs::OpenInMemory(); }
  // Runs before the fixture's members are destroyed, so the store is closed before its temporary
  // folder goes away.
  void TearDown() override { PlayerPrefs::Close(); }
  TempDir dir;
};

TEST_F(PlayerPrefsTest, IntsRoundTripOverTheWholeRange) {
  for (int v : {0, 1, -1, 42, INT_MAX, INT_MIN}) {
    PlayerPrefs::SetInt("n", v);
    // The default 7 is not among the tested values, so a lost value cannot pass as a stored one.
    EXPECT_EQ(PlayerPrefs::GetInt("n", 7), v);
  }
}

TEST_F(PlayerPrefsTest, StringsRoundTripByteForByte) {
  // The last string has an explicit length of 3 because it contains a NUL byte; handling it as a C
  // string would cut it down to "a". The empty string must come back as itself and not as the
  // default.
  for (const std::string& v :
       {std::string(), std::string("hello"), std::string("ünï \"q\" ;'"), std::string("a\0b", 3)}) {
    PlayerPrefs::SetString("s", v);
    EXPECT_EQ(PlayerPrefs::GetString("s", "default"), v);
  }
}

TEST_F(PlayerPrefsTest, MissingKeysReadAsTheDefault) {
  EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("missing", -5), -5);
  EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
  EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
}

TEST_F(PlayerPrefsTest, AValueOfTheOtherTypeReadsAsTheDefault) {
  PlayerPrefs::SetString("s", "12");
  PlayerPrefs::SetInt("i", 5);
  // The text "12" is not converted to a number: a type mismatch reads like a missing key.
  EXPECT_EQ(PlayerPrefs::GetInt("s", 7), 7);
  EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");

  // A set with the other type replaces the value and its type.
  PlayerPrefs::SetInt("s", 3);
  EXPECT_EQ(PlayerPrefs::GetInt("s", 7), 3);
  EXPECT_EQ(PlayerPrefs::GetString("s", "d"), "d");
}

TEST_F(PlayerPrefsTest, HasKeyDeleteKeyAndDeleteAll) {
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetString("b", "x");
  PlayerPrefs::SetString("c", "");
  EXPECT_TRUE(PlayerPrefs::HasKey("a"));
  // A key holding an empty string still exists.
  EXPECT_TRUE(PlayerPrefs::HasKey("c"));

  PlayerPrefs::DeleteKey("a");
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_EQ(PlayerPrefs::GetInt("a", 9), 9);
  EXPECT_TRUE(PlayerPrefs::HasKey("b"));

  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  EXPECT_FALSE(PlayerPrefs::HasKey("c"));
}

TEST_F(PlayerPrefsTest, WorksInMemoryBeforeAnyOpen) {
  // Discards the store from SetUp, so the next set has to create an in-memory one by itself. An
  // empty StorePath is the sign that nothing is going to a file.
  PlayerPrefs::Close();
  PlayerPrefs::SetInt("k", 3);
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 3);
  EXPECT_EQ(PlayerPrefs::StorePath(), "");
  // Each fresh in-memory store starts empty.
  PlayerPrefs::OpenInMemory();
  EXPECT_FALSE(PlayerPrefs::HasKey("k"));
}

TEST_F(PlayerPrefsTest, ValuesPersistAcrossReopen) {
  const std::string path = dir.File("prefs.db");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  EXPECT_EQ(PlayerPrefs::StorePath(), path);
  PlayerPrefs::SetInt("coins", 1250);
  // These digits are far outside the range of int, so they have to survive as text.
  PlayerPrefs::SetString("timebaseditem_3", "-8584919592564775808");
  PlayerPrefs::SetInt("gone", 1);
  PlayerPrefs::DeleteKey("gone");
  PlayerPrefs::Close();

  EXPECT_FALSE(PlayerPrefs::HasKey("coins"));  // closed: back to an empty in-memory store

  ASSERT_TRUE(PlayerPrefs::Open(path));
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 1250);
  EXPECT_EQ(PlayerPrefs::GetString("timebaseditem_3"), "-8584919592564775808");
  EXPECT_FALSE(PlayerPrefs::HasKey("gone"));
}

// A transaction's sets reach the file together when the outermost one ends; a process killed
// inside it leaves none of them behind.
TEST_F(PlayerPrefsTest, ATransactionLandsWholeOrNotAtAll) {
  const std::string path = dir.File("prefs.db");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  PlayerPrefs::SetInt("coins", 10);
  // A second connection sees committed data only, which makes it a witness for when the
  // transaction lands.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Prepares a new statement for each lookup and finalizes it, so no old read snapshot stays open
  // and hides a later commit. A missing row gives -1, which differs from the values stored here.
  auto stored = [&](const char* key) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(reader, "SELECT int_value FROM prefs WHERE key = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
    int v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return v;
  };
  {
    PlayerPrefs::Transaction outer;
    PlayerPrefs::SetInt("coins", 4);
    {
      // The end of the inner transaction must not commit: "bought" still reads as -1 from outside
      // until the outer one ends.
      PlayerPrefs::Transaction inner;
      PlayerPrefs::SetInt("bought", 1);
    }
    EXPECT_EQ(PlayerPrefs::GetInt("coins"), 4);  // this connection sees its own sets
    EXPECT_EQ(stored("coins"), 10);              // others only after the commit
    EXPECT_EQ(stored("bought"), -1);
  }
  EXPECT_EQ(stored("coins"), 4);
  EXPECT_EQ(stored("bought"), 1);
  sqlite3_close(reader);

  // An SQLite connection must not be carried across a fork, so the parent closes its own and the
  // child opens another.
  PlayerPrefs::Close();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Log::SetConsoleEnabled(false);
    if (!PlayerPrefs::Open(path)) _exit(2);
    PlayerPrefs::Transaction t;
    PlayerPrefs::SetInt("coins", 0);
    PlayerPrefs::SetInt("bought", 2);
    // SIGKILL cannot be caught, so the transaction's destructor does not run and nothing commits
    // its two sets.
    kill(getpid(), SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Tells the intended kill apart from an early _exit(2), which would mean the child had not
  // opened the store.
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(PlayerPrefs::Open(path));
  // The values from before the fork, 4 and 1, must remain, not the child's 0 and 2.
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 4);
  EXPECT_EQ(PlayerPrefs::GetInt("bought"), 1);
}

// Another connection sees each value as soon as its set returns: one row per key, in WAL mode.
TEST_F(PlayerPrefsTest, EachSetIsWrittenThroughAsOneRow) {
  const std::string path = dir.File("prefs.db");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  PlayerPrefs::SetInt("level", 4);
  PlayerPrefs::SetString("name", "Ann");

  // Reads the table directly while the store is still open, so the result cannot come from values
  // that PlayerPrefs holds in memory.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT key, type, int_value, text_value FROM prefs ORDER BY key", -1, &stmt, nullptr),
      SQLITE_OK);
  std::vector<std::string> rows;
  // Joins the four columns with bars and spells out SQL nulls, so an int row reads
  // "level|int|4|NULL" and shows that the text column is unused.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < 4; ++c) {
      const unsigned char* t = sqlite3_column_text(stmt, c);
      row += (t ? reinterpret_cast<const char*>(t) : "NULL") + std::string(c < 3 ? "|" : "");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  // WAL mode is recorded in the database file, so another connection can ask for it.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  std::string mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  EXPECT_EQ(rows, (std::vector<std::string>{"level|int|4|NULL", "name|string|NULL|Ann"}));
  EXPECT_EQ(mode, "wal");
}

TEST_F(PlayerPrefsTest, KeysWithQuotesAndSemicolonsAreJustKeys) {
  const std::string path = dir.File("prefs.db");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  const std::vector<std::string> keys = {
      "a'; DROP TABLE prefs; --", "\"quoted\"", "semi;colon", "x' OR '1'='1", "%", ""};
  // A bystander row: if the DeleteKey below took its argument as a condition, this row would
  // vanish along with the others.
  PlayerPrefs::SetInt("plain", 99);
  // Each key stores its own index, so two keys that got mixed up would read back the wrong number.
  // The empty string is one of the keys.
  for (size_t i = 0; i < keys.size(); ++i) PlayerPrefs::SetInt(keys[i], static_cast<int>(i));
  PlayerPrefs::DeleteKey("' OR 1=1 --");

  // An injected condition would match every row.
  EXPECT_FALSE(PlayerPrefs::HasKey("' OR '1'='1"));
  // The stored key "%" must not act as a wildcard that matches other names.
  EXPECT_FALSE(PlayerPrefs::HasKey("%x"));
  PlayerPrefs::Close();

  ASSERT_TRUE(PlayerPrefs::Open(path));
  EXPECT_EQ(PlayerPrefs::GetInt("plain"), 99);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(PlayerPrefs::GetInt(keys[i], -1), static_cast<int>(i)) << keys[i];
  }
}

// The seed is fixed, so the noise is the same on each run and a failure can be repeated.
std::string Garbage(size_t n) {
  std::mt19937 gen(1234);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

struct DamagedCase {
  const char* name;
  std::string bytes;
};

// A real store with the page of its table overwritten by noise.
std::string DamagedStore(const std::string& scratch) {
  PlayerPrefs::Open(scratch);
  for (int i = 0; i < 50; ++i) PlayerPrefs::SetInt("key" + std::to_string(i), i);
  // Closing the last connection moves the WAL contents into the main file, so the bytes read next
  // hold the whole store.
  PlayerPrefs::Close();
  std::string bytes = ReadFile(scratch);
  // Replaces bytes 4096 to 8191, the second page at a page size of 4096. The first page, with the
  // file header and the schema, stays intact, so the damage lies deeper than the header.
  if (bytes.size() >= 3 * 4096) bytes.replace(4096, 4096, Garbage(4096));
  return bytes;
}

// The files beside `path` that a damaged store was set aside as.
std::vector<std::string> SetAside(const std::string& path) {
  std::vector<std::string> found;
  const std::filesystem::path p(path);
  const std::string prefix = p.filename().string() + ".damaged-";
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path())) {
    const std::string name = e.path().filename().string();
    const bool sideFile = name.ends_with("-wal") || name.ends_with("-shm");
    if (name.rfind(prefix, 0) == 0 && !sideFile) found.push_back(e.path().string());
  }
  return found;
}

// A damaged store is moved aside under its own name + ".damaged-<time>" (bytes as they were),
// and a new store takes its place and is written to: the next start finds it.
TEST_F(PlayerPrefsTest, ADamagedFileIsSetAsideAndANewStoreIsWritten) {
  const std::vector<DamagedCase> cases = {
      {"page", DamagedStore(dir.File("scratch.db"))},
      {"random", Garbage(4096)},
      {"text", "coins=5\nname=Ann\n"},
      {"short", "SQL"},
      // The right header over pages of noise gets past the header check to SQLite's own.
      {"header", std::string("SQLite format 3\0", 16) + Garbage(8192 - 16)},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".db");
    WriteFile(path, c.bytes);

    LogCapture cap;
    EXPECT_TRUE(PlayerPrefs::Open(path));
    EXPECT_EQ(PlayerPrefs::StorePath(), path);
    const std::vector<std::string> aside = SetAside(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), c.bytes);
    std::vector<std::string> errors = cap.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("'" + path + "'"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(aside[0]), std::string::npos) << errors[0];

    PlayerPrefs::SetInt("after", 5);
    PlayerPrefs::Close();
    ASSERT_TRUE(PlayerPrefs::Open(path));
    EXPECT_EQ(PlayerPrefs::GetInt("after"), 5);
    EXPECT_EQ(SetAside(path).size(), 1u);
    PlayerPrefs::Close();
  }
}

// Rows on pages SQLite can still read come across into the new store, each with its own value.
TEST_F(PlayerPrefsTest, WhatADamagedStoreStillGivesIsKept) {
  const std::string path = dir.File("prefs.db");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  constexpr int kKeys = 300;
  auto value = [](int i) { return "value " + std::to_string(i) + std::string(100, 'v'); };
  {
    PlayerPrefs::Transaction together;
    for (int i = 0; i < kKeys; ++i) PlayerPrefs::SetString("key" + std::to_string(i), value(i));
    PlayerPrefs::SetInt("shopcurrency", 5000);
  }
  PlayerPrefs::Close();
  std::string bytes = ReadFile(path);
  const size_t pages = bytes.size() / 4096;
  ASSERT_GT(pages, 10u);
  bytes.replace((pages / 2) * 4096, 4096, Garbage(4096));  // one page in the middle
  WriteFile(path, bytes);

  EXPECT_TRUE(PlayerPrefs::Open(path));
  int kept = 0;
  for (int i = 0; i < kKeys; ++i) {
    const std::string key = "key" + std::to_string(i);
    if (!PlayerPrefs::HasKey(key)) continue;
    ++kept;
    EXPECT_EQ(PlayerPrefs::GetString(key), value(i)) << key;
  }
  EXPECT_GT(kept, kKeys / 2);
  PlayerPrefs::Close();
  // Kept in the new file, not only for this session.
  ASSERT_TRUE(PlayerPrefs::Open(path));
  int again = 0;
  for (int i = 0; i < kKeys; ++i) again += PlayerPrefs::HasKey("key" + std::to_string(i));
  EXPECT_EQ(again, kept);
}

// A database that is not a store of ours is set aside whole, never written to.
TEST_F(PlayerPrefsTest, ADatabaseOfAnotherLayoutIsSetAsideUnchanged) {
  struct Case {
    const char* name;
    const char* schema;
  };
  const Case cases[] = {
      {"other_prefs", "CREATE TABLE prefs (name TEXT); INSERT INTO prefs VALUES ('x');"},
      // Another program's database with no prefs table at all: not to be turned into a store.
      {"other_app", "CREATE TABLE songs (title TEXT); INSERT INTO songs VALUES ('x');"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.schema, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const std::string before = ReadFile(path);

    LogCapture cap;
    EXPECT_TRUE(PlayerPrefs::Open(path));
    EXPECT_EQ(cap.Texts(LogLevel::Error).size(), 1u);
    PlayerPrefs::SetInt("k", 1);
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 1);
    PlayerPrefs::Close();
    const std::vector<std::string> aside = SetAside(path);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), before);
  }
}

// A number the file holds in a form that is not a whole number reads as the default, is named
// once in the log, and its row stays as it is until the key is set again.
TEST_F(PlayerPrefsTest, AnUnreadableNumberIsWarnedOnceAndItsRowKept) {
  struct Case {
    const char* name;
    const char* row;
  };
  const Case cases[] = {
      {"text", "('shopcurrency', 'int', '5000 coins', NULL)"},
      {"blob", "('shopcurrency', 'int', x'00ff10', NULL)"},
      {"string", "('shopcurrency', 'string', NULL, '5000')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string(c.name) + ".db");
    ASSERT_TRUE(PlayerPrefs::Open(path));
    PlayerPrefs::Close();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, (std::string("INSERT INTO prefs VALUES ") + c.row).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto storedRow = [&] {
      sqlite3* r = nullptr;
      sqlite3_open_v2(path.c_str(), &r, SQLITE_OPEN_READONLY, nullptr);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(r, "SELECT quote(int_value) || '/' || quote(text_value) FROM prefs WHERE key = 'shopcurrency'",
                         -1, &st, nullptr);
      std::string out = sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
      sqlite3_finalize(st);
      sqlite3_close(r);
      return out;
    };
    const std::string before = storedRow();

    LogCapture cap;
    ASSERT_TRUE(PlayerPrefs::Open(path));
    EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency", 0), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency", 0), 0);
    EXPECT_EQ(LinesContaining(cap, LogLevel::Warning, "'shopcurrency'"), 1u);
    PlayerPrefs::SetInt("other", 1);
    PlayerPrefs::Close();
    EXPECT_EQ(storedRow(), before);

    ASSERT_TRUE(PlayerPrefs::Open(path));
    PlayerPrefs::SetInt("shopcurrency", 70);
    EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 70);
    PlayerPrefs::Close();
  }
}

// A transaction whose commit the disk refused is written again as one: when the disk fills once
// more during that retry, the file has both of its changes or neither, wherever the retry stopped.
TEST_F(PlayerPrefsTest, AFailedTransactionIsWrittenAgainWholeOrNotAtAll) {
  for (int room = 0; room < 16; ++room) {
    SCOPED_TRACE("writes allowed in the retry: " + std::to_string(room));
    const std::string path = dir.File("retry" + std::to_string(room) + ".db");
    {
      FaultyWrites disk;
      ASSERT_TRUE(PlayerPrefs::Open(path));
      PlayerPrefs::SetInt("shopcurrency", 1000);
      disk.Allow(0);
      {
        PlayerPrefs::Transaction together;
        PlayerPrefs::SetInt("shopcurrency", 1500);
        PlayerPrefs::SetString("timebaseditem_0", "claimed");
      }
      EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 1500);  // the session still sees it
      disk.Allow(room);
      PlayerPrefs::SetInt("GameDubstepIndex", 1);
      PlayerPrefs::Close();
    }
    ASSERT_TRUE(PlayerPrefs::Open(path));
    const bool paid = PlayerPrefs::GetInt("shopcurrency") == 1500;
    const bool claimed = PlayerPrefs::GetString("timebaseditem_0") == "claimed";
    EXPECT_EQ(paid, claimed);
    if (!paid) {
      EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 1000);
    }
    PlayerPrefs::Close();
  }
}

TEST_F(PlayerPrefsTest, AFileThatCannotBeOpenedFallsBackToMemory) {
  // The parent folders do not exist, and Open is expected to fail instead of creating them.
  const std::string path = dir.File("no/such/folder/prefs.db");
  LogCapture cap;
  EXPECT_FALSE(PlayerPrefs::Open(path));
  std::vector<std::string> errors = cap.Texts(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("'" + path + "'"), std::string::npos) << errors[0];
  PlayerPrefs::SetString("k", "v");
  EXPECT_EQ(PlayerPrefs::GetString("k"), "v");
}

// The child sets values as fast as it can and reports each set that has returned; it is killed
// in the middle of the loop. Every reported value must be in the store afterwards.
TEST_F(PlayerPrefsTest, EveryValueWhoseSetReturnedSurvivesSigkill) {
  const std::string path = dir.File("prefs.db");
  PlayerPrefs::Close();  // the child must not share a connection with us
  int fd = -1;
  const pid_t pid = ForkWithPipe(fd);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    Log::SetConsoleEnabled(false);
    if (!PlayerPrefs::Open(path)) _exit(2);
    for (int i = 0; i < 10'000'000; ++i) {
      // Odd numbers store ints and even ones strings, so both kinds are covered: k3 holds 21 and
      // k4 holds "v4". The largest product, 9,999,999 * 7, still fits in an int.
      if (i % 2)
        PlayerPrefs::SetInt("k" + std::to_string(i), i * 7);
      else
        PlayerPrefs::SetString("k" + std::to_string(i), "v" + std::to_string(i));
      // The report goes out after the set has returned. A kill between the two leaves a stored
      // value unreported, which is harmless, but a reported value has no excuse for being missing.
      if (write(fd, &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(3);
    }
    _exit(0);
  }

  // Gathers one int from the pipe, going on after short reads and interrupted calls. It returns
  // false at end of file, once the child is gone and the pipe is drained, or on a read error.
  auto readReport = [&](int& out) {
    size_t got = 0;
    char* p = reinterpret_cast<char*>(&out);
    while (got < sizeof out) {
      ssize_t n = read(fd, p + got, sizeof out - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  };
  // Reading until report 300 makes sure that at least 301 sets, 0 to 300, are finished before the
  // kill.
  int last = -1;
  int report = 0;
  while (last < 300 && readReport(report)) last = report;
  ASSERT_EQ(last, 300) << "the child stopped before it was killed";
  kill(pid, SIGKILL);
  while (readReport(report)) last = report;  // reports already in the pipe count too
  close(fd);
  int status = 0;
  // Waiting ensures that the child has ended and its file locks are released before the store is
  // opened here.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Exit codes 2 and 3 mark a failed open and a failed report in the child; neither may pass for
  // the kill.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  ASSERT_TRUE(PlayerPrefs::Open(path));
  int missing = 0;
  // The range includes last, so last + 1 values are checked, in line with the failure message.
  for (int i = 0; i <= last; ++i) {
    std::string key = "k" + std::to_string(i);
    bool ok = (i % 2) ? PlayerPrefs::GetInt(key, -1) == i * 7 : PlayerPrefs::GetString(key) == "v" + std::to_string(i);
    if (!ok) ++missing;
  }
  EXPECT_EQ(missing, 0) << "of " << last + 1 << " reported sets";
}

}  // namespace
}  // namespace mt::testing

namespace mt::testing {
namespace {

// Adds a 256 KiB disk to the basic fixture. Tests reach their store through disk_->File, so that
// filling the disk or making it read-only affects the store.
class PlayerPrefsDiskTest : public PlayerPrefsTest {
 protected:
  void SetUp() override {
    PlayerPrefsTest::SetUp();
    disk_ = std::make_unique<SmallDisk>(dir.File("disk"), "256k");
    // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it must cope
    // with a disk that was not mounted.
    if (!disk_->mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  }
  void TearDown() override {
    // The store is closed before the disk is unmounted, so SQLite can finish its work on files
    // that are still reachable.
    PlayerPrefs::Close();
    disk_.reset();
  }
  std::unique_ptr<SmallDisk> disk_;
};

TEST_F(PlayerPrefsDiskTest, AValueTheFullDiskRefusedIsKeptForTheSessionAndWrittenLater) {
  const std::string path = disk_->File("prefs.db");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  // Written while there is room, so the store and this key exist on disk before the trouble
  // starts.
  PlayerPrefs::SetInt("GameDubstepIndex", 1);
  disk_->Fill();

  LogCapture cap;
  // Large values so the write needs new pages whatever SQLite had reserved.
  const std::string big(64 * 1024, 'x');
  // Three failing sets of one key, ending in "0", "1" and "2". The last must win in memory, and
  // the log must mention the key once, not three times.
  for (int i = 0; i < 3; ++i) PlayerPrefs::SetString("big", big + std::to_string(i));
  PlayerPrefs::SetInt("GameDubstepIndex", 2);
  EXPECT_EQ(PlayerPrefs::GetInt("GameDubstepIndex"), 2);
  EXPECT_EQ(PlayerPrefs::GetString("big"), big + "2");
  EXPECT_TRUE(PlayerPrefs::HasKey("big"));
  // One line per key, naming the key and the reason, however often it failed.
  EXPECT_EQ(LinesContaining(cap, LogLevel::Error, "key 'big'"), 1u);
  std::vector<std::string> errors = cap.Texts(LogLevel::Error);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("full"), std::string::npos) << errors[0];

  // Room again: the next change writes what was pending too.
  std::filesystem::remove(disk_->File("filler"));
  // Setting an unrelated key is what triggers the retry; "big" is not set again.
  PlayerPrefs::SetInt("other", 7);
  PlayerPrefs::Close();
  // Reopening drops whatever was held for the session, so the values read below come from the
  // disk.
  ASSERT_TRUE(PlayerPrefs::Open(path));
  EXPECT_EQ(PlayerPrefs::GetString("big"), big + "2");
  EXPECT_EQ(PlayerPrefs::GetInt("other"), 7);
}

TEST_F(PlayerPrefsDiskTest, AFullDiskAtStartLeavesNoEmptyStoreBehind) {
  // The disk is filled before the first Open, so this store cannot even be created.
  disk_->Fill();
  const std::string path = disk_->File("prefs.db");
  LogCapture cap;
  EXPECT_FALSE(PlayerPrefs::Open(path));
  // Neither the database nor its WAL file may stay behind after the failed creation.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  PlayerPrefs::SetInt("k", 4);  // the session still has its in-memory store
  EXPECT_EQ(PlayerPrefs::GetInt("k"), 4);
}

TEST_F(PlayerPrefsDiskTest, AStoreOnAReadOnlyDiskIsReadNotCalledDamaged) {
  const std::string path = disk_->File("prefs.db");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  PlayerPrefs::SetInt("shopcurrency", 1250);
  PlayerPrefs::SetString("name", "Ann");
  // The kernel refuses a read-only remount while a file is open for writing, so the store has to
  // be closed first.
  PlayerPrefs::Close();
  ASSERT_TRUE(disk_->MakeReadOnly());

  LogCapture cap;
  // Open succeeds because the saved values can be read; the lack of write access is worth one
  // warning and no error.
  EXPECT_TRUE(PlayerPrefs::Open(path));
  EXPECT_TRUE(cap.Texts(LogLevel::Error).empty());
  std::vector<std::string> warnings = cap.Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("read-only"), std::string::npos) << warnings[0];
  EXPECT_EQ(warnings[0].find("damaged"), std::string::npos) << warnings[0];
  EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 1250);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "Ann");

  // Changes hold for the session; deleting reads as deleted.
  PlayerPrefs::SetInt("shopcurrency", 1300);
  PlayerPrefs::DeleteKey("name");
  EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 1300);
  EXPECT_FALSE(PlayerPrefs::HasKey("name"));
  // Two changes could not be saved, the new amount and the deletion, and each is logged once.
  EXPECT_EQ(LinesContaining(cap, LogLevel::Error, "read-only"), 2u);
}

// A healthy store on a disk without room for SQLite's side files is read, not called damaged,
// and left exactly as it was; changes hold for the session.
TEST_F(PlayerPrefsDiskTest, AHealthyStoreOnAFullDiskIsReadNotCalledDamaged) {
  const std::string path = disk_->File("prefs.sqlite");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  PlayerPrefs::SetInt("shopcurrency", 5000);
  PlayerPrefs::Close();
  const std::string before = ReadFile(path);
  ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
  disk_->Fill();

  LogCapture cap;
  EXPECT_TRUE(PlayerPrefs::Open(path));
  EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 5000);
  for (const LogLine& line : cap.Lines()) EXPECT_EQ(line.text.find("damaged"), std::string::npos) << line.text;
  EXPECT_EQ(LinesContaining(cap, LogLevel::Warning, "'" + path + "'"), 1u);
  PlayerPrefs::SetInt("shopcurrency", 4000);
  EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 4000);
  PlayerPrefs::Close();
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_TRUE(SetAside(path).empty());
}

// Once the full disk has room again, the next change opens the file for writing, and the
// session's changes land in it (those of a transaction together).
TEST_F(PlayerPrefsDiskTest, AFullDiskWithRoomAgainGetsTheSessionsChanges) {
  const std::string path = disk_->File("prefs.sqlite");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  PlayerPrefs::SetInt("shopcurrency", 5000);
  PlayerPrefs::Close();
  disk_->Fill();
  ASSERT_TRUE(PlayerPrefs::Open(path));
  ASSERT_EQ(PlayerPrefs::OpenStatus().kind, PlayerPrefs::Status::Kind::Full);
  {
    PlayerPrefs::Transaction together;
    PlayerPrefs::SetInt("shopcurrency", 2000);
    PlayerPrefs::SetInt("shopitem_4_quantity", 1);
  }
  std::filesystem::remove(disk_->File("filler"));
  LogCapture cap;
  PlayerPrefs::SetInt("GameDubstepIndex", 2);
  EXPECT_EQ(LinesContaining(cap, LogLevel::Info, "can be written again"), 1u);
  PlayerPrefs::Close();
  ASSERT_TRUE(PlayerPrefs::Open(path));
  EXPECT_EQ(PlayerPrefs::OpenStatus().kind, PlayerPrefs::Status::Kind::Fine);
  EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 2000);
  EXPECT_EQ(PlayerPrefs::GetInt("shopitem_4_quantity"), 1);
  EXPECT_EQ(PlayerPrefs::GetInt("GameDubstepIndex"), 2);
}

// The last commits of a store that was not checkpointed live in its -wal file; on a read-only
// disk they are read too.
TEST_F(PlayerPrefsDiskTest, AStoreOnAReadOnlyDiskIsReadWithItsLastCommits) {
  const std::string path = disk_->File("prefs.sqlite");
  ASSERT_TRUE(PlayerPrefs::Open(path));
  PlayerPrefs::SetInt("shopcurrency", 5000);
  PlayerPrefs::Close();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE prefs SET int_value = 4321 WHERE key = 'shopcurrency'", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_GT(std::filesystem::file_size(path + "-wal"), 0u);
  ASSERT_TRUE(disk_->MakeReadOnly());

  LogCapture cap;
  EXPECT_TRUE(PlayerPrefs::Open(path));
  EXPECT_EQ(PlayerPrefs::GetInt("shopcurrency"), 4321);
  EXPECT_TRUE(cap.Texts(LogLevel::Error).empty());
}

}  // namespace
}  // namespace mt::testing
