#include "engine/audio/audio_thread.h"

#include <sched.h>

#include <cerrno>

namespace mt {

int RaiseToAudioPriority(pthread_t thread) {
#ifdef __EMSCRIPTEN__
  // The browser calls the audio output on the page's own thread, whose priority is its own.
  (void)thread;
  return ENOTSUP;
#else
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR) + 10;
  return pthread_setschedparam(thread, SCHED_RR, &param);
#endif
}

}  // namespace mt
