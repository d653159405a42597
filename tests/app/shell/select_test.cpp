/*
 * Tests the menu's two carousels and two panels on a hierarchy built by hand. Each test calls Open
 * first; it fills the menu's lists between BeginBuild and EndBuild, so the menu comes up with its
 * items already linked. The tests then call the switching methods and read the outcome from which
 * objects are active. The two carousels keep separate lists and indices.
 */
#include <gtest/gtest.h>

#include "app/shell/select.h"
#include "engine/core/engine.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

namespace {

struct Menu : ::testing::Test {
  mt::Engine engine;
  Select* menu = nullptr;
  std::vector<mt::GameObject*> items, items2;

  void Open(int count, int count2) {
    engine.BeginBuild();
    mt::GameObject* root = mt::GameObject::Create("Menu");
    menu = root->AddComponent<Select>();
    menu->selectContainer = mt::GameObject::Create("Panel1", root);
    menu->selectContainer2 = mt::GameObject::Create("Panel2", root);
    menu->selectContainer->SetActive(false);
    menu->selectContainer2->SetActive(false);
    for (int i = 0; i < count; ++i) {
      items.push_back(mt::GameObject::Create("I" + std::to_string(i), root));
      items.back()->SetActive(false);
      menu->items.push_back(items.back());
    }
    for (int i = 0; i < count2; ++i) {
      items2.push_back(mt::GameObject::Create("J" + std::to_string(i), root));
      // The second list comes with its first item already on, while in the first list the menu
      // itself has to show one.
      items2.back()->SetActive(i == 0);
      menu->items2.push_back(items2.back());
    }
    engine.EndBuild();
  }
  // Gives the indices of the active items in list order, so comparing with a single index also
  // proves that the others are hidden.
  std::vector<int> Shown(const std::vector<mt::GameObject*>& list) const {
    std::vector<int> out;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]->ActiveSelf()) out.push_back(static_cast<int>(i));
    return out;
  }
};

TEST_F(Menu, OpensOnTheFirstItemAndShowsTheFirstPanelOnItsFirstFrame) {
  Open(5, 3);
  EXPECT_EQ(Shown(items), std::vector<int>{0});
  EXPECT_EQ(menu->maxIndex, 4);
  EXPECT_EQ(menu->maxIndex2, 2);
  EXPECT_FALSE(menu->selectContainer->ActiveSelf());
  engine.Step(1.0 / 60);
  EXPECT_TRUE(menu->selectContainer->ActiveSelf());
  EXPECT_EQ(Select::Instance.Get(), menu);
}

TEST_F(Menu, CarouselsWrapAtBothEnds) {
  Open(5, 3);
  // Left from 0 wraps to 4, the highest index of five items, and prevIndex holds the item just
  // left.
  menu->SwitchLeft();
  EXPECT_EQ(Shown(items), std::vector<int>{4});
  EXPECT_EQ(menu->prevIndex, 0);
  menu->SwitchRight();
  EXPECT_EQ(Shown(items), std::vector<int>{0});
  EXPECT_EQ(menu->prevIndex, 4);
  for (int i = 0; i < 3; ++i) menu->SwitchRight();
  EXPECT_EQ(Shown(items), std::vector<int>{3});

  // Left from 0 wraps to 2; the two steps right then go to 0 and on to 1.
  menu->SwitchLeft2();
  EXPECT_EQ(Shown(items2), std::vector<int>{2});
  menu->SwitchRight2();
  menu->SwitchRight2();
  EXPECT_EQ(Shown(items2), std::vector<int>{1});
}

TEST_F(Menu, OneItemCarouselKeepsItsItemShown) {
  Open(1, 1);
  // With one item the old and the new one are the same object, so hiding the old one last would
  // leave the carousel empty.
  menu->SwitchLeft();
  menu->SwitchRight();
  menu->SwitchRight2();
  EXPECT_EQ(Shown(items), std::vector<int>{0});
  EXPECT_EQ(Shown(items2), std::vector<int>{0});
}

TEST_F(Menu, PanelsSwitchAndTheSetIsStored) {
  Open(2, 3);
  menu->OpenSelect2();
  EXPECT_FALSE(menu->selectContainer->ActiveSelf());
  EXPECT_TRUE(menu->selectContainer2->ActiveSelf());
  menu->CloseSelect2();
  EXPECT_TRUE(menu->selectContainer->ActiveSelf());
  EXPECT_FALSE(menu->selectContainer2->ActiveSelf());
  // A fresh store and a default of -1 mean that the 1 can only come from the call.
  mt::PlayerPrefs::OpenInMemory();
  menu->LoadGameDubstep1();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("GameDubstepIndex", -1), 1);
  menu->LoadGameDubstep2();
  EXPECT_EQ(mt::PlayerPrefs::GetInt("GameDubstepIndex", -1), 2);
}

}  // namespace

}  // namespace musictoy
