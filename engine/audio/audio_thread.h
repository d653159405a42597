#pragma once
// Scheduling for the threads that pull the mix. Real-time round-robin, as a sound card's thread
// has: otherwise a burst of other work (a software renderer's threads filling every core while a
// frame is drawn) can hold a block back by a whole block or more, and a press timed to a frame of
// it is heard late. Where the system refuses (no CAP_SYS_NICE, no real-time budget), the thread
// keeps its normal priority.
#include <pthread.h>

namespace mt {

// 0 when granted, else the error number. One system call; safe on the audio thread itself.
int RaiseToAudioPriority(pthread_t thread);

}  // namespace mt
