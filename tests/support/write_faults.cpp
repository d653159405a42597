// A write-point fault injector, loaded with LD_PRELOAD into a real run of the app. Every call that
// changes a file under MT_FAULT_UNDER (write, pwrite, writev, ftruncate, fsync, fdatasync, rename,
// link, unlink, and renameat2 through syscall) is a write point, counted from 1. At point
// MT_FAULT_AT the process is killed with SIGKILL before the call (MT_FAULT_ACTION=kill), or that
// call and every later point fail with ENOSPC as a full disk does (MT_FAULT_ACTION=enospc).
// MT_FAULT_LOG names a file that gets one line per point ("N call path"), so a test can count
// the points of a run first.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> points{0};

const char* Env(const char* name) {
  const char* v = getenv(name);
  return v && *v ? v : nullptr;
}

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool Under(const char* path) {
  const char* prefix = Env("MT_FAULT_UNDER");
  return prefix && path && strncmp(path, prefix, strlen(prefix)) == 0;
}

bool FdUnder(int fd, char* path, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, size - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  return Under(path);
}

void Note(long n, const char* call, const char* path) {
  const char* log = Env("MT_FAULT_LOG");
  if (!log) return;
  static auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[4200];
  const int len = snprintf(line, sizeof line, "%ld %s %s\n", n, call, path);
  if (len > 0) realWrite(fd, line, static_cast<size_t>(len));
  close(fd);
}

// True when the call must fail with ENOSPC; does not return when the process is to be killed.
bool Fault(const char* call, const char* path) {
  const long n = ++points;
  Note(n, call, path);
  const char* at = Env("MT_FAULT_AT");
  if (!at || n < atol(at)) return false;
  const char* action = Env("MT_FAULT_ACTION");
  if (action && strcmp(action, "enospc") == 0) return true;
  if (n == atol(at)) kill(getpid(), SIGKILL);
  return false;
}

bool FdFault(int fd, const char* call) {
  char path[4096];
  return FdUnder(fd, path, sizeof path) && Fault(call, path);
}

bool PathFault(const char* path, const char* call) { return Under(path) && Fault(call, path); }

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buf, size_t n) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
  if (FdFault(fd, "write")) return errno = ENOSPC, -1;
  return real(fd, buf, n);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t at) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (FdFault(fd, "pwrite")) return errno = ENOSPC, -1;
  return real(fd, buf, n, at);
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off64_t at) {
  static auto real = Real<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (FdFault(fd, "pwrite64")) return errno = ENOSPC, -1;
  return real(fd, buf, n, at);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = Real<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (FdFault(fd, "writev")) return errno = ENOSPC, -1;
  return real(fd, iov, count);
}

int ftruncate(int fd, off_t size) {
  static auto real = Real<int (*)(int, off_t)>("ftruncate");
  if (FdFault(fd, "ftruncate")) return errno = ENOSPC, -1;
  return real(fd, size);
}

int ftruncate64(int fd, off64_t size) {
  static auto real = Real<int (*)(int, off64_t)>("ftruncate64");
  if (FdFault(fd, "ftruncate64")) return errno = ENOSPC, -1;
  return real(fd, size);
}

int fsync(int fd) {
  static auto real = Real<int (*)(int)>("fsync");
  if (FdFault(fd, "fsync")) return errno = ENOSPC, -1;
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = Real<int (*)(int)>("fdatasync");
  if (FdFault(fd, "fdatasync")) return errno = ENOSPC, -1;
  return real(fd);
}

int rename(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("rename");
  if (PathFault(to, "rename") || (!Under(to) && PathFault(from, "rename"))) return errno = ENOSPC, -1;
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
  if (PathFault(to, "renameat")) return errno = ENOSPC, -1;
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (PathFault(to, "renameat2")) return errno = ENOSPC, -1;
  return real(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  static auto real = Real<int (*)(const char*, const char*)>("link");
  if (PathFault(to, "link")) return errno = ENOSPC, -1;
  return real(from, to);
}

int unlink(const char* path) {
  static auto real = Real<int (*)(const char*)>("unlink");
  if (PathFault(path, "unlink")) return errno = ENOSPC, -1;
  return real(path);
}

long syscall(long number, ...) {
  static auto real = Real<long (*)(long, ...)>("syscall");
  va_list args;
  va_start(args, number);
  long a[6];
  for (long& v : a) v = va_arg(args, long);
  va_end(args);
  if (number == SYS_renameat2 && PathFault(reinterpret_cast<const char*>(a[3]), "renameat2")) return errno = ENOSPC, -1;
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

}  // extern "C"
