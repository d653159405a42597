/*
 * Asks a forked child for the name of the OpenGL renderer and reads the answer from a pipe,
 * against a deadline. The child's end of the pipe closing marks the end of the answer, so the name
 * travels without a length or terminator. A failed pipe or fork, a timeout or a build without fork
 * gives an empty string; IsSoftwareGl matches nothing in that, so DrawWindowInMemory answers
 * false.
 */
#include "engine/backend/sdl/gl_probe.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#if !defined(__EMSCRIPTEN__) && defined(__unix__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#define MT_GL_PROBE_FORKS 1
#endif

namespace mt {
namespace {

#ifdef MT_GL_PROBE_FORKS
// In the child: opens a hidden window with SDL's OpenGL renderer and writes its GL_RENDERER.
[[noreturn]] void AnswerInChild(int out) {
  // What the drivers say while starting belongs to no run of the app.
  const int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) {
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
  }
  std::string name;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    if (SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL)) {
      if (SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED)) {
        using GetString = const unsigned char* (*)(unsigned);
        constexpr unsigned kGlRenderer = 0x1F01;
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString")))
          if (const unsigned char* s = get(kGlRenderer)) name = reinterpret_cast<const char*>(s);
      }
    }
  }
  // A write to a pipe may take only part of the name, so the loop goes on from the first byte not
  // yet sent.
  for (size_t at = 0; at < name.size();) {
    const ssize_t n = write(out, name.data() + at, name.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  // No exit handlers, no destructors: they belong to the parent's copy of the process.
  _exit(0);
}
#endif

}  // namespace

std::string ProbeGlRenderer(double timeoutSeconds) {
#ifdef MT_GL_PROBE_FORKS
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return "";
  }
  if (child == 0) {
    close(fds[0]);
    AnswerInChild(fds[1]);
  }
  // The parent's copy of the write end must go, or read would never report the end of the answer
  // after the child exits.
  close(fds[1]);
  std::string name;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  bool ended = false;
  while (!ended) {
    // Worked out afresh each round, so an answer that comes in pieces can't stretch the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n > 0)
      name.append(buf, static_cast<size_t>(n));
    else
      ended = true;  // the child closed its end: it has answered
  }
  close(fds[0]);
  // Without an end mark the name may be cut short, so what has arrived is dropped with the child.
  if (!ended) {
    kill(child, SIGKILL);
    name.clear();
  }
  // Reaps the child on both paths, so that no zombie process stays behind.
  waitpid(child, nullptr, 0);
  return name;
#else
  (void)timeoutSeconds;
  return "";
#endif
}

bool IsSoftwareGl(std::string_view renderer) {
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Matches anywhere in the name, as drivers add details around it: "llvmpipe (LLVM)" is lowered
  // to "llvmpipe (llvm)" and found by its first word.
  for (std::string_view word :
       {"llvmpipe", "softpipe", "swrast", "software rasterizer", "gdi generic", "microsoft basic render"})
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

bool DrawWindowInMemory(const char* askedDriver, std::string_view glRenderer) {
  if (askedDriver && *askedDriver) return false;
  return IsSoftwareGl(glRenderer);
}

}  // namespace mt
