#include "engine/core/service_context.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/core/class_state.h"
#include "engine/core/engine.h"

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

// The current engine belongs to the run: a new context has none until it makes one, and the
// earlier one is current again when the context ends.
TEST(ServiceContext, ANewContextHasNoCurrentEngineOfTheRunBefore) {
  Engine engine;
  EXPECT_EQ(Engine::Current(), &engine);
  {
    ServiceContext fresh;
    EXPECT_EQ(Engine::Current(), nullptr);
    Engine inner;
    EXPECT_EQ(Engine::Current(), &inner);
  }
  EXPECT_EQ(Engine::Current(), &engine);
}

int g_classWide = 0;
const bool kClassWideRegistered = ClassState::Register([] { g_classWide = 0; });

TEST(ClassState, EveryRegisteredValueGoesBackOnReset) {
  ASSERT_TRUE(kClassWideRegistered);
  g_classWide = 5;
  ClassState::ResetAll();
  EXPECT_EQ(g_classWide, 0);
}

}  // namespace
}  // namespace mt
