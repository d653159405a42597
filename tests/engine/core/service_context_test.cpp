#include "engine/core/service_context.h"

#include <gtest/gtest.h>

#include <utility>

namespace mt {
namespace {

template <int N>
struct Filler : ServiceContext::State {};

template <int... N>
void UseStates(ServiceContext& context, std::integer_sequence<int, N...>) {
  (context.Own<Filler<N>>(), ...);
}

// Two state types in one slot would read each other's state: running out of slots is fatal in
// every build, not only in those that stop at checks.
TEST(ServiceContextDeathTest, AContextPastItsSlotsAborts) {
  EXPECT_DEATH(
      {
        ServiceContext context;
        UseStates(context, std::make_integer_sequence<int, ServiceContext::kSlots + 1>{});
      },
      "more facade states than a context has slots for");
}

}  // namespace
}  // namespace mt
