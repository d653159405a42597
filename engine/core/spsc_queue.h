#pragma once
// A bounded lock-free ring for exactly one producer thread and one consumer thread. All storage is
// allocated by the constructor, so pushing and popping never allocate: the audio thread uses it for
// commands from the game thread and to hand rendered sound back, MIDI ports to hand notes over.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

namespace mt {

template <class T>
class SpscQueue {
 public:
  // Capacity is rounded up to a power of two so that indices wrap with a mask.
  explicit SpscQueue(size_t capacity) {
    size_t n = 2;
    while (n < capacity) n <<= 1;
    mask_ = n - 1;
    slots_ = std::make_unique<T[]>(n);
  }
  SpscQueue(const SpscQueue&) = delete;
  SpscQueue& operator=(const SpscQueue&) = delete;

  size_t Capacity() const { return mask_ + 1; }

  // Producer side.
  bool TryPush(const T& value) {
    const size_t head = head_.load(std::memory_order_relaxed);
    if (head - cachedTail_ > mask_) {
      cachedTail_ = tail_.load(std::memory_order_acquire);
      if (head - cachedTail_ > mask_) return false;
    }
    slots_[head & mask_] = value;
    head_.store(head + 1, std::memory_order_release);
    return true;
  }
  // Pushes as many of `count` values as fit; returns how many went in.
  size_t PushSome(const T* values, size_t count) {
    const size_t head = head_.load(std::memory_order_relaxed);
    cachedTail_ = tail_.load(std::memory_order_acquire);
    const size_t room = Capacity() - (head - cachedTail_);
    const size_t n = count < room ? count : room;
    for (size_t i = 0; i < n; ++i) slots_[(head + i) & mask_] = values[i];
    head_.store(head + n, std::memory_order_release);
    return n;
  }
  // Free slots as the producer sees them (a lower bound).
  size_t FreeSpace() const {
    return Capacity() - (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
  }

  // Consumer side.
  bool TryPop(T& out) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == cachedHead_) {
      cachedHead_ = head_.load(std::memory_order_acquire);
      if (tail == cachedHead_) return false;
    }
    out = slots_[tail & mask_];
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }
  // Pops up to `count` values into `out`; returns how many.
  size_t PopSome(T* out, size_t count) {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    cachedHead_ = head_.load(std::memory_order_acquire);
    const size_t have = cachedHead_ - tail;
    const size_t n = count < have ? count : have;
    for (size_t i = 0; i < n; ++i) out[i] = slots_[(tail + i) & mask_];
    tail_.store(tail + n, std::memory_order_release);
    return n;
  }
  // Items the consumer can pop now (a lower bound).
  size_t Available() const { return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed); }

 private:
  static constexpr size_t kLine = 64;
  std::unique_ptr<T[]> slots_;
  size_t mask_ = 0;
  alignas(kLine) std::atomic<size_t> head_{0};  // written by the producer
  size_t cachedTail_ = 0;                       // producer's last view of tail_
  alignas(kLine) std::atomic<size_t> tail_{0};  // written by the consumer
  size_t cachedHead_ = 0;                       // consumer's last view of head_
};

}  // namespace mt
