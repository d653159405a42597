#pragma once
// The persistent preferences store: a class-wide key/value facade over one SQLite database.
// Every set is its own committed transaction, so a value whose set has returned survives the
// process being killed. The store is the current service context's: until Open succeeds (and
// after Close) the facade works on an in-memory one, and a fresh context starts with a fresh,
// empty store (so tests need no setup); the store is closed when its context ends.
//
// A change the file does not take (a full disk, a read-only store) is still what the running
// session reads: it is kept in memory, logged once per key with the reason, and written again
// with the next change, everything pending in one commit (a transaction's changes land whole or
// not at all, retries included).
#include <cstdint>
#include <string>
#include <string_view>

namespace mt {

class PlayerPrefs {
 public:
  // A key stored with the other type reads as the default.
  static int GetInt(std::string_view key, int defaultValue = 0);
  static void SetInt(std::string_view key, int value);
  static std::string GetString(std::string_view key, std::string_view defaultValue = {});
  static void SetString(std::string_view key, std::string_view value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Writes are durable when the set returns; kept so callers can mark their save points.
  static void Save();

  // Switches the facade to the database file at `path` (created when missing; its folder must
  // exist). Whatever store was open before is closed first. Returns true when the file is in use:
  // - A store that is healthy but cannot be written now (a full or read-only disk, no permission,
  //   a lock) is read, its -wal file's last commits included, with a warning; changes are kept
  //   for the session. Unless its disk is read-only, the file is tried again at each change
  //   and transaction, and once it opens for writing the session's changes land in it.
  // - A file that is damaged or not a store of ours is set aside, never deleted (renamed to its
  //   name + ".damaged-" + the local time), a new store takes its place, and every row SQLite can
  //   still read from the old one is copied into it; this is logged as an error.
  // - When no file can be had, the facade goes on with an in-memory store (false); a file this
  //   call created and could not finish is removed again.
  // OpenStatus tells which of these happened, for the screen.
  static bool Open(const std::string& path);

  struct Status {
    enum class Kind {
      Fine,        // the file is in use and written to
      ReadOnly,    // read from a read-only disk or file; changes last for the session
      Full,        // read; its disk is full, changes are written once it has room
      Unwritable,  // read; cannot be written for another reason (a lock, an I/O error), tried again
      SetAside,    // damaged: set aside, a new store in use
      MemoryOnly,  // no file could be had: nothing is read or kept
    };
    Kind kind = Kind::Fine;
    std::string path;          // the store file asked for
    std::string setAsidePath;  // where a damaged store went
    int salvaged = 0;          // values read back from a damaged store
  };
  // How the last Open went; Fine for an in-memory store opened on purpose.
  static Status OpenStatus();
  // Switches to a fresh, empty in-memory store.
  static void OpenInMemory();
  // Closes the current store; the next call works on a fresh in-memory store.
  static void Close();
  // The file in use, or empty for an in-memory store.
  static std::string StorePath();

  // While one lives, the sets made on this thread land in one commit when the outermost one ends:
  // all of them survive the process being killed, or none does. Nested ones join the outermost.
  // The outermost takes the file's write lock (BEGIN IMMEDIATE) as it starts, so the values read
  // inside it are the latest any process committed and stay so until it ends: a read-check-write
  // inside one is safe against another copy of the app on the same store.
  class Transaction {
   public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
  };
};

}  // namespace mt
