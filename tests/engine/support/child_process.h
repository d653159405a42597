#pragma once
// A child process with a pipe from it to the test, for what must happen in a process of its own
// (a kill in the middle of a write, a peak of memory, another user).
#include <sys/types.h>
#include <unistd.h>

namespace mt::testing {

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

}  // namespace mt::testing
