/*
 * Tests the numbers behind layout and drawing: where a grid puts its children, what rectangle a
 * widget covers, how alpha and fill combine, and what the dumps print. Grid tests either call
 * Reposition for an immediate result or step frames to see when the grid lays out by itself.
 * Positions are compared in the grid's local space unless a world position is asked for.
 */
#include "engine/ui/grid.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"
#include "ui_fixture.h"

namespace mt::testing {
namespace {

class GridTest : public UiTest {
 protected:
  Grid* MakeGrid(int children) {
    GameObject* g = GameObject::Create("grid");
    g->transform.localPosition = {100, 600, 0};
    for (int i = 0; i < children; ++i) GameObject::Create("cell" + std::to_string(i), g);
    return g->AddComponent<Grid>();
  }
  Vec3 Pos(Grid* g, int i) { return g->GetGameObject()->Child(i)->transform.localPosition; }
};

TEST_F(GridTest, RepositionLaysActiveChildrenOutByCellSizeInRows) {
  Grid* g = MakeGrid(5);
  g->cellWidth = 150.5f;
  g->cellHeight = 90;
  g->maxPerLine = 2;
  // The later children move up: child 2 takes the second cell, child 3 starts row two and child 4
  // is at column 1, row 1, so (150.5, −90). Rows go down, towards negative y.
  g->GetGameObject()->Child(1)->SetActive(false);  // takes no cell
  g->Reposition();
  EXPECT_EQ(Pos(g, 0), (Vec3{0, 0, 0}));
  EXPECT_EQ(Pos(g, 2), (Vec3{150.5f, 0, 0}));
  EXPECT_EQ(Pos(g, 3), (Vec3{0, -90, 0}));
  EXPECT_EQ(Pos(g, 4), (Vec3{150.5f, -90, 0}));
  // The children's world positions follow the grid's own.
  EXPECT_EQ(g->GetGameObject()->Child(4)->transform.Position(), (Vec3{250.5f, 510, 0}));
}

TEST_F(GridTest, WithoutALineLimitEverythingIsOneRow) {
  Grid* g = MakeGrid(3);
  g->cellWidth = 10;
  g->Reposition();
  // Column 2 × width 10 = 20, still in the first row.
  EXPECT_EQ(Pos(g, 2), (Vec3{20, 0, 0}));
}

TEST_F(GridTest, CenteredPutsTheBlockCentreAtTheOrigin) {
  Grid* g = MakeGrid(4);
  g->cellWidth = 100;
  g->cellHeight = 50;
  g->maxPerLine = 2;
  g->centered = true;
  g->Reposition();
  // Two columns 100 apart and two rows 50 apart: the cell centres reach half of that, 50 and 25,
  // to either side of the origin.
  EXPECT_EQ(Pos(g, 0), (Vec3{-50, 25, 0}));
  EXPECT_EQ(Pos(g, 3), (Vec3{50, -25, 0}));
}

TEST_F(GridTest, RepositionNowTakesEffectOnTheNextLateUpdateOnly) {
  Grid* g = MakeGrid(2);
  Step();  // its first frame lays out with the initial cell size
  g->cellWidth = 300;
  g->repositionNow = true;
  // Still the initial width of 200: setting the width and the flag moves nothing until a frame
  // runs.
  EXPECT_EQ(Pos(g, 1).x, 200);
  Step();
  EXPECT_EQ(Pos(g, 1).x, 300);
  // The request is cleared once served, so a later change of cell size needs a new one.
  EXPECT_FALSE(g->repositionNow);
  g->cellWidth = 400;  // no request: nothing moves
  Step();
  EXPECT_EQ(Pos(g, 1).x, 300);
}

TEST_F(GridTest, TheFirstFrameLayoutCanBeTurnedOff) {
  Grid* g = MakeGrid(2);
  g->repositionOnStart = false;
  Step();
  EXPECT_EQ(Pos(g, 1).x, 0);
  // Turning off the first layout does not turn off explicit requests.
  g->repositionNow = true;
  Step();
  EXPECT_EQ(Pos(g, 1).x, 200);
}

TEST_F(UiTest, FillAmountIsClampedToZeroOne) {
  auto* s = GameObject::Create("bar")->AddComponent<Sprite>();
  for (auto [in, out] : {std::pair{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}}) {
    s->fillAmount = in;
    EXPECT_EQ(static_cast<float>(s->fillAmount), out) << in;
  }
}

TEST_F(UiTest, WidgetRectangleComesFromTheTransform) {
  GameObject* parent = GameObject::Create("p");
  parent->transform.localPosition = {400, 300, 0};
  GameObject* o = GameObject::Create("w", parent);
  o->transform.localPosition = {100, 50, 0};
  o->transform.localScale = {0.5f, 2, 1};
  auto* w = o->AddComponent<Widget>();
  w->SetDimensions(200, 40);
  // The centre is (400 + 100, 300 + 50) = (500, 350) and the scaled size 200 × 0.5 by 40 × 2. The
  // rectangle starts half a size below that: 500 − 50 = 450 and 350 − 40 = 310.
  Rect r = w->ScreenRect();
  EXPECT_NEAR(r.x, 450, 1e-2);
  EXPECT_NEAR(r.y, 310, 1e-2);
  EXPECT_NEAR(r.width, 100, 1e-2);
  EXPECT_NEAR(r.height, 80, 1e-2);
}

TEST_F(UiTest, AlphaMultipliesDownTheHierarchy) {
  GameObject* group = GameObject::Create("group");
  group->AddComponent<Widget>()->alpha = 0.5f;
  auto* s = GameObject::Create("s", group)->AddComponent<Sprite>();
  s->alpha = 0.5f;
  s->color = {1, 0, 0, 0.8f};
  EXPECT_FLOAT_EQ(s->FinalAlpha(), 0.25f);
  // The colour's own alpha comes on top: 0.8 × 0.5 × 0.5 = 0.2.
  EXPECT_FLOAT_EQ(s->DrawColor().a, 0.2f);
}

TEST_F(UiTest, LabelAndUiTextAreDistinctKinds) {
  GameObject* o = GameObject::Create("texts");
  o->AddComponent<UiText>()->text = "engine";
  // Asked before a Label is added, so a UiText found here would mean that the lookup mixes the two
  // kinds.
  EXPECT_EQ(o->GetComponent<Label>(), nullptr);
  auto* l = o->AddComponent<Label>();
  l->text = "Привет \"мир\"";
  EXPECT_EQ(o->GetComponent<Label>(), l);
  EXPECT_EQ(o->GetComponent<UiText>()->text, "engine");
  // Quotes inside the text are escaped; the Cyrillic letters are kept as they are.
  EXPECT_EQ(l->DumpInfo(), "text=\"Привет \\\"мир\\\"\"");
  EXPECT_STREQ(o->GetComponent<UiText>()->ClassName(), "UiText");
}

TEST_F(UiTest, SpriteDumpShowsPictureAndFill) {
  auto* s = GameObject::Create("bar")->AddComponent<Sprite>();
  s->SetSprite("icon_coin");
  s->fillAmount = 0.5f;
  EXPECT_EQ(s->DumpInfo(), "sprite=\"icon_coin\" fill=0.50");
}

}  // namespace
}  // namespace mt::testing
