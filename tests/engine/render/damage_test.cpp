/*
 * Checks that repainting just the rects returned by Damage turns the old picture into the new one.
 * Each comparison captures the scene as a draw list with item bounds, changes something, captures
 * again and hands both frames to Damage. The main test then repaints those rects over the old
 * picture and compares it with a full render; the others cover equal lists, a new clear colour and
 * the limit on the number of rects.
 */
#include "engine/render/damage.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/software_rasterizer.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace mt {
namespace {

// Text as a white block ten pixels wide a character: enough for layout and bounds.
class BlockText : public TextRasterizer {
 public:
  // The width is half of px for each character, so 13 characters at px 20 measure 130 by 20.
  bool Measure(const std::string& text, int px, bool, int& width, int& height) override {
    width = static_cast<int>(text.size()) * px / 2;
    height = px;
    return true;
  }
  ImagePtr Render(const std::string& text, int px, bool bold, TextAlignment) override {
    int w = 0, h = 0;
    Measure(text, px, bold, w, h);
    return std::make_shared<Image>(w, h, Color::White());
  }
};

// Each test here makes its Engine before the first call, as the object is created without being
// given one.
Sprite* AddSprite(const std::string& name, Vec2 at, int w, int h, Color c, const std::string& picture = "") {
  GameObject* o = GameObject::Create(name);
  o->transform.localPosition = {at.x, at.y, 0};
  auto* s = o->AddComponent<Sprite>();
  s->SetDimensions(w, h);
  s->color = c;
  s->spriteName = picture;
  return s;
}

struct Frame {
  DrawList list;
  std::vector<PixelRect> bounds;
};

// A snapshot of the scene as it stands: later edits to sprites need another Capture. Nothing here
// reads laid afterwards.
Frame Capture(const Letterbox& box, TextRasterizer& text) {
  Frame f{BuildDrawList(), {}};
  std::vector<DrawItem> laid;
  f.bounds = ItemBounds(f.list, box, &text, laid);
  return f;
}

// A frame drawn over the previous one only where Damage says is the frame drawn whole, while the
// rest of the picture (an item nothing touched) is not redrawn.
TEST(Damage, RedrawingTheDamagedRectsGivesTheWholeNewFrame) {
  struct Change {
    const char* what;
    // A plain function pointer, so the lambdas can't capture and get the objects they change as
    // arguments.
    void (*apply)(Sprite* moving, Sprite* fading, Label* label);
  };
  const Change changes[] = {
      {"a sprite moves",
       [](Sprite* m, Sprite*, Label*) {
         // The 100 by 80 sprite now spans x 370.5 to 470.5 and y 293.25 to 373.25, off whole
         // canvas units.
         m->GetTransform().localPosition = {420.5f, 333.25f, 0};
       }},
      {"a glow fades", [](Sprite*, Sprite* f, Label*) { f->alpha = 0.37f; }},
      {"a sprite goes", [](Sprite* m, Sprite*, Label*) { m->GetGameObject()->SetActive(false); }},
      {"a sprite comes",
       [](Sprite*, Sprite*, Label*) {
         AddSprite("new", {900, 500}, 60, 40, {0, 1, 0, 0.5f});
       }},
      {"a text changes", [](Sprite*, Sprite*, Label* l) { l->text = "Bar 2, beat 1"; }},
      {"a sprite turns", [](Sprite* m, Sprite*, Label*) { m->GetTransform().localRotation = Quat::Euler(0, 0, 33); }},
  };
  // The canvas at scale 1, then letterboxed: 800x600 scales by 0.625 to 450 rows, leaving bars of
  // 75 above and below. The odd last size gives a fractional scale.
  const std::pair<int, int> sizes[] = {{1280, 720}, {800, 600}, {1001, 777}};
  for (const Change& change : changes)
    for (auto [w, h] : sizes) {
      SCOPED_TRACE(std::string(change.what) + " at " + std::to_string(w) + "x" + std::to_string(h));
      // Built anew for each change and size, so no change carries over into the next round.
      Engine engine;
      BlockText text;
      AddSprite("bg", {640, 360}, 1280, 720, {0.2f, 0.1f, 0.3f, 1}, "panel");
      AddSprite("still", {1100, 150}, 120, 120, {0.9f, 0.8f, 0.1f, 1}, "ring");
      Sprite* moving = AddSprite("moving", {300, 300}, 100, 80, {1, 0, 0, 0.8f}, "panel");
      Sprite* fading = AddSprite("fading", {640, 500}, 150, 150, {1, 0.8f, 0.3f, 1}, "glow");
      GameObject* lo = GameObject::Create("label");
      lo->transform.localPosition = {640, 100, 0};
      auto* label = lo->AddComponent<Label>();
      // As long as the text that replaces it, so BlockText measures both alike and the size
      // doesn't give the change away.
      label->text = "Bar 1, beat 4";
      label->fontSize = 20;

      const Letterbox box = Letterbox::Fit(w, h);
      SoftwareRasterizer raster(&text);
      const Frame before = Capture(box, text);
      // Has to be painted before the change, as this is the old picture the rects are drawn over.
      Image picture = raster.Render(before.list, w, h);
      change.apply(moving, fading, label);
      const Frame after = Capture(box, text);

      const std::vector<PixelRect> rects = Damage(before.list, before.bounds, after.list, after.bounds, {0, 0, w, h});
      ASSERT_FALSE(rects.empty());
      for (const PixelRect& r : rects) raster.Redraw(after.list, picture, r);
      // Exact equality, so a changed pixel left outside the rects fails the test.
      EXPECT_TRUE(picture.Pixels() == raster.Render(after.list, w, h).Pixels());

      // The still ring's centre lies outside every damaged rect.
      const Vec2 still = box.CanvasToWindow({1100, 150});
      // The changes stay left of the ring: the added sprite ends at canvas x 930, and the ring
      // starts at 1040.
      for (const PixelRect& r : rects)
        EXPECT_FALSE(r.Intersects({static_cast<int>(still.x), static_cast<int>(still.y), static_cast<int>(still.x) + 1,
                                   static_cast<int>(still.y) + 1}));
    }
}

TEST(Damage, EqualListsNeedNothingAndANewClearColourNeedsAll) {
  Engine engine;
  AddSprite("a", {100, 100}, 50, 50, Color::White());
  const Letterbox box = Letterbox::Fit(1280, 720);
  BlockText text;
  Frame f = Capture(box, text);
  const PixelRect whole{0, 0, 1280, 720};
  EXPECT_TRUE(Damage(f.list, f.bounds, f.list, f.bounds, whole).empty());
  Frame g = f;
  g.list.clearColor = Color{0.5f, 0, 0, 1};
  // The items are equal, but the clear colour can show wherever they leave the background bare, so
  // one rect covers the whole window.
  EXPECT_EQ(Damage(f.list, f.bounds, g.list, g.bounds, whole), std::vector<PixelRect>{whole});
}

TEST(Damage, ManySmallChangesAreJoinedIntoAtMostTheAskedNumberOfRects) {
  Engine engine;
  std::vector<Sprite*> dots;
  for (int i = 0; i < 30; ++i)
    dots.push_back(AddSprite("dot", {40.0f + 40 * i, 360.0f + (i % 3) * 100}, 10, 10, Color::White()));
  const Letterbox box = Letterbox::Fit(1280, 720);
  BlockText text;
  const Frame before = Capture(box, text);
  // Alters all 30 items without moving them, far more changes than the four rects allowed below.
  for (Sprite* d : dots) d->alpha = 0.5f;
  const Frame after = Capture(box, text);
  const auto rects = Damage(before.list, before.bounds, after.list, after.bounds, {0, 0, 1280, 720}, 4);
  ASSERT_LE(rects.size(), 4u);
  for (const Frame* f : {&before, &after})
    for (const PixelRect& b : f->bounds) {
      bool covered = false;
      // True when b lies wholly inside this one rect; being covered by two rects together doesn't
      // count.
      for (const PixelRect& r : rects) covered = covered || r.Intersection(b) == b;
      EXPECT_TRUE(covered);
    }
}

}  // namespace
}  // namespace mt
