#include "engine/platform/player_prefs.h"

#include <sqlite3.h>
#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <ctime>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/platform/files.h"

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
  std::string readOnlyWhy;  // why a read-only store refuses changes, for the log
  PlayerPrefs::Status status;

  // Changes the file has not taken (a full or read-only disk): the session reads them from
  // here, and every later change tries to write them again first.
  struct Pending {
    bool deleted = false;
    bool isInt = false;
    int intValue = 0;
    std::string text;
  };
  std::map<std::string, Pending, std::less<>> pending;
  bool pendingDeleteAll = false;                  // a failed DeleteAll: the file's rows no longer count
  std::set<std::string, std::less<>> reported;    // keys whose failure has been logged
  std::set<std::string, std::less<>> unreadable;  // keys whose stored number could not be read, logged
  int transactionDepth = 0;
  sqlite3* transactionDb = nullptr;  // the database the open transaction began on
  // The open transaction could not begin or was rolled back: its changes wait in `pending`.
  bool transactionBroken = false;
  bool transactionDeletedAll = false;  // the open transaction ran a pending DeleteAll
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
    readOnlyWhy.clear();
    status = {};
    pending.clear();
    pendingDeleteAll = false;
    reported.clear();
    unreadable.clear();
    transactionDb = nullptr;
    transactionBroken = false;
    transactionDeletedAll = false;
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

void BindKey(sqlite3_stmt* stmt, std::string_view key) {
  sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// Runs a write statement to completion and resets it; false (with `why`) when the file did not
// take it.
bool RunWrite(Store& s, sqlite3_stmt* stmt, std::string& why) {
  bool ok = true;
  if (s.readOnly) {
    why = s.readOnlyWhy.empty() ? "the store is read-only" : s.readOnlyWhy;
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

// Writes what earlier failures left pending, oldest state first: a pending DeleteAll, then each
// pending key. Only ever called inside a transaction, so the file takes all of it or none.
bool WritePending(Store& s, std::string& why) {
  if (s.pendingDeleteAll && !RunWrite(s, s.delAll, why)) return false;
  for (const auto& [key, value] : s.pending) {
    if (!WriteValue(s, key, value, why)) return false;
  }
  return true;
}

void ReportFailure(Store& s, std::string_view key, bool deleted, const std::string& why) {
  if (s.reported.insert(std::string(key)).second) {
    Log::Error("PlayerPrefs: cannot " + std::string(deleted ? "delete" : "store") + " key '" + std::string(key) +
               "': " + why + "; the change is kept for this session and written again at the next change");
  }
}

void Forget(std::set<std::string, std::less<>>& keys, std::string_view key) {
  if (auto it = keys.find(key); it != keys.end()) keys.erase(it);
}

// Ends the open transaction without its changes reaching the file: the session goes on reading
// them, and the next change outside a transaction writes them again, all in one commit.
void BreakTransaction(Store& s, const std::string& why) {
  if (!sqlite3_get_autocommit(s.db)) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (s.transactionDeletedAll) s.pendingDeleteAll = true;
  for (auto& [key, value] : s.transactionWrites) {
    s.reported.insert(key);
    s.pending.insert_or_assign(key, std::move(value));
  }
  s.transactionWrites.clear();
  s.transactionBroken = true;
  Log::Error("PlayerPrefs: cannot write a transaction: " + why +
             "; its changes are kept for this session and written again, all together, at the next change");
}

// Inside a live transaction: what was pending joins it, then this change; when the file refuses
// any of it the whole transaction is kept for later.
void ChangeInTransaction(Store& s, std::string_view key, const Store::Pending& value) {
  std::string why;
  bool ok = true;
  if (s.pendingDeleteAll || !s.pending.empty()) {
    ok = WritePending(s, why);
    s.transactionDeletedAll = s.transactionDeletedAll || s.pendingDeleteAll;
    for (auto& entry : s.pending) s.transactionWrites.emplace_back(entry.first, std::move(entry.second));
    s.pending.clear();
    s.pendingDeleteAll = false;
  }
  s.transactionWrites.emplace_back(std::string(key), value);
  if (ok) ok = WriteValue(s, key, value, why);
  if (!ok) BreakTransaction(s, why);
}

// Outside a transaction: what earlier failures left pending and this change land in one commit,
// or all stay pending.
bool ChangeWithPending(Store& s, std::string_view key, const Store::Pending& value, std::string& why) {
  if (sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    why = DbMessage(s.db);
    return false;
  }
  if (WritePending(s, why) && WriteValue(s, key, value, why) &&
      sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
    s.pending.clear();
    s.pendingDeleteAll = false;
    s.reported.clear();
    return true;
  }
  if (why.empty()) why = DbMessage(s.db);
  if (!sqlite3_get_autocommit(s.db)) sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

bool ReconnectLocked(Store& s);

// Whether the store is a copy read because its file could not be written now (not a read-only
// disk), and so worth trying again; tries it.
void MaybeReconnectLocked(Store& s) {
  if (s.readOnly && s.status.kind != PlayerPrefs::Status::Kind::ReadOnly && !s.path.empty()) ReconnectLocked(s);
}

// Writes one change; when the file refuses it, the session keeps it and the reason is logged
// once for the key until a write of it succeeds again.
void Change(std::string_view key, const Store::Pending& value) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.put) return;
  Forget(s.unreadable, key);
  if (s.transactionDepth > 0 && s.transactionDb && s.transactionDb == s.db) {
    if (!s.transactionBroken) {
      ChangeInTransaction(s, key, value);
    } else {
      s.reported.insert(std::string(key));
      s.pending.insert_or_assign(std::string(key), value);
    }
    return;
  }
  // A store read from a copy because its disk was full or it was locked is tried again first
  // (inside a transaction the changes wait, so they land together).
  if (s.transactionDepth == 0) MaybeReconnectLocked(s);
  std::string why;
  // Its own IMMEDIATE transaction even alone: a plain statement that finds another process's
  // commit newer than its read gets SQLITE_BUSY_SNAPSHOT at once, without waiting for the lock.
  const bool written = !s.readOnly && ChangeWithPending(s, key, value, why);
  if (written) {
    if (auto it = s.pending.find(key); it != s.pending.end()) s.pending.erase(it);
    Forget(s.reported, key);
    return;
  }
  if (why.empty()) why = s.readOnlyWhy.empty() ? "the store is read-only" : s.readOnlyWhy;
  s.pending.insert_or_assign(std::string(key), value);
  ReportFailure(s, key, value.deleted, why);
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

// How an open went wrong: a file that is damaged or not a store of ours (set aside), one that
// is healthy but cannot be written now (read), and one that cannot be had at all.
enum class OpenResult { Ok, Damaged, Unwritable, Failed };

// Whether a failed call of SQLite on `db` says the file's content is bad rather than that the
// file cannot be reached (a full disk, permissions, locks, I/O).
bool SaysDamaged(sqlite3* db) {
  const int code = db ? sqlite3_errcode(db) : SQLITE_NOMEM;
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT;
}

// What kind of refusal a failed call on `db` was, for the screen.
PlayerPrefs::Status::Kind RefusalKind(sqlite3* db) {
  if (!db) return PlayerPrefs::Status::Kind::Unwritable;
  const int code = sqlite3_errcode(db), err = sqlite3_system_errno(db);
  if (code == SQLITE_FULL || err == ENOSPC || err == EDQUOT) return PlayerPrefs::Status::Kind::Full;
  if (code == SQLITE_READONLY || err == EROFS || err == EACCES || err == EPERM)
    return PlayerPrefs::Status::Kind::ReadOnly;
  return PlayerPrefs::Status::Kind::Unwritable;
}

// The integrity check of an open database, read-only; the reason it fails, or empty.
std::string CheckIntact(sqlite3* db, OpenResult& result) {
  std::string check;
  if (!QueryText(db, "PRAGMA quick_check", check)) {
    result = SaysDamaged(db) ? OpenResult::Damaged : OpenResult::Unwritable;
    return (result == OpenResult::Damaged ? "is damaged: " : "cannot be opened for writing: ") + DbMessage(db);
  }
  if (check != "ok") {
    for (char& c : check) {
      if (c == '\n') c = ' ';  // one log line
    }
    result = OpenResult::Damaged;
    return "is damaged: " + check;
  }
  return {};
}

// Whether the database is a store (statements prepared) or empty (`fresh`); the reason it is
// neither, or empty.
std::string CheckLayout(Store& s, bool& fresh, OpenResult& result) {
  std::string found;
  result = OpenResult::Damaged;
  if (!QueryText(s.db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", found)) {
    if (!SaysDamaged(s.db)) result = OpenResult::Unwritable;
    return "cannot be read: " + DbMessage(s.db);
  }
  fresh = found.empty();
  if (!fresh && !PrepareAll(s)) return "has an unexpected layout: " + DbMessage(s.db);
  if (fresh) {
    // Only an empty database becomes a store; one holding anything else belongs to someone else.
    std::string objects;
    if (!QueryText(s.db, "SELECT count(*) FROM sqlite_schema", objects)) {
      if (!SaysDamaged(s.db)) result = OpenResult::Unwritable;
      return "cannot be read: " + DbMessage(s.db);
    }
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
#ifdef __EMSCRIPTEN__
  // The page keeps its files in the browser's storage by copying the home folder there; each commit
  // asks for a copy, made once the frame has handed the thread back (the commit is whole by then),
  // so a tab closed right after a change keeps it.
  sqlite3_commit_hook(
      s.db,
      [](void*) {
        EM_ASM(if (Module.homeChanged) Module.homeChanged(););
        return 0;
      },
      nullptr);
#endif
  if (fresh) {
    if (sqlite3_exec(s.db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK || !PrepareAll(s))
      return "cannot be written: " + DbMessage(s.db);
  }
  return {};
}

// Opens `path` into `s` for writing; on failure returns the kind with `why` filled, `kind` the
// refusal's, and `s` reset.
OpenResult OpenFileLocked(Store& s, const std::string& path, std::string& why, PlayerPrefs::Status::Kind& kind) {
  s.Reset();
  std::error_code existsEc;
  const bool existed = std::filesystem::exists(path, existsEc);
  auto fail = [&](OpenResult result, std::string reason) {
    why = std::move(reason);
    kind = RefusalKind(s.db);
    s.Reset();
    if (!existed) {
      RemoveCreated(path);
      return OpenResult::Failed;  // nothing was there to read
    }
    return result;
  };
  if (HasForeignHeader(path)) return fail(OpenResult::Damaged, "is damaged or not a preferences store");
  if (OnlyReadable(path)) {
    why = "is read-only";
    kind = PlayerPrefs::Status::Kind::ReadOnly;
    return OpenResult::Unwritable;
  }
  if (sqlite3_open_v2(path.c_str(), &s.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    return fail(OpenResult::Unwritable, "cannot be opened: " + DbMessage(s.db));
  }
  sqlite3_busy_timeout(s.db, 2000);

  // Checked read-only first, so a damaged or foreign database is never written to.
  bool fresh = false;
  OpenResult result = OpenResult::Ok;
  std::string problem = CheckIntact(s.db, result);
  if (problem.empty()) problem = CheckLayout(s, fresh, result);
  if (problem.empty()) {
    result = OpenResult::Unwritable;
    problem = StartWriting(s, path, fresh);
  }
  if (!problem.empty()) return fail(result, std::move(problem));
  s.path = path;
  return OpenResult::Ok;
}

// Opens the file of a store that was read from a copy for writing, in place of the copy; false
// while it still cannot be written. The session's changes, all pending, go to it with the next
// commit.
bool ReconnectLocked(Store& s) {
  Store fresh;
  std::string why;
  PlayerPrefs::Status::Kind kind = PlayerPrefs::Status::Kind::Unwritable;
  if (OpenFileLocked(fresh, s.path, why, kind) != OpenResult::Ok) return false;
  for (sqlite3_stmt** st : {&s.get, &s.put, &s.has, &s.del, &s.delAll}) sqlite3_finalize(*st);
  sqlite3_close(s.db);
  s.db = std::exchange(fresh.db, nullptr);
  s.get = std::exchange(fresh.get, nullptr);
  s.put = std::exchange(fresh.put, nullptr);
  s.has = std::exchange(fresh.has, nullptr);
  s.del = std::exchange(fresh.del, nullptr);
  s.delAll = std::exchange(fresh.delAll, nullptr);
  s.readOnly = false;
  s.readOnlyWhy.clear();
  Log::Info("PlayerPrefs: store file '" + s.path + "' can be written again; this session's changes go to it");
  return true;
}

// A private folder under `base`, removed with its files when this ends.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& base) {
    std::string pattern = base + "/musictoy-prefs-XXXXXX";
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Where a store can be copied to be read: folders in memory first, since the store's own disk may
// be the full one and the temporary folder often lies on it too.
std::vector<std::string> ScratchBases() {
  std::vector<std::string> bases;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') bases.emplace_back(run);
  bases.emplace_back("/dev/shm");
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (!ec) bases.push_back(temp.string());
  return bases;
}

// The store and its -wal file copied into a scratch folder, or null (with `why`) when no folder
// takes them.
std::unique_ptr<ScratchFolder> CopyToScratch(const std::string& path, std::string& why) {
  why = "there is no temporary folder to read it in";
  for (const std::string& base : ScratchBases()) {
    auto scratch = std::make_unique<ScratchFolder>(base);
    if (scratch->Path().empty()) continue;
    const std::string copy = scratch->Path() + "/prefs.sqlite";
    std::error_code ec;
    std::filesystem::copy_file(path, copy, ec);
    if (!ec && std::filesystem::exists(path + "-wal")) std::filesystem::copy_file(path + "-wal", copy + "-wal", ec);
    if (!ec) return scratch;
    why = "cannot be copied to read it: " + ec.message();
  }
  return nullptr;
}

// The last way to read a store in place: `immutable` lets SQLite read it without any side file,
// at the price of whatever its -wal file holds.
bool OpenImmutableLocked(Store& s, const std::string& path) {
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
  std::string check;
  if (sqlite3_open_v2(uri.c_str(), &s.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK ||
      !QueryText(s.db, "PRAGMA quick_check", check) || check != "ok" || !PrepareAll(s)) {
    s.Reset();
    return false;
  }
  return true;
}

// Reads a store that cannot be written where it lies into memory, its -wal file's commits
// included: the file and its log are copied to a private folder, opened there (which replays
// the log) and copied into an in-memory database. Nothing is written beside `path`.
bool OpenCopyLocked(Store& s, const std::string& path, std::string& why) {
  s.Reset();
  std::unique_ptr<ScratchFolder> scratch = CopyToScratch(path, why);
  if (!scratch) {
    if (!OpenImmutableLocked(s, path)) return false;
    Log::Warning("PlayerPrefs: store file '" + path + "' " + why + "; it is read in place, without its -wal file");
    s.path = path;
    s.readOnly = true;
    return true;
  }
  const std::string copy = scratch->Path() + "/prefs.sqlite";
  sqlite3* source = nullptr;
  bool ok = sqlite3_open_v2(copy.c_str(), &source, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  std::string check;
  ok = ok && QueryText(source, "PRAGMA quick_check", check) && check == "ok";
  ok = ok && sqlite3_open_v2(":memory:", &s.db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* backup = sqlite3_backup_init(s.db, "main", source, "main");
    ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
    ok = sqlite3_backup_finish(backup) == SQLITE_OK && ok;
  }
  if (!ok) why = "cannot be read: " + DbMessage(ok ? s.db : source);
  sqlite3_close(source);
  std::string found;
  if (ok && (!QueryText(s.db, "SELECT name FROM sqlite_schema WHERE type = 'table' AND name = 'prefs'", found) ||
             found.empty() || !PrepareAll(s))) {
    ok = false;
    why = "is not a preferences store";
  }
  if (!ok) {
    s.Reset();
    return false;
  }
  s.path = path;
  s.readOnly = true;
  return true;
}

// A name beside `path` for its damaged store: path + ".damaged-" + the local time, with a counter
// when a store was already set aside in the same second.
std::string SetAsideName(const std::string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string name = path + ".damaged-" + stamp;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(name, ec) && n < 1000; ++n)
    name = path + ".damaged-" + stamp + "-" + std::to_string(n);
  return name;
}

// Moves a damaged store and its log aside, never replacing a file; SQLite's shared-memory file is
// rebuilt from them. False, with both where they were, when either could not be moved: a log
// left behind would be replayed into the new store.
bool MoveAside(const std::string& path, const std::string& aside) {
  if (!Files::Move(path, aside)) return false;
  std::error_code ec;
  if (std::filesystem::exists(path + "-wal", ec) && !Files::Move(path + "-wal", aside + "-wal")) {
    Files::Move(aside, path);
    return false;
  }
  std::filesystem::remove(path + "-shm", ec);
  return true;
}

// Copies into `s` every row of the store at `from` that SQLite still returns: forward from the
// start, and backward from the end up to where the forward read stopped, so one damaged page
// costs only its own rows. A row whose value does not fit its type is skipped. Returns how many
// came across.
int Salvage(Store& s, const std::string& from) {
  sqlite3* db = nullptr;
  int copied = 0;
  if (sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK || !s.put) {
    sqlite3_close(db);
    return 0;
  }
  std::set<std::string> seen;
  sqlite3_exec(s.db, "BEGIN", nullptr, nullptr, nullptr);
  auto copyRows = [&](const char* sql, sqlite3_int64 bound) {
    sqlite3_stmt* read = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &read, nullptr) != SQLITE_OK) return bound;
    sqlite3_bind_int64(read, 1, bound);
    sqlite3_int64 last = bound;
    while (sqlite3_step(read) == SQLITE_ROW) {
      last = sqlite3_column_int64(read, 0);
      const unsigned char* key = sqlite3_column_text(read, 1);
      const unsigned char* type = sqlite3_column_text(read, 2);
      if (!key || !type) continue;
      Store::Pending v;
      v.isInt = std::strcmp(reinterpret_cast<const char*>(type), kTypeInt) == 0;
      if (v.isInt) {
        const sqlite3_int64 n = sqlite3_column_int64(read, 3);
        if (sqlite3_column_type(read, 3) != SQLITE_INTEGER || n < std::numeric_limits<int>::min() ||
            n > std::numeric_limits<int>::max())
          continue;
        v.intValue = static_cast<int>(n);
      } else if (std::strcmp(reinterpret_cast<const char*>(type), kTypeString) == 0) {
        const void* text = sqlite3_column_blob(read, 4);
        v.text.assign(text ? static_cast<const char*>(text) : "", static_cast<size_t>(sqlite3_column_bytes(read, 4)));
      } else {
        continue;
      }
      const std::string k(reinterpret_cast<const char*>(key), static_cast<size_t>(sqlite3_column_bytes(read, 1)));
      if (!seen.insert(k).second) continue;
      std::string why;
      if (WriteValue(s, k, v, why)) ++copied;
    }
    sqlite3_finalize(read);
    return last;
  };
  const sqlite3_int64 stopped =
      copyRows("SELECT rowid, key, type, int_value, text_value FROM prefs WHERE rowid > ?1 ORDER BY rowid",
               std::numeric_limits<sqlite3_int64>::min());
  copyRows("SELECT rowid, key, type, int_value, text_value FROM prefs WHERE rowid > ?1 ORDER BY rowid DESC", stopped);
  if (sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_exec(s.db, "ROLLBACK", nullptr, nullptr, nullptr);
    copied = 0;
  }
  sqlite3_close(db);
  std::error_code ec;
  std::filesystem::remove(from + "-shm", ec);  // made by this read; rebuilt by any later one
  return copied;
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
    const sqlite3_int64 v = sqlite3_column_int64(s.get, 1);
    if (type && std::strcmp(reinterpret_cast<const char*>(type), kTypeInt) == 0 &&
        sqlite3_column_type(s.get, 1) == SQLITE_INTEGER && v >= std::numeric_limits<int>::min() &&
        v <= std::numeric_limits<int>::max()) {
      result = static_cast<int>(v);
    } else if (s.unreadable.insert(std::string(key)).second) {
      // Text, a blob or a number out of range where a number is asked for: said once, and the row
      // stays as it is, so nothing the file holds is lost before the key is set again.
      Log::Warning("PlayerPrefs: the stored value of key '" + std::string(key) +
                   "' is not a whole number; it reads as " + std::to_string(defaultValue) +
                   " and its row is kept until the key is set again");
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

std::vector<std::string> PlayerPrefs::KeysStartingWith(std::string_view prefix) {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  std::set<std::string, std::less<>> keys;
  if (s.db && !s.pendingDeleteAll) {
    sqlite3_stmt* stmt = nullptr;
    // A store holds a few hundred keys at most: read them all and compare bytes here.
    if (sqlite3_prepare_v2(s.db, "SELECT key FROM prefs", -1, &stmt, nullptr) == SQLITE_OK)
      while (sqlite3_step(stmt) == SQLITE_ROW)
        if (const unsigned char* text = sqlite3_column_text(stmt, 0))
          if (std::string_view key(reinterpret_cast<const char*>(text)); key.starts_with(prefix)) keys.emplace(key);
    sqlite3_finalize(stmt);
  }
  for (const auto& [key, value] : s.pending) {
    if (!key.starts_with(prefix)) continue;
    if (value.deleted)
      keys.erase(key);
    else
      keys.insert(key);
  }
  return {keys.begin(), keys.end()};
}

void PlayerPrefs::DeleteAll() {
  std::lock_guard lock(Mutex());
  Store& s = Current();
  if (!s.delAll) return;
  s.pending.clear();
  s.unreadable.clear();
  std::string why;
  if (!s.transactionBroken && RunWrite(s, s.delAll, why)) {
    s.pendingDeleteAll = false;
    s.reported.clear();
    if (s.transactionDepth > 0 && s.transactionDb == s.db) s.transactionDeletedAll = true;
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
  Status::Kind kind = Status::Kind::Unwritable;
  const OpenResult result = OpenFileLocked(s, path, why, kind);
  Status status;
  status.path = path;
  if (result == OpenResult::Ok) {
    s.status = status;
    return true;
  }

  if (result == OpenResult::Unwritable) {
    // Healthy but not writable now (a full or read-only disk, a lock, an I/O error): read it.
    std::string readWhy;
    if (OpenCopyLocked(s, path, readWhy)) {
      s.readOnlyWhy = kind == Status::Kind::ReadOnly ? "the store is read-only" : "the store " + why;
      status.kind = kind;
      s.status = status;
      Log::Warning("PlayerPrefs: store file '" + path + "' " + why +
                   "; its values are used and changes are kept for this session only");
      return true;
    }
    why += "; reading it failed too: it " + readWhy;
  }

  if (result == OpenResult::Damaged) {
    // Set aside, never deleted: a new store takes its place, with whatever can still be read.
    const std::string aside = SetAsideName(path);
    if (MoveAside(path, aside)) {
      std::string freshWhy;
      if (OpenFileLocked(s, path, freshWhy, kind) == OpenResult::Ok) {
        status.kind = Status::Kind::SetAside;
        status.setAsidePath = aside;
        status.salvaged = Salvage(s, aside);
        s.status = status;
        Log::Error("PlayerPrefs: store file '" + path + "' " + why + "; it was set aside as '" + aside +
                   "', a new store took its place and " + std::to_string(status.salvaged) +
                   " values were read back from it");
        return true;
      }
      OpenMemoryLocked(s);
      status.kind = Status::Kind::MemoryOnly;
      status.setAsidePath = aside;
      status.salvaged = Salvage(s, aside);
      s.status = status;
      Log::Error("PlayerPrefs: store file '" + path + "' " + why + "; it was set aside as '" + aside +
                 "', but no new store could be made (" + freshWhy + "); " + std::to_string(status.salvaged) +
                 " values were read back from it and preferences are kept in memory only");
      return false;
    }
    why += " and cannot be set aside";
  }

  Log::Error("PlayerPrefs: store file '" + path + "' " + why +
             "; it is left untouched and preferences are kept in memory only");
  OpenMemoryLocked(s);
  status.kind = Status::Kind::MemoryOnly;
  if (result == OpenResult::Damaged) status.salvaged = Salvage(s, path);
  s.status = status;
  return false;
}

PlayerPrefs::Status PlayerPrefs::OpenStatus() {
  std::lock_guard lock(Mutex());
  return TheStore().status;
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
  if (s.transactionDepth > 0) {
    ++s.transactionDepth;
    return;
  }
  ++s.transactionDepth;
  MaybeReconnectLocked(s);
  if (!s.db || s.readOnly) return;
  s.transactionBroken = false;
  s.transactionDeletedAll = false;
  s.transactionDb = s.db;
  // IMMEDIATE takes the write lock now, so what is read inside is what another process
  // committed last, and nobody commits in between.
  if (sqlite3_exec(s.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Log::Error("PlayerPrefs: cannot begin a transaction: " + DbMessage(s.db) +
               "; its changes are kept for this session and written together at the next change");
    s.transactionBroken = true;
  }
}

PlayerPrefs::Transaction::~Transaction() {
  std::lock_guard lock(Mutex());
  Store& s = TheStore();
  if (s.transactionDepth > 0 && --s.transactionDepth > 0) return;
  // A store switched meanwhile has already ended the transaction with its old database.
  if (!s.transactionDb || s.transactionDb != s.db) return;
  s.transactionDb = nullptr;
  if (s.transactionBroken) {
    s.transactionBroken = false;  // its changes wait in `pending`
    return;
  }
  if (sqlite3_exec(s.db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    BreakTransaction(s, DbMessage(s.db));
    s.transactionBroken = false;
    return;
  }
  for (const auto& entry : s.transactionWrites) {
    Forget(s.reported, entry.first);
  }
  s.transactionWrites.clear();
  s.transactionDeletedAll = false;
}

std::string PlayerPrefs::StorePath() {
  std::lock_guard lock(Mutex());
  return TheStore().path;
}

}  // namespace mt
