#include "engine/platform/player_prefs.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <system_error>

#include "engine/core/log.h"

namespace mt {
namespace {

constexpr const char* kTypeInt = "int";
constexpr const char* kTypeString = "string";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL CHECK (type IN ('int', 'string')),"
    " int_value INTEGER,"
    " text_value TEXT)";

struct Store {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* has = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;
  std::string path;
  int transactionDepth = 0;
  sqlite3* transactionDb = nullptr;  // the database the open transaction began on

  ~Store() { Reset(); }

  void Reset() {
    for (sqlite3_stmt** s : {&get, &put, &has, &del, &delAll}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close(db);  // an open transaction is rolled back with it
    db = nullptr;
    path.clear();
    transactionDb = nullptr;
  }
};

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

Store& TheStore() {
  static Store store;
  return store;
}

std::string DbMessage(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

// Runs a statement and keeps the first column of its first row (empty when there is none).
bool QueryText(sqlite3* db, const char* sql, std::string& out) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
  int rc = sqlite3_step(stmt);
  bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
  out.clear();
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) out = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  return ok;
}

bool PrepareAll(Store& s) {
  struct Item {
    sqlite3_stmt** stmt;
    const char* sql;
  };
  const Item items[] = {
      {&s.get, "SELECT type, int_value, text_value FROM prefs WHERE key = ?1"},
      {&s.put,
       "INSERT OR REPLACE INTO prefs (key, type, int_value, text_value) VALUES (?1, ?2, ?3, ?4)"},
      {&s.has, "SELECT 1 FROM prefs WHERE key = ?1"},
      {&s.del, "DELETE FROM prefs WHERE key = ?1"},
      {&s.delAll, "DELETE FROM prefs"},
  };
  for (const Item& item : items) {
    if (sqlite3_prepare_v2(s.db, item.sql, -1, item.stmt, nullptr) != SQLITE_OK) return false;
  }
  return true;
}

void OpenMemoryLocked(Store& s) {
  s.Reset();
  if (sqlite3_open_v2(":memory:", &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(s.db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK || !PrepareAll(s)) {
    Log::Error("PlayerPrefs: cannot create an in-memory store: " + DbMessage(s.db));
    s.Reset();
  }
}

// The store the facade works on, opened in memory on first use.
Store& Current() {
  Store& s = TheStore();
  if (!s.db) OpenMemoryLocked(s);
  return s;
}

// A non-empty file without the SQLite header is refused before SQLite ever touches it.
bool HasForeignHeader(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return false;
  static const char kMagic[16] = "SQLite format 3";  // includes the terminating zero byte
  char head[16] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(head, sizeof head);
  return in.gcount() != static_cast<std::streamsize>(sizeof head) ||
         std::memcmp(head, kMagic, sizeof head) != 0;
}

// Opens `path` into `s`; on failure returns false with `why` filled and `s` reset.
bool OpenFileLocked(Store& s, const std::string& path, std::string& why) {
  s.Reset();
  auto fail = [&](std::string reason) {
    why = std::move(reason);
    s.Reset();
    return false;
  };
  if (HasForeignHeader(path)) return fail("is damaged or not a preferences store");
  if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    return fail("cannot be opened: " + DbMessage(s.db));
  }
  sqlite3_busy_timeout(s.db, 2000);

  // Checked read-only first, so a damaged or foreign database is never written to.
  std::string check;
  if (!QueryText(s.db, "PRAGMA quick_check", check)) {
    return fail("is damaged or not a preferences store: " + DbMessage(s.db));
  }
  if (check != "ok") {
    for (char& c : check) {
      if (c == '\n') c = ' ';  // one log line
    }
    return fail("is damaged: " + check);
  }
  std::string found;
  if (!QueryText(s.db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'",
                 found)) {
    return fail("cannot be read: " + DbMessage(s.db));
  }
  if (!found.empty() && !PrepareAll(s)) {
    return fail("has an unexpected layout: " + DbMessage(s.db));
  }
  if (found.empty()) {
    // Only an empty database becomes a store; one holding anything else belongs to someone else.
    std::string objects;
    if (!QueryText(s.db, "SELECT count(*) FROM sqlite_schema", objects)) {
      return fail("cannot be read: " + DbMessage(s.db));
    }
    if (objects != "0") return fail("is not a preferences store");
  }

  std::string mode;
  if (!QueryText(s.db, "PRAGMA journal_mode = WAL", mode)) {
    return fail("cannot be written: " + DbMessage(s.db));
  }
  if (mode != "wal") Log::Warning("PlayerPrefs: '" + path + "' stays in journal mode " + mode);
  // In WAL mode NORMAL keeps every committed set across a process crash; only a power cut can
  // lose the last few, and never corrupts the file.
  sqlite3_exec(s.db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (found.empty()) {
    if (sqlite3_exec(s.db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK || !PrepareAll(s))
      return fail("cannot be written: " + DbMessage(s.db));
  }
  s.path = path;
  return true;
}

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Runs a write statement to completion and resets it; logs what failed.
void RunWrite(Store& s, sqlite3_stmt* stmt, std::string_view what) {
  if (sqlite3_step(stmt) != SQLITE_DONE) {
    Log::Error("PlayerPrefs: cannot " + std::string(what) + ": " + DbMessage(s.db));
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

void Put(std::string_view key, bool isInt, int intValue, std::string_view text) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.put) return;
  BindKey(s.put, key);
  sqlite3_bind_text(s.put, 2, isInt ? kTypeInt : kTypeString, -1, SQLITE_STATIC);
  if (isInt) {
    sqlite3_bind_int(s.put, 3, intValue);
    sqlite3_bind_null(s.put, 4);
  } else {
    sqlite3_bind_null(s.put, 3);
    sqlite3_bind_text(s.put, 4, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  RunWrite(s, s.put, "store key '" + std::string(key) + "'");
}

}  // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.get) return defaultValue;
  int result = defaultValue;
  BindKey(s.get, key);
  if (sqlite3_step(s.get) == SQLITE_ROW) {
    const unsigned char* type = sqlite3_column_text(s.get, 0);
    sqlite3_int64 v = sqlite3_column_int64(s.get, 1);
    if (type && std::strcmp(reinterpret_cast<const char*>(type), kTypeInt) == 0 &&
        v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
      result = static_cast<int>(v);
    }
  }
  sqlite3_reset(s.get);
  sqlite3_clear_bindings(s.get);
  return result;
}

void PlayerPrefs::SetInt(std::string_view key, int value) { Put(key, true, value, {}); }

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.get) return std::string(defaultValue);
  std::string result(defaultValue);
  BindKey(s.get, key);
  if (sqlite3_step(s.get) == SQLITE_ROW) {
    const unsigned char* type = sqlite3_column_text(s.get, 0);
    if (type && std::strcmp(reinterpret_cast<const char*>(type), kTypeString) == 0) {
      const void* text = sqlite3_column_blob(s.get, 2);
      int size = sqlite3_column_bytes(s.get, 2);
      result.assign(text ? static_cast<const char*>(text) : "", static_cast<size_t>(size));
    }
  }
  sqlite3_reset(s.get);
  sqlite3_clear_bindings(s.get);
  return result;
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  Put(key, false, 0, value);
}

bool PlayerPrefs::HasKey(std::string_view key) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.has) return false;
  BindKey(s.has, key);
  bool found = sqlite3_step(s.has) == SQLITE_ROW;
  sqlite3_reset(s.has);
  sqlite3_clear_bindings(s.has);
  return found;
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.del) return;
  BindKey(s.del, key);
  RunWrite(s, s.del, "delete key '" + std::string(key) + "'");
}

void PlayerPrefs::DeleteAll() {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.delAll) return;
  RunWrite(s, s.delAll, "delete all keys");
}

void PlayerPrefs::Save() {}

bool PlayerPrefs::Open(const std::string& path) {
  std::lock_guard lock(Mutex());
  Store& s = TheStore();
  std::string why;
  if (OpenFileLocked(s, path, why)) return true;
  Log::Error("PlayerPrefs: store file '" + path + "' " + why +
             "; it is left untouched and preferences are kept in memory only");
  OpenMemoryLocked(s);
  return false;
}

void PlayerPrefs::OpenInMemory() {
  std::lock_guard lock(Mutex());
  OpenMemoryLocked(TheStore());
}

void PlayerPrefs::Close() {
  std::lock_guard lock(Mutex());
  TheStore().Reset();
}

PlayerPrefs::Transaction::Transaction() {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (s.transactionDepth++ > 0 || !s.db) return;
  if (sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK)
    s.transactionDb = s.db;
  else
    Log::Error("PlayerPrefs: cannot begin a transaction: " + DbMessage(s.db));
}

PlayerPrefs::Transaction::~Transaction() {
  std::lock_guard lock(Mutex());
  Store& s = TheStore();
  if (s.transactionDepth > 0 && --s.transactionDepth > 0) return;
  // A store switched meanwhile has already ended the transaction with its old database.
  if (!s.transactionDb || s.transactionDb != s.db) return;
  s.transactionDb = nullptr;
  if (sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error("PlayerPrefs: cannot commit a transaction: " + DbMessage(s.db));
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

std::string PlayerPrefs::StorePath() {
  std::lock_guard lock(Mutex());
  return TheStore().path;
}

}  // namespace mt
