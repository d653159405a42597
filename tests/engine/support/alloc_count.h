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

}  // namespace mt::testing
