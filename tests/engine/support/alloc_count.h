#pragma once
// Counting the heap allocations of a piece of code. alloc_count.cpp replaces the global operator
// new and delete, so it goes into an executable of its own; it counts only while Count runs.

namespace mt::testing {

struct Counted {
  long allocations = 0;
  long frees = 0;
};

void StartCounting();
Counted StopCounting();

template <class F>
Counted Count(F&& f) {
  StartCounting();
  f();
  return StopCounting();
}

// The same for the calling thread's allocations alone, while other threads (a worker) allocate
// as they please. Other threads must not count meanwhile: the totals are shared.
void StartCountingThisThread();
Counted StopCountingThisThread();

template <class F>
Counted CountOnThisThread(F&& f) {
  StartCountingThisThread();
  f();
  return StopCountingThisThread();
}

}  // namespace mt::testing
