// The shared modal window on its own: which open window Return and Escape reach, once a press,
// and when the screen behind may have its keys back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenes/scene_kit.h"
#include "tests/engine/ui/ui_fixture.h"

namespace musictoy {

namespace {

class ModalTest : public mt::testing::UiTest {
 protected:
  // A window at `depth` that notes its default action (when it has one) and its closing.
  kit::Modal* Window(const std::string& name, int depth, bool withDefault) {
    kit::Modal* m = kit::MakeModal(nullptr, name, name, 400, 300, depth, {});
    m->close = [this, name, m] {
      seen.push_back(name + " closed");
      m->GetGameObject()->SetActive(false);
    };
    if (withDefault)
      kit::AddModalButton(
          m, "Yes", {0, -80}, 200, 64, "Yes", {}, [this, name] { seen.push_back(name + " yes"); }, true);
    return m;
  }
  void Key(const char* name) {
    mt::Input::FeedKey(name, true);
    Step();
    mt::Input::FeedKey(name, false);
    Step();
  }
  std::vector<std::string> seen;
};

TEST_F(ModalTest, ReturnAndEscapeReachTheTopmostOpenWindowOnceAPress) {
  kit::Modal* shop = Window("Shop", layers::kModal, false);
  kit::Modal* first = Window("First", layers::kDialog, true);
  kit::Modal* later = Window("Later", layers::kDialog, true);
  Window("Hidden", layers::kDialog + 100, true);  // never opened
  EXPECT_FALSE(kit::Modal::HoldsKeys());
  for (kit::Modal* m : {shop, first, later}) m->GetGameObject()->SetActive(true);
  EXPECT_TRUE(kit::Modal::HoldsKeys());
  EXPECT_EQ(kit::Modal::Topmost(), later);  // equal depths: the one opened last

  Key("return");
  EXPECT_EQ(seen, (std::vector<std::string>{"Later yes"}));
  Key("escape");
  Key("return");
  Key("escape");
  Key("return");  // the shop has no default: nothing
  Key("escape");
  EXPECT_EQ(seen, (std::vector<std::string>{"Later yes", "Later closed", "First yes", "First closed", "Shop closed"}));
  EXPECT_FALSE(kit::Modal::HoldsKeys());
  EXPECT_EQ(kit::Modal::Topmost(), nullptr);
}

}  // namespace

}  // namespace musictoy
