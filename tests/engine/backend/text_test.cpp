/*
 * Measures and rasterises text with TtfText alone, then draws a Label through RenderScene. The
 * checks compare sizes and count pixels and don't match pictures, so they don't depend on the
 * exact shapes of the font that FontPath finds.
 */
#include <gtest/gtest.h>

#include "engine/backend/screenshot.h"
#include "engine/backend/ttf_text.h"
#include "engine/core/engine.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace mt {
namespace {

TEST(TtfText, MeasuresAndRendersLatinAndCyrillic) {
  TtfText text;
  // Without a font file nothing below can be measured, so the test ends here.
  ASSERT_FALSE(TtfText::FontPath(false).empty());
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  ASSERT_TRUE(text.Measure("Loading", 32, false, w1, h1));
  ASSERT_TRUE(text.Measure("Loading...", 32, false, w2, h2));
  EXPECT_GT(w2, w1);
  EXPECT_EQ(h1, h2);
  int wb = 0, hb = 0;
  ASSERT_TRUE(text.Measure("Loading", 32, true, wb, hb));
  EXPECT_GT(wb, w1);  // bold is wider

  ImagePtr ru = text.Render("Награда получена!", 32, false, TextAlignment::Center);
  ASSERT_TRUE(ru);
  int inked = 0;
  // A pixel counts as ink once its alpha passes half.
  for (int y = 0; y < ru->Height(); ++y)
    for (int x = 0; x < ru->Width(); ++x) inked += ru->Pixel(x, y)[3] > 128;
  EXPECT_GT(inked, 200);
  EXPECT_EQ(text.Render("Награда получена!", 32, false, TextAlignment::Center).get(), ru.get());  // cached
}

TEST(TtfText, LinesStackUp) {
  TtfText text;
  int w1, h1, w2, h2;
  ASSERT_TRUE(text.Measure("one", 20, false, w1, h1));
  ASSERT_TRUE(text.Measure("one\ntwo", 20, false, w2, h2));
  EXPECT_EQ(h2, 2 * h1);
  ImagePtr img = text.Render("one\ntwo", 20, false, TextAlignment::Left);
  ASSERT_TRUE(img);
  // The picture may be up to 2 pixels shorter than the measured height.
  EXPECT_GE(img->Height(), h1 * 2 - 2);
}

TEST(TextDrawing, ALabelIsDrawnInItsColourInsideItsBoxAndShrinksToFit) {
  Engine engine;
  GameObject* o = GameObject::Create("title");
  o->transform.localPosition = {640, 360, 0};
  auto* l = o->AddComponent<Label>();
  l->text = "Go to channel — Перейти на канал";
  l->fontSize = 64;
  l->SetDimensions(400, 80);  // far too narrow for the text at 64 px
  l->color = {0, 1, 0, 1};
  TtfText text;
  Image img = RenderScene(1280, 720, &text);
  int inside = 0, outside = 0;
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 1280; ++x) {
      const uint8_t* p = img.Pixel(x, y);
      // Faint edge pixels and anything with much red in it are passed over.
      if (p[1] < 128 || p[0] > 60) continue;  // green ink only
      // The box is 400 by 80 around (640, 360), so it spans 440 to 839 across and 320 to 399 down.
      const bool in = x >= 440 && x < 840 && y >= 320 && y < 400;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 300);
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace mt
