#include "engine/platform/player_prefs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/service_context.h"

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

// The run's store, in the current service context; closed when the context ends.
struct Store : ServiceContext::State {
  std::mutex mutex;  // the store is used from any thread
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* has = nullptr;
  sqlite3_stmt* del = nullptr;
  sqlite3_stmt* delAll = nullptr;
  std::string path;
  bool readOnly = false;

  // Changes the file has not taken (a full or read-only disk): the session reads them from
  // here, and every later change tries to write them again first.
  struct Pending {
    bool deleted = false;
    bool isInt = false;
    int intValue = 0;
    std::string text;
  };
  std::map<std::string, Pending, std::less<>> pending;
  bool pendingDeleteAll = false;                // a failed DeleteAll: the file's rows no longer count
  std::set<std::string, std::less<>> reported;  // keys whose failure has been logged
  int transactionDepth = 0;
  sqlite3* transactionDb = nullptr;  // the database the open transaction began on
  // The changes made inside the open transaction, kept for the session if its commit fails.
  std::vector<std::pair<std::string, Pending>> transactionWrites;

  ~Store() override { Reset(); }

  void Reset() {
    for (sqlite3_stmt** s : {&get, &put, &has, &del, &delAll}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db) sqlite3_close(db);  // an open transaction is rolled back with it
    db = nullptr;
    path.clear();
    readOnly = false;
    pending.clear();
    pendingDeleteAll = false;
    reported.clear();
    transactionDb = nullptr;
    transactionWrites.clear();
  }
};

Store& TheStore() { return ServiceContext::Get<Store>(); }

std::mutex& Mutex() { return TheStore().mutex; }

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
      {&s.put, "INSERT OR REPLACE INTO prefs (key, type, int_value, text_value) VALUES (?1, ?2, ?3, ?4)"},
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
  if (sqlite3_open_v2(":memory:", &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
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
  return in.gcount() != static_cast<std::streamsize>(sizeof head) || std::memcmp(head, kMagic, sizeof head) != 0;
}

// An existing store that cannot be written where it lies (a read-only file system, a file or
// folder without write permission) is still worth reading.
bool OnlyReadable(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  return ::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0;
}

// Removes a store file this open created and could not finish (a full disk at start), with
// SQLite's side files, so no empty store is left behind.
void RemoveCreated(const std::string& path) {
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::remove(path + suffix, ec);
  }
}

// Opens a store that is only readable. `immutable` lets SQLite read a WAL-mode file without
// creating its shared-memory file beside it, which a read-only folder does not allow.
bool OpenReadOnlyLocked(Store& s, const std::string& path, std::string& why) {
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[(static_cast<unsigned char>(c) >> 4) & 15];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  uri += "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &s.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    why = "cannot be opened: " + DbMessage(s.db);
    s.Reset();
    return false;
  }
  std::string check;
  std::string found;
  if (!QueryText(s.db, "PRAGMA quick_check", check) || check != "ok" ||
      !QueryText(s.db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", found) ||
      found.empty() || !PrepareAll(s)) {
    why = "is damaged or not a preferences store";
    s.Reset();
    return false;
  }
  s.path = path;
  s.readOnly = true;
  return true;
}

// The integrity check of an open database, read-only; the reason it fails, or empty.
std::string CheckIntact(sqlite3* db) {
  std::string check;
  if (!QueryText(db, "PRAGMA quick_check", check)) return "is damaged or not a preferences store: " + DbMessage(db);
  if (check != "ok") {
    for (char& c : check) {
      if (c == '\n') c = ' ';  // one log line
    }
    return "is damaged: " + check;
  }
  return {};
}

// Whether the database is a store (statements prepared) or empty (`fresh`); the reason it is
// neither, or empty.
std::string CheckLayout(Store& s, bool& fresh) {
  std::string found;
  if (!QueryText(s.db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", found)) {
    return "cannot be read: " + DbMessage(s.db);
  }
  fresh = found.empty();
  if (!fresh && !PrepareAll(s)) return "has an unexpected layout: " + DbMessage(s.db);
  if (fresh) {
    // Only an empty database becomes a store; one holding anything else belongs to someone else.
    std::string objects;
    if (!QueryText(s.db, "SELECT count(*) FROM sqlite_schema", objects)) return "cannot be read: " + DbMessage(s.db);
    if (objects != "0") return "is not a preferences store";
  }
  return {};
}

// Journal and sync modes, and the table of a `fresh` store; the reason it cannot be written, or empty.
std::string StartWriting(Store& s, const std::string& path, bool fresh) {
  std::string mode;
  if (!QueryText(s.db, "PRAGMA journal_mode = WAL", mode)) return "cannot be written: " + DbMessage(s.db);
  if (mode != "wal") Log::Warning("PlayerPrefs: '" + path + "' stays in journal mode " + mode);
  // In WAL mode NORMAL keeps every committed set across a process crash; only a power cut can
  // lose the last few, and never corrupts the file.
  sqlite3_exec(s.db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  if (fresh) {
    if (sqlite3_exec(s.db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK || !PrepareAll(s))
      return "cannot be written: " + DbMessage(s.db);
  }
  return {};
}

// Opens `path` into `s`; on failure returns false with `why` filled and `s` reset.
bool OpenFileLocked(Store& s, const std::string& path, std::string& why) {
  s.Reset();
  std::error_code existsEc;
  const bool existed = std::filesystem::exists(path, existsEc);
  auto fail = [&](std::string reason) {
    why = std::move(reason);
    s.Reset();
    if (!existed) RemoveCreated(path);
    return false;
  };
  if (HasForeignHeader(path)) return fail("is damaged or not a preferences store");
  if (OnlyReadable(path)) return OpenReadOnlyLocked(s, path, why);
  if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    return fail("cannot be opened: " + DbMessage(s.db));
  }
  sqlite3_busy_timeout(s.db, 2000);

  // Checked read-only first, so a damaged or foreign database is never written to.
  bool fresh = false;
  std::string problem = CheckIntact(s.db);
  if (problem.empty()) problem = CheckLayout(s, fresh);
  if (problem.empty()) problem = StartWriting(s, path, fresh);
  if (!problem.empty()) return fail(std::move(problem));
  s.path = path;
  return true;
}

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Runs a write statement to completion and resets it; false (with `why`) when the file did not
// take it.
bool RunWrite(Store& s, sqlite3_stmt* stmt, std::string& why) {
  bool ok = true;
  if (s.readOnly) {
    why = "the store is read-only";
    ok = false;
  } else if (sqlite3_step(stmt) != SQLITE_DONE) {
    why = DbMessage(s.db);
    ok = false;
  }
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return ok;
}

bool WriteValue(Store& s, std::string_view key, const Store::Pending& v, std::string& why) {
  if (v.deleted) {
    BindKey(s.del, key);
    return RunWrite(s, s.del, why);
  }
  BindKey(s.put, key);
  sqlite3_bind_text(s.put, 2, v.isInt ? kTypeInt : kTypeString, -1, SQLITE_STATIC);
  if (v.isInt) {
    sqlite3_bind_int(s.put, 3, v.intValue);
    sqlite3_bind_null(s.put, 4);
  } else {
    sqlite3_bind_null(s.put, 3);
    sqlite3_bind_text(s.put, 4, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
  }
  return RunWrite(s, s.put, why);
}

// Writes what earlier failures left pending, oldest state first: a pending DeleteAll, then
// each pending key. Whatever the file still refuses stays pending.
void RetryPending(Store& s) {
  std::string why;
  if (s.pendingDeleteAll) {
    if (!RunWrite(s, s.delAll, why)) return;
    s.pendingDeleteAll = false;
  }
  for (auto it = s.pending.begin(); it != s.pending.end();) {
    if (!WriteValue(s, it->first, it->second, why)) return;
    if (s.transactionDb) s.transactionWrites.emplace_back(it->first, it->second);
    s.reported.erase(it->first);
    it = s.pending.erase(it);
  }
}

// Writes one change; when the file refuses it, the session keeps it and the reason is logged
// once for the key until a write of it succeeds again.
void Change(std::string_view key, const Store::Pending& value) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.put) return;
  RetryPending(s);
  std::string why;
  if (WriteValue(s, key, value, why)) {
    if (s.transactionDb) s.transactionWrites.emplace_back(std::string(key), value);
    if (auto it = s.pending.find(key); it != s.pending.end()) s.pending.erase(it);
    if (auto it = s.reported.find(key); it != s.reported.end()) s.reported.erase(it);
    return;
  }
  s.pending.insert_or_assign(std::string(key), value);
  if (s.reported.insert(std::string(key)).second) {
    Log::Error("PlayerPrefs: cannot " + std::string(value.deleted ? "delete" : "store") + " key '" + std::string(key) +
               "': " + why + "; the change is kept for this session and written again at the next change");
  }
}

void Put(std::string_view key, bool isInt, int intValue, std::string_view text) {
  Store::Pending v;
  v.isInt = isInt;
  v.intValue = intValue;
  v.text = std::string(text);
  Change(key, v);
}

// The value the session sees for `key` when an unwritten change covers it.
const Store::Pending* PendingFor(const Store& s, std::string_view key) {
  auto it = s.pending.find(key);
  return it == s.pending.end() ? nullptr : &it->second;
}

}  // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (const Store::Pending* p = PendingFor(s, key)) return !p->deleted && p->isInt ? p->intValue : defaultValue;
  if (!s.get || s.pendingDeleteAll) return defaultValue;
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
  if (const Store::Pending* p = PendingFor(s, key))
    return !p->deleted && !p->isInt ? p->text : std::string(defaultValue);
  if (!s.get || s.pendingDeleteAll) return std::string(defaultValue);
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

void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Put(key, false, 0, value); }

bool PlayerPrefs::HasKey(std::string_view key) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (const Store::Pending* p = PendingFor(s, key)) return !p->deleted;
  if (!s.has || s.pendingDeleteAll) return false;
  BindKey(s.has, key);
  bool found = sqlite3_step(s.has) == SQLITE_ROW;
  sqlite3_reset(s.has);
  sqlite3_clear_bindings(s.has);
  return found;
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  Store::Pending v;
  v.deleted = true;
  Change(key, v);
}

void PlayerPrefs::DeleteAll() {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.delAll) return;
  s.pending.clear();
  std::string why;
  if (RunWrite(s, s.delAll, why)) {
    s.pendingDeleteAll = false;
    s.reported.clear();
    return;
  }
  if (!s.pendingDeleteAll) {
    Log::Error("PlayerPrefs: cannot delete all keys: " + why +
               "; the store reads as empty for this session and is cleared at the next change");
  }
  s.pendingDeleteAll = true;
}

void PlayerPrefs::Save() {}

bool PlayerPrefs::Open(const std::string& path) {
  std::lock_guard lock(Mutex());
  Store& s = TheStore();
  std::string why;
  if (OpenFileLocked(s, path, why)) {
    if (s.readOnly) {
      Log::Warning("PlayerPrefs: store file '" + path +
                   "' is read-only; its values are used and changes are kept for this session "
                   "only");
    }
    return true;
  }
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
  std::vector<std::pair<std::string, Store::Pending>> writes = std::move(s.transactionWrites);
  s.transactionWrites.clear();
  if (sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string why = DbMessage(s.db);
    Log::Error("PlayerPrefs: cannot commit a transaction: " + why +
               "; its changes are kept for this session and written again at the next change");
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The session goes on seeing what it set; the next change writes it again.
    for (auto& [key, value] : writes) {
      s.reported.insert(key);
      s.pending.insert_or_assign(key, std::move(value));
    }
  }
}

std::string PlayerPrefs::StorePath() {
  std::lock_guard lock(Mutex());
  return TheStore().path;
}

}  // namespace mt
