#pragma once
// The persistent preferences store: a class-wide key/value facade over one SQLite database.
// Every set is its own committed transaction, so a value whose set has returned survives the
// process being killed. The store is the current service context's: until Open succeeds (and
// after Close) the facade works on an in-memory one, and a fresh context starts with a fresh,
// empty store (so tests need no setup); the store is closed when its context ends.
//
// A change the file does not take (a full disk, a read-only store) is still what the running
// session reads: it is kept in memory, logged once per key with the reason, and written again
// before the next change.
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
  // exist). A file that cannot be opened, is damaged or is not a store of ours is logged as an
  // error, left exactly as it was, and the facade goes on with a fresh in-memory store; a file
  // this call created and could not finish is removed again. A store that can only be read (a
  // read-only file system or file) is opened read-only with a warning, and its values are used.
  // Returns true when the file is in use. Whatever store was open before is closed first.
  static bool Open(const std::string& path);
  // Switches to a fresh, empty in-memory store.
  static void OpenInMemory();
  // Closes the current store; the next call works on a fresh in-memory store.
  static void Close();
  // The file in use, or empty for an in-memory store.
  static std::string StorePath();

  // While one lives, the sets made on this thread land in one commit when the outermost one ends:
  // all of them survive the process being killed, or none does. Nested ones join the outermost.
  class Transaction {
   public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
  };
};

}  // namespace mt
