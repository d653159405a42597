#pragma once
// A child process with a pipe from it to the test, for what must happen in a process of its own
// (a kill in the middle of a write, a peak of memory, another user).
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace mt::testing {

// A sanitizer's shadow memory grows with every byte the program touches, so a child's resident
// memory there says little of the program's own: memory bounds are checked in the other builds.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMemoryIsShadowed = true;
#else
inline constexpr bool kMemoryIsShadowed = false;
#endif

// Forks. In the child: 0, with `fd` the pipe's write end; in the test: the child's pid, with `fd`
// the read end; -1 when the pipe or the fork fails. Each side's other end is closed.
inline pid_t ForkWithPipe(int& fd) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  ::close(fds[pid == 0 ? 0 : 1]);
  fd = fds[pid == 0 ? 1 : 0];
  return pid;
}

// How a child ended and the text it sent.
struct ChildText {
  bool exited = false;  // by _exit, not by a signal
  std::string text;
};

// Runs `body` (returning a std::string) in a child process and gives back what it returned.
template <class Body>
ChildText TextFromChild(Body body) {
  ChildText r;
  int fd = -1;
  const pid_t pid = ForkWithPipe(fd);
  if (pid < 0) return r;
  if (pid == 0) {
    const std::string text = body();
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(ok ? 0 : 1);
  }
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) r.text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.exited = WIFEXITED(status);
  return r;
}

}  // namespace mt::testing
