/*
 * Gives a thread round-robin real-time scheduling, ten levels above the policy's lowest priority.
 */
#include "engine/audio/audio_thread.h"

#include <sched.h>

namespace mt {

int RaiseToAudioPriority(pthread_t thread) {
  sched_param param{};
  param.sched_priority = sched_get_priority_min(SCHED_RR) + 10;
  return pthread_setschedparam(thread, SCHED_RR, &param);
}

}  // namespace mt
