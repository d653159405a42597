// The main of every test program: each test runs inside a service context of its own, so every
// facade (Time, Input, PlayerPrefs, AudioEngine, ...) starts from a fresh run's state without
// resets. A test that needs a run's services makes an mt::Services (or AppServices) on top.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/service_context.h"

namespace {

class FreshContextPerTest : public ::testing::EmptyTestEventListener {
 public:
  // Before the fixture is made, after it is gone.
  void OnTestStart(const ::testing::TestInfo&) override { context_ = std::make_unique<mt::ServiceContext>(); }
  void OnTestEnd(const ::testing::TestInfo&) override { context_.reset(); }

 private:
  std::unique_ptr<mt::ServiceContext> context_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshContextPerTest);
  return RUN_ALL_TESTS();
}
