/*
 * Global new and delete go through malloc and free here, adding to two shared totals while a
 * process-wide or per-thread flag is up. Starting saves the totals as a baseline, then raises a
 * flag; stopping lowers it and returns the differences. Both modes share one baseline, so
 * measurements must not nest or overlap.
 */
#include "tests/engine/support/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_counting{false};
thread_local bool t_counting = false;  // this thread's allocations only (CountOnThisThread)
std::atomic<long> g_allocations{0};
std::atomic<long> g_frees{0};
long g_allocationsAtStart = 0;
long g_freesAtStart = 0;

void* Allocate(std::size_t n) {
  if (t_counting || g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for failure and throw, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

void Free(void* p) {
  if (!p) return;
  // Blocks allocated before counting began count here too, so frees can exceed allocations.
  if (t_counting || g_counting.load(std::memory_order_relaxed)) g_frees.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace mt::testing {

void StartCounting() {
  g_allocationsAtStart = g_allocations.load();
  g_freesAtStart = g_frees.load();
  g_counting = true;
}

void StartCountingThisThread() {
  g_allocationsAtStart = g_allocations.load();
  g_freesAtStart = g_frees.load();
  t_counting = true;
}

Counted StopCountingThisThread() {
  t_counting = false;
  return {g_allocations.load() - g_allocationsAtStart, g_frees.load() - g_freesAtStart};
}

Counted StopCounting() {
  g_counting = false;
  return {g_allocations.load() - g_allocationsAtStart, g_frees.load() - g_freesAtStart};
}

}  // namespace mt::testing
