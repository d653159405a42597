// The lock-free ring between the game and audio threads, on its own.
#include "engine/core/spsc_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace mt {
namespace {

TEST(SpscQueueTest, CapacityIsRoundedUpToAPowerOfTwo) {
  const std::pair<size_t, size_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {1000, 1024}};
  for (const auto& [asked, got] : cases) EXPECT_EQ(SpscQueue<int>(asked).Capacity(), got) << asked;
}

TEST(SpscQueueTest, AnEmptyRingPopsNothingAndAFullOneTakesNothing) {
  SpscQueue<int> q(4);
  int out = -1;
  EXPECT_FALSE(q.TryPop(out));
  EXPECT_EQ(out, -1);
  EXPECT_EQ(q.PopSome(&out, 1), 0u);
  EXPECT_EQ(q.Available(), 0u);
  EXPECT_EQ(q.FreeSpace(), 4u);

  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q.TryPush(i));
  EXPECT_FALSE(q.TryPush(99));
  const int more[] = {7, 8};
  EXPECT_EQ(q.PushSome(more, 2), 0u);
  EXPECT_EQ(q.FreeSpace(), 0u);
  EXPECT_EQ(q.Available(), 4u);

  // One out makes room for exactly one in; the refused values never got in.
  ASSERT_TRUE(q.TryPop(out));
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(q.TryPush(4));
  EXPECT_FALSE(q.TryPush(5));
  std::vector<int> rest(8, -1);
  EXPECT_EQ(q.PopSome(rest.data(), rest.size()), 4u);
  EXPECT_EQ(std::vector<int>(rest.begin(), rest.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(q.TryPop(out));
}

// Runs of pushes and pops whose indices cross the end of the storage again and again, one value
// and several at a time: the values come out in the order they went in.
TEST(SpscQueueTest, ValuesKeepTheirOrderAcrossTheWrap) {
  SpscQueue<int> q(4);
  int next = 0, expected = 0;
  for (int round = 0; round < 50; ++round) {
    const size_t n = 1 + static_cast<size_t>(round) % 4;
    if (round % 2) {
      for (size_t k = 0; k < n; ++k) ASSERT_TRUE(q.TryPush(next++));
    } else {
      std::vector<int> values(n);
      for (int& v : values) v = next++;
      ASSERT_EQ(q.PushSome(values.data(), n), n);
    }
    std::vector<int> out(4, -1);
    const size_t got = round % 3 ? q.PopSome(out.data(), out.size()) : (q.TryPop(out[0]) ? 1 : 0);
    for (size_t k = 0; k < got; ++k) ASSERT_EQ(out[k], expected++) << "round " << round;
    while (q.TryPop(out[0])) ASSERT_EQ(out[0], expected++);
  }
  EXPECT_EQ(expected, next);
}

TEST(SpscQueueTest, PushSomeTakesWhatFitsAndPopSomeWhatWaits) {
  SpscQueue<int> q(4);
  const int values[] = {0, 1, 2, 3, 4, 5};
  int out[6] = {};
  ASSERT_TRUE(q.TryPush(-1));
  ASSERT_TRUE(q.TryPop(out[0]));  // the next run starts one slot in and wraps
  EXPECT_EQ(q.PushSome(values, 6), 4u);
  EXPECT_EQ(q.PopSome(out, 2), 2u);
  EXPECT_EQ(q.PushSome(values + 4, 2), 2u);
  EXPECT_EQ(q.PopSome(out + 2, 6), 4u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], i);
}

// One producer thread and one consumer thread on a small ring, each mixing single and batched
// calls: every value arrives exactly once and in order.
TEST(SpscQueueTest, TwoThreadsPassEveryValueOnceInOrder) {
  constexpr uint64_t kCount = 300000;
  SpscQueue<uint64_t> q(64);
  std::thread producer([&] {
    uint64_t next = 0;
    uint64_t batch[7];
    while (next < kCount) {
      if (next % 3) {
        if (q.TryPush(next))
          ++next;
        else
          std::this_thread::yield();
      } else {
        const uint64_t n = std::min<uint64_t>(7, kCount - next);
        for (uint64_t k = 0; k < n; ++k) batch[k] = next + k;
        const size_t pushed = q.PushSome(batch, n);
        next += pushed;
        if (!pushed) std::this_thread::yield();
      }
    }
  });
  uint64_t expected = 0, wrong = 0;
  uint64_t batch[5];
  while (expected < kCount) {
    size_t got = 0;
    if (expected % 2)
      got = q.TryPop(batch[0]) ? 1 : 0;
    else
      got = q.PopSome(batch, 5);
    if (!got) std::this_thread::yield();
    for (size_t k = 0; k < got; ++k, ++expected)
      if (batch[k] != expected) ++wrong;
  }
  producer.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(expected, kCount);
  uint64_t extra;
  EXPECT_FALSE(q.TryPop(extra));  // nothing more than was sent
}

}  // namespace
}  // namespace mt
