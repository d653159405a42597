// Lives bought in the shop, offered at the start of a game of the rhythm game.
#include "app/rewards/shop.h"
#include "app/scenes/rhythm_behaviours.h"
#include "rhythm_fixture.h"

namespace musictoy {

namespace apptest {
namespace {

class ExtraLife : public RhythmFixture {
 protected:
  ExtraLifeOffer* offer = nullptr;
  mt::GameObject *button = nullptr, *inUse = nullptr;

  void BuildWithStock(int stock) {
    mt::PlayerPrefs::SetInt(ShopItem::QuantityKey(ExtraLives::kShopEntry), stock);
    Build(1, true);
    engine.BeginBuild();
    mt::GameObject* o = Obj("Offer", nullptr);
    offer = o->AddComponent<ExtraLifeOffer>();
    button = Obj("Button", o);
    offer->button = button;
    offer->caption = Obj("Caption", button)->AddComponent<mt::Label>();
    inUse = Obj("InUse", o);
    offer->inUse = inUse;
    engine.EndBuild();
  }
};

TEST_F(ExtraLife, TakenAtTheStartItGivesOneMoreLifeAndLeavesTheStockOneLess) {
  BuildWithStock(2);
  Frames(2);  // the carousel opens the game on the first frame
  EXPECT_TRUE(button->ActiveSelf());
  EXPECT_EQ(offer->caption->text, "Use an extra life (2 left)");
  offer->Take();
  EXPECT_EQ(hero->curHP, 4);
  EXPECT_EQ(ExtraLives::Count(), 1);
  EXPECT_FALSE(button->ActiveSelf());
  EXPECT_TRUE(inUse->ActiveSelf());
  offer->Take();  // once a game
  EXPECT_EQ(ExtraLives::Count(), 1);
  hero->Mistake();
  EXPECT_EQ(hero->HPBar->fillAmount, 1.0f);  // the extra life went first
  Frames(1);
  EXPECT_FALSE(inUse->ActiveSelf());
  for (int i = 0; i < 2; ++i) hero->Mistake();
  EXPECT_TRUE(hero->gameStarted);
  hero->Mistake();
  EXPECT_FALSE(hero->gameStarted);
  Frames(1);  // the end screen
  // The next game offers again, with what is left.
  select->SetMode4();
  Frames(1);
  EXPECT_TRUE(button->ActiveSelf());
  EXPECT_EQ(offer->caption->text, "Use an extra life (1 left)");
}

TEST_F(ExtraLife, NoStockNoOfferAndTheOfferEnds) {
  BuildWithStock(0);
  Frames(2);
  EXPECT_FALSE(button->ActiveSelf());
  offer->Take();
  EXPECT_EQ(hero->curHP, 3);
  mt::PlayerPrefs::SetInt(ShopItem::QuantityKey(ExtraLives::kShopEntry), 1);
  for (int i = 0; i < 3; ++i) hero->Mistake();
  Frames(1);
  select->SetMode4();
  NoSpawning();
  Frames(1);
  EXPECT_TRUE(button->ActiveSelf());
  Frames(static_cast<int>(offer->offerSeconds * 60) + 1);
  EXPECT_FALSE(button->ActiveSelf());
  const int lives = hero->curHP;
  offer->Take();
  EXPECT_EQ(hero->curHP, lives);
  EXPECT_EQ(ExtraLives::Count(), 1);
}

}  // namespace
}  // namespace apptest

}  // namespace musictoy
