#include "engine/ui/back_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

namespace mt::testing {
namespace {

// Windows that are open or not, each with its back-key target; Escape presses are fed as keys.
class BackKeyTest : public UiTest {
 protected:
  struct Window {
    std::string name;
    int depth;
    bool open;
  };
  GameObject* Add(Window& w) {
    GameObject* o = GameObject::Create(w.name);
    // False from a closed window passes the key on. The handler keeps a reference to w, so the
    // vector must not reallocate afterwards.
    AddBackKeyTarget(o, w.depth, [this, &w] {
      if (!w.open) return false;
      w.open = false;
      closed.push_back(w.name);
      return true;
    });
    return o;
  }
  void Escape() {
    Input::FeedKey("escape", true);
    Step();
    Input::FeedKey("escape", false);
    Step();
  }
  std::vector<std::string> closed;
};

TEST_F(BackKeyTest, EachPressClosesTheTopmostOpenThingOnly) {
  std::vector<Window> w = {{"screen", 0, true}, {"advert", 300, true}, {"panel", 20, false}, {"dialog", 100, true}};
  for (Window& x : w) Add(x);
  Escape();
  EXPECT_EQ(closed, (Entries{"advert"}));
  Escape();
  Escape();
  EXPECT_EQ(closed, (Entries{"advert", "dialog", "screen"}));
  Escape();  // nothing open: nothing happens
  EXPECT_EQ(closed.size(), 3u);
}

TEST_F(BackKeyTest, AtEqualDepthsTheLaterTakesTheKeyAndInactiveTargetsAreSkipped) {
  std::vector<Window> w = {{"first", 10, true}, {"second", 10, true}, {"hidden", 50, true}};
  Add(w[0]);
  Add(w[1]);
  // Open and at depth 50, the highest: being inactive is what keeps it from the key.
  Add(w[2])->SetActive(false);
  Escape();
  EXPECT_EQ(closed, (Entries{"second"}));
  EXPECT_TRUE(w[2].open);
}

// The targets belong to the run: a new service context (a fresh run) has none of the earlier
// one's, and those come back with it.
TEST_F(BackKeyTest, ANewContextHasNoTargetsOfTheRunBefore) {
  Window screen{"screen", 0, true};
  Add(screen);
  Step();
  {
    ServiceContext fresh;
    EXPECT_FALSE(BackKeyTarget::Press());
  }
  EXPECT_TRUE(BackKeyTarget::Press());
  EXPECT_EQ(closed, (Entries{"screen"}));
}

}  // namespace
}  // namespace mt::testing
