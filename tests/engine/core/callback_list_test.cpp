/*
 * Pins down how callback lists compare, copy and run their entries, first for plain callbacks and
 * then for ones that take values. An entry is known by its target and operation, so a freshly made
 * equal callback is enough to remove it. Run works on the list as it stood when the run began,
 * which lets a callback change the list it is called from. The targets write to a shared vector of
 * strings, and its order is what the tests compare.
 */
#include <gtest/gtest.h>

#include "engine/core/callback_list.h"

#include <memory>
#include <string>
#include <vector>

namespace mt {
namespace {

struct Target {
  std::vector<std::string>* calls;
  std::string id;
  void A() { calls->push_back(id + ".A"); }
  void B() { calls->push_back(id + ".B"); }
};

// The callbacks point at x and y inside the fixture, and those write to its calls, so entries are
// good for one test only.
struct Lists : ::testing::Test {
  std::vector<std::string> calls;
  Target x{&calls, "x"}, y{&calls, "y"};
  Callback xa = Callback::Bind(&x, &Target::A);
  Callback xb = Callback::Bind(&x, &Target::B);
  Callback ya = Callback::Bind(&y, &Target::A);
};

TEST_F(Lists, RunCallsEveryEntryInOrderDuplicatesIncluded) {
  CallbackList list;
  list += xa;
  list += ya;
  list += xa;
  list.Run();
  EXPECT_EQ(calls, (std::vector<std::string>{"x.A", "y.A", "x.A"}));
}

TEST_F(Lists, UnsubscribeRemovesTheMostRecentEqualEntryOnly) {
  // x.A, y.A, x.A, x.B: removing x.A must take the third entry, not the first.
  CallbackList list{xa, ya, xa, xb};
  // Had the first match gone, the calls would read y.A, x.A, x.B.
  list -= xa;
  list.Run();
  EXPECT_EQ(calls, (std::vector<std::string>{"x.A", "y.A", "x.B"}));
}

TEST_F(Lists, EqualityIsTheSameOperationOnTheSameObject) {
  CallbackList list{xa, xb, ya};
  list -= Callback::Bind(&y, &Target::B);  // no such entry: nothing happens
  EXPECT_EQ(list.Count(), 3u);
  list -= Callback::Bind(&x, &Target::B);  // a fresh but equal callback
  list.Run();
  EXPECT_EQ(calls, (std::vector<std::string>{"x.A", "y.A"}));
  list -= Callback::Named(&x, "A", [] {});  // a different kind of identity is not equal
  EXPECT_EQ(list.Count(), 2u);
}

TEST_F(Lists, EmptyCountsAsAbsent) {
  CallbackList list;
  EXPECT_FALSE(list);
  list += xa;
  EXPECT_TRUE(list);
  list -= xa;
  EXPECT_FALSE(list);
  EXPECT_TRUE(list.Empty());
}

TEST_F(Lists, ACopyIsAnIndependentSnapshot) {
  CallbackList list{xa};
  CallbackList copy = list;
  list += ya;
  // The two lists are now changed in opposite ways; shared storage would let either change show up
  // in the other.
  copy -= xa;
  list.Run();
  EXPECT_EQ(calls, (std::vector<std::string>{"x.A", "y.A"}));
  EXPECT_TRUE(copy.Empty());
}

TEST_F(Lists, ChangesDuringARunTakeEffectFromTheNextRun) {
  CallbackList list;
  int selfRemovals = 0;
  Callback remover = Callback::Named(&list, "remover", [&] {
    ++selfRemovals;
    // Owner and name make the identity, so an empty function is enough to find the entry. This
    // takes out the callback that is running, and the lines after it still use its captures, so
    // the run has to keep it alive until it returns.
    list -= Callback::Named(&list, "remover", {});
    list += ya;  // joins, but not this run
    list -= xa;  // leaves, but this run still calls it
  });
  list += remover;
  list += xa;
  list.Run();
  EXPECT_EQ(calls, std::vector<std::string>{"x.A"});
  calls.clear();
  // The list now holds y.A alone, since the first run dropped both of its entries and added this
  // one.
  list.Run();
  EXPECT_EQ(calls, std::vector<std::string>{"y.A"});
  EXPECT_EQ(selfRemovals, 1);
}

// A notification with values: the same identities and snapshot rules, the values passed to each.
struct Listener : Object {
  std::vector<std::string>* calls = nullptr;
  void Heard(const std::string& what, int n) { calls->push_back(what + std::to_string(n)); }
  void Other(const std::string& what, int n) { calls->push_back("other " + what + std::to_string(n)); }
};

TEST(TypedLists, PassValuesAndUnsubscribeByIdentity) {
  using Notice = CallbackListOf<const std::string&, int>;
  std::vector<std::string> calls;
  Listener a, b;
  a.calls = b.calls = &calls;
  Notice notice{Notice::Entry::Bind(&a, &Listener::Heard), Notice::Entry::Bind(&b, &Listener::Heard),
                Notice::Entry::Bind(&a, &Listener::Other)};
  Notice copy = notice;
  // Heard is bound to both listeners, and the target decides which entry goes: the x1 that remains
  // comes from b.
  notice -= Notice::Entry::Bind(&a, &Listener::Heard);
  notice.Run("x", 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"x1", "other x1"}));
  calls.clear();
  copy("y", 2);  // the copy kept every entry
  EXPECT_EQ(calls, (std::vector<std::string>{"y2", "y2", "other y2"}));
}

TEST(TypedLists, ACallbackToADeletedObjectDoesNothing) {
  std::vector<std::string> calls;
  auto gone = std::make_unique<Listener>();
  Listener kept;
  gone->calls = kept.calls = &calls;
  CallbackListOf<const std::string&, int> notice{
      CallbackOf<const std::string&, int>::Bind(gone.get(), &Listener::Heard),
      CallbackOf<const std::string&, int>::Bind(&kept, &Listener::Heard)};
  // The first entry now outlives its target. Run has to notice that and still reach the second
  // one, or it would call into freed memory.
  gone.reset();
  notice.Run("z", 3);
  EXPECT_EQ(calls, std::vector<std::string>{"z3"});
}

}  // namespace
}  // namespace mt
