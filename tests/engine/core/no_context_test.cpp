// A facade used with no service context current, in a program whose tests make none.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/core/time.h"

namespace mt {
namespace {

TEST(NoServiceContext, AFacadeCallIsACheckedErrorThatNoLaterRunSees) {
  ASSERT_EQ(ServiceContext::Current(), nullptr);
  LogCapture log;
  // Debug builds stop at the call; the others log it and go on with a detached state.
  EXPECT_DEBUG_DEATH(Time::SetTimeScale(0.5f), "no service context current");
#ifdef NDEBUG
  EXPECT_THAT(log.Texts(LogLevel::Error),
              ::testing::ElementsAre(::testing::HasSubstr(
                  "check failed: false: a class-wide facade was used with no service context current; make an "
                  "mt::Services (or an mt::Engine) first")));
#endif
  ServiceContext run;
  EXPECT_EQ(Time::TimeScale(), 1.0f);
}

TEST(NoServiceContext, AnEngineMadeWithNoneCurrentOwnsOneForItsLife) {
  {
    Engine engine;
    ASSERT_NE(ServiceContext::Current(), nullptr);
    engine.Step(0.1);
    EXPECT_EQ(Time::FrameCount(), 1);
  }
  EXPECT_EQ(ServiceContext::Current(), nullptr);
}

}  // namespace
}  // namespace mt
