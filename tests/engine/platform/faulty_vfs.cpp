/*
 * Puts a wrapper over SQLite's default file system that forwards calls to it, while writes,
 * truncations and syncs first ask Refuse() whether the budget allows them. Constructing
 * FaultyWrites registers the wrapper as the default, so databases opened after that go through
 * Open, which pairs each File with a real one. Budget and both file systems are unlocked statics,
 * so the code needs one FaultyWrites at a time.
 */
#include "faulty_vfs.h"

#include <cstring>

namespace mt::testing {
namespace {

int allowed = -1;  // writes still allowed; -1 for no limit
sqlite3_vfs* real = nullptr;
sqlite3_vfs faulty;

// SQLite hands the callbacks a sqlite3_file*, so base has to stay the first member for the cast in
// Inner() to hold.
struct File {
  sqlite3_file base;
  sqlite3_file* inner;  // the real file, allocated right after this struct
};

sqlite3_file* Inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner; }

// Stops counting at 0, since one step further is -1, which lifts the limit. After Allow(2) two
// calls pass (2, 1, 0) and the later ones are refused.
bool Refuse() {
  if (allowed < 0) return false;
  if (allowed == 0) return true;
  --allowed;
  return false;
}

int Close(sqlite3_file* f) { return Inner(f)->pMethods ? Inner(f)->pMethods->xClose(Inner(f)) : SQLITE_OK; }
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Inner(f)->pMethods->xRead(Inner(f), p, n, at); }
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
  return Refuse() ? SQLITE_FULL : Inner(f)->pMethods->xWrite(Inner(f), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Refuse() ? SQLITE_FULL : Inner(f)->pMethods->xTruncate(Inner(f), size);
}
// Draws on the same budget as writes, but a refusal reads as a failed fsync.
int Sync(sqlite3_file* f, int flags) {
  return Refuse() ? SQLITE_IOERR_FSYNC : Inner(f)->pMethods->xSync(Inner(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Inner(f)->pMethods->xFileSize(Inner(f), size); }
int Lock(sqlite3_file* f, int l) { return Inner(f)->pMethods->xLock(Inner(f), l); }
int Unlock(sqlite3_file* f, int l) { return Inner(f)->pMethods->xUnlock(Inner(f), l); }
int CheckReserved(sqlite3_file* f, int* out) { return Inner(f)->pMethods->xCheckReservedLock(Inner(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Inner(f)->pMethods->xFileControl(Inner(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Inner(f)->pMethods->xSectorSize(Inner(f)); }
int Characteristics(sqlite3_file* f) { return Inner(f)->pMethods->xDeviceCharacteristics(Inner(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Inner(f)->pMethods->xShmMap(Inner(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Inner(f)->pMethods->xShmLock(Inner(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Inner(f)->pMethods->xShmBarrier(Inner(f)); }
int ShmUnmap(sqlite3_file* f, int del) { return Inner(f)->pMethods->xShmUnmap(Inner(f), del); }

// Version 2 takes in the shared-memory methods that WAL mode needs; the two null entries belong to
// version 3.
const sqlite3_io_methods kMethods = {
    2,        Close,         Read,        Write,      Truncate,        Sync,   FileSize, Lock,
    Unlock,   CheckReserved, FileControl, SectorSize, Characteristics, ShmMap, ShmLock,  ShmBarrier,
    ShmUnmap, nullptr,       nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
  // Zeroed so that pMethods reads as null if the real xOpen fails before setting it.
  std::memset(file->inner, 0, static_cast<size_t>(real->szOsFile));
  const int rc = real->xOpen(real, name, file->inner, flags, outFlags);
  // SQLite calls xClose even after a failed open if pMethods is set, so it is set here just when
  // the real file has methods to close.
  file->base.pMethods = file->inner->pMethods ? &kMethods : nullptr;
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) { return real->xDelete(real, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return real->xAccess(real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return real->xFullPathname(real, name, n, out); }
int Randomness(sqlite3_vfs*, int n, char* out) { return real->xRandomness(real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return real->xSleep(real, us); }
int CurrentTime(sqlite3_vfs*, double* out) { return real->xCurrentTime(real, out); }
int LastError(sqlite3_vfs*, int n, char* out) { return real->xGetLastError ? real->xGetLastError(real, n, out) : 0; }

}  // namespace

FaultyWrites::FaultyWrites() {
  // Has to come before the registration: afterwards the default is faulty itself, and forwarded
  // calls would recurse.
  real = sqlite3_vfs_find(nullptr);
  faulty = sqlite3_vfs{};
  faulty.iVersion = 1;
  // SQLite allocates this many bytes per file: File, then the real file behind it.
  faulty.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
  faulty.mxPathname = real->mxPathname;
  faulty.zName = "faulty";
  faulty.xOpen = Open;
  faulty.xDelete = Delete;
  faulty.xAccess = Access;
  faulty.xFullPathname = FullPathname;
  faulty.xRandomness = Randomness;
  faulty.xSleep = Sleep;
  faulty.xCurrentTime = CurrentTime;
  faulty.xGetLastError = LastError;
  allowed = -1;
  sqlite3_vfs_register(&faulty, 1);
}

FaultyWrites::~FaultyWrites() {
  allowed = -1;
  sqlite3_vfs_unregister(&faulty);
}

void FaultyWrites::Allow(int n) { allowed = n; }

void FaultyWrites::AllowAll() { allowed = -1; }

}  // namespace mt::testing
