// A child process buys, claims and is paid as fast as it can and is killed (SIGKILL) at a random
// moment, many times over on one store file. After every kill the store must open, and the
// balance must be the start plus every payment minus every purchase whose call had returned (the
// one call in flight may have landed whole, never in part).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/rewards/shop.h"
#include "app/rewards/telegram_button.h"
#include "app/rewards/time_based_item.h"
#include "engine/services/services.h"
#include "rewards_fixture.h"
#include "tests/engine/support/child_process.h"

namespace musictoy {

namespace {

struct Record {
  int32_t phase;          // 0 before the call, 1 once it has returned
  int32_t delta;          // the change of the balance the call made (known once it returned)
  int32_t quantityAfter;  // the shop entry's quantity after a purchase, else -1
  int32_t pad = 0;
};

bool ReadRecord(int fd, Record& r) {
  size_t got = 0;
  char* p = reinterpret_cast<char*>(&r);
  while (got < sizeof r) {
    ssize_t n = read(fd, p + got, sizeof r - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

class DurabilityTest : public RewardsTest {};

// The child's work: one of four kinds of call, each reported before and after.
[[noreturn]] void BuyClaimAndBePaid(mt::Engine& engine, const std::string& path, int fd, unsigned seed) {
  mt::Log::SetConsoleEnabled(false);
  if (!mt::PlayerPrefs::Open(path)) _exit(2);
  engine.BeginBuild();
  mt::GameObject* root = mt::GameObject::Create("Rewards");
  auto* rvc = root->AddComponent<RewardedVideoController>();
  rvc->noLockItems = true;
  auto* shop = mt::GameObject::Create("Shop")->AddComponent<ShopController>();
  mt::GameObject* entryObject = mt::GameObject::Create("Entry");
  auto* entry = entryObject->AddComponent<ShopItem>();
  entry->itemIndex = 1;
  entry->maxQuantity = 1 << 30;
  auto* gift = mt::GameObject::Create("Gift")->AddComponent<TimeBasedItem>();
  gift->rewardType = TypeOfReward::Free;
  auto* payer = mt::GameObject::Create("Payer")->AddComponent<CustomReward>();
  engine.EndBuild();
  engine.Step(0.1);
  std::mt19937 rng(seed);
  auto report = [&](Record r) {
    if (write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(3);
  };
  for (int i = 0; i < 1'000'000; ++i) {
    const int kind = static_cast<int>(rng() % 4);
    const int amount = 1 + static_cast<int>(rng() % 400);
    report({0, 0, -1});
    const int before = rvc->currency;
    int quantity = -1;
    switch (kind) {
      case 0:  // a video's payment
        rvc->AddCurrency(amount, -1);
        break;
      case 1:  // a purchase in the shop
        entry->price = amount;
        entry->ShowDialog();
        shop->DialogYes();
        quantity = entry->currentQuantity;
        break;
      case 2:  // a timed gift's claim
        gift->available = true;
        gift->OnVideoShown();
        break;
      default:  // the channel reward's payment
        payer->GiveCustomReward(amount);
        break;
    }
    report({1, rvc->currency - before, quantity});
  }
  _exit(0);
}

TEST_F(DurabilityTest, KilledAtRandomMomentsTheBalanceKeepsEveryReturnedCallAndNoHalfCall) {
  char tmpl[] = "/tmp/musictoy-wallet-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::string path = (dir / "prefs.sqlite").string();
  constexpr int kTrials = 60;
  std::mt19937 rng(99);
  int64_t expected = 0, expectedQuantity = 0;
  int calls = 0, inFlightLanded = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    int fd = -1;
    const pid_t pid = mt::testing::ForkWithPipe(fd);
    ASSERT_GE(pid, 0);
    if (pid == 0) BuyClaimAndBePaid(engine, path, fd, 1000u + static_cast<unsigned>(trial));
    // Let it get going, then kill it somewhere in the middle of a call or between two.
    Record r{};
    int seen = 0;
    const int killAfter = 20 + static_cast<int>(rng() % 400);
    int64_t delta = 0, quantity = expectedQuantity;
    bool open = false;
    auto take = [&](const Record& rec) {
      open = rec.phase == 0;
      if (open) return;
      delta += rec.delta;
      if (rec.quantityAfter >= 0) quantity = rec.quantityAfter;
      ++calls;
    };
    while (seen < killAfter && ReadRecord(fd, r)) {
      ++seen;
      take(r);
    }
    usleep(static_cast<useconds_t>(rng() % 300));
    kill(pid, SIGKILL);
    while (ReadRecord(fd, r)) take(r);
    close(fd);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended before it was killed";

    mt::Services reader;  // the store as the next run finds it; closed with the context
    ASSERT_TRUE(mt::PlayerPrefs::Open(path));
    const int64_t balance = mt::PlayerPrefs::GetInt("shopcurrency");
    const int64_t storedQuantity = mt::PlayerPrefs::GetInt("shopitem_1_quantity");
    expected += delta;
    if (balance != expected) {
      // Only the call in flight may have landed, and then whole: a purchase with its unit.
      ASSERT_TRUE(open) << "balance " << balance << ", expected " << expected;
      const bool purchaseLanded = storedQuantity == quantity + 1 && balance < expected;
      const bool paymentLanded = storedQuantity == quantity && balance > expected && balance - expected <= 500;
      ASSERT_TRUE(purchaseLanded || paymentLanded) << "balance " << balance << ", expected " << expected;
      ++inFlightLanded;
      expected = balance;
      quantity = storedQuantity;
    }
    ASSERT_EQ(storedQuantity, quantity);
    expectedQuantity = quantity;
  }
  std::filesystem::remove_all(dir);
  RecordProperty("trials", kTrials);
  RecordProperty("returned_calls", calls);
  RecordProperty("in_flight_calls_that_landed", inFlightLanded);
  std::printf("%d trials, %d returned calls, %d in-flight calls landed whole, final balance %lld\n", kTrials, calls,
              inFlightLanded, static_cast<long long>(expected));
}

// Two processes on one store pay into the balance at the same time: each payment is a read and a
// write of the stored balance, and none may be lost between another's read and write.
TEST_F(DurabilityTest, TwoProcessesPayingAtOnceLoseNoCoin) {
  char tmpl[] = "/tmp/musictoy-wallet-XXXXXX";
  const std::filesystem::path dir = mkdtemp(tmpl);
  const std::string path = (dir / "prefs.sqlite").string();
  ASSERT_TRUE(mt::PlayerPrefs::Open(path));
  mt::PlayerPrefs::SetInt(Wallet::kKey, 0);
  mt::PlayerPrefs::Close();
  constexpr int kPayments = 400;
  pid_t children[2];
  for (pid_t& child : children) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      mt::Log::SetConsoleEnabled(false);
      if (!mt::PlayerPrefs::Open(path)) _exit(2);
      for (int i = 0; i < kPayments; ++i) Wallet::Add(1);
      mt::PlayerPrefs::Close();
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_TRUE(mt::PlayerPrefs::Open(path));
  EXPECT_EQ(Wallet::Balance(), 2 * kPayments);
  mt::PlayerPrefs::Close();
  std::filesystem::remove_all(dir);
}

}  // namespace

}  // namespace musictoy
