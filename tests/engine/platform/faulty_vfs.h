#pragma once
// A SQLite file system over the default one whose writes can be refused as a full disk does, from
// a chosen write on: in-process fault injection for the preferences store's commit paths.
#include <sqlite3.h>

namespace mt::testing {

class FaultyWrites {
 public:
  // Registered as the default file system for the lifetime of the object; writes all pass.
  FaultyWrites();
  ~FaultyWrites();
  FaultyWrites(const FaultyWrites&) = delete;
  FaultyWrites& operator=(const FaultyWrites&) = delete;

  // The next `n` writes (and syncs, and truncations) pass; every later one fails with SQLITE_FULL.
  void Allow(int n);
  // Every write passes again.
  void AllowAll();
};

}  // namespace mt::testing
