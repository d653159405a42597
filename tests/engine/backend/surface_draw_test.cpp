// A window drawn in memory (SurfaceDraw, on SDL's dummy video driver, whose window surface is an
// ordinary one) shows the software rasteriser's frame (vertices snapped) pixel for pixel: drawn whole, drawn only where
// it changed, and after a resize; pictures are filtered however they are scaled or turned. Which
// GLs make a window draw this way.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/backend/sdl/gl_probe.h"
#include "engine/backend/sdl/surface_draw.h"
#include "engine/backend/ttf_text.h"
#include "engine/render/software_rasterizer.h"

namespace mt {
namespace {

// A quad of `image` centred at `c` in canvas pixels, `w`×`h`, turned by `degrees`.
DrawItem Quad(Vec2 c, float w, float h, float degrees, Color color, ImagePtr image = nullptr) {
  const float a = degrees * 3.14159265f / 180, ca = std::cos(a), sa = std::sin(a);
  auto at = [&](float x, float y, float u, float v) {
    return Vertex{{c.x + x * ca - y * sa, c.y + x * sa + y * ca}, {u, v}, color};
  };
  const Vertex bl = at(-w / 2, -h / 2, 0, 1), br = at(w / 2, -h / 2, 1, 1), tr = at(w / 2, h / 2, 1, 0),
               tl = at(-w / 2, h / 2, 0, 0);
  DrawItem item;
  item.image = std::move(image);
  item.vertices = {bl, br, tr, bl, tr, tl};
  return item;
}

// Black on the left half, white on the right.
ImagePtr TwoPixels() {
  auto img = std::make_shared<Image>(2, 1, Color::Black());
  img->SetColor(1, 0, Color::White());
  return img;
}

TextRun Run(const std::string& s, Vec2 c) {
  TextRun run;
  run.text = s;
  run.box = {Vec2{c.x - 200, c.y - 30}, Vec2{c.x + 200, c.y - 30}, Vec2{c.x + 200, c.y + 30},
             Vec2{c.x - 200, c.y + 30}};
  run.color = Color::White();
  return run;
}

DrawList Frame(Vec2 moving, const std::string& label, Color backdrop = {0.2f, 0.3f, 0.4f, 1}) {
  DrawList list;
  list.clearColor = {0.1f, 0.05f, 0.2f, 1};
  list.items.push_back(Quad({640, 360}, 1000, 500, 0, backdrop));
  list.items.push_back(Quad(moving, 120, 90, 20, {1, 0.5f, 0.2f, 0.8f}, TwoPixels()));
  list.items.push_back(Quad({900, 250}, 300, 40, 0, {1, 1, 1, 1}, TwoPixels()));
  DrawItem text;
  text.kind = DrawKind::Text;
  text.text = Run(label, {640, 600});
  list.items.push_back(text);
  return list;
}

class SurfaceDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("t", 0, 0, 960, 600, 0);
    ASSERT_TRUE(window_) << SDL_GetError();
  }
  void TearDown() override {
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // The window surface's pixels as RGBA rows.
  Image Shown() {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    Image out(s->w, s->h);
    SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGBA32, out.Pixels().data(),
                      s->w * 4);
    return out;
  }
  SDL_Window* window_ = nullptr;
  TtfText text_;
};

TEST_F(SurfaceDrawTest, TheWindowShowsTheRasterisersFrameWholeAfterChangesAndResizes) {
  SurfaceDraw draw(window_, &text_);
  SoftwareRasterizer raster(&text_);
  raster.SetSubpixelSnap(true);  // as the window's
  const DrawList first = Frame({300, 300}, "Bar 1, beat 1");
  ASSERT_TRUE(draw.Show(first));
  EXPECT_TRUE(Shown().Pixels() == raster.Render(first, 960, 600).Pixels());
  EXPECT_FALSE(draw.Show(first));  // nothing differs, nothing is drawn

  const DrawList next = Frame({333.5f, 260.25f}, "Bar 1, beat 2");
  ASSERT_TRUE(draw.Show(next));
  EXPECT_TRUE(Shown().Pixels() == raster.Render(next, 960, 600).Pixels());
  EXPECT_TRUE(draw.Picture().Pixels() == Shown().Pixels());

  // Frames that keep their backdrop (drawn once into a base after a few), then one that changes it.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const DrawList moved = Frame({340.0f + 13.25f * i, 250.0f - 7.5f * i}, "Bar 2",
                                 i < 7 ? Color{0.2f, 0.3f, 0.4f, 1} : Color{0.5f, 0.3f, 0.1f, 0.7f});
    ASSERT_TRUE(draw.Show(moved));
    ASSERT_TRUE(Shown().Pixels() == raster.Render(moved, 960, 600).Pixels());
  }

  SDL_SetWindowSize(window_, 800, 600);  // letterboxed: the bars too
  ASSERT_TRUE(draw.Show(next));
  const Image shown = Shown();
  ASSERT_EQ(shown.Width(), 800);
  EXPECT_TRUE(shown.Pixels() == raster.Render(next, 800, 600).Pixels());
  const DrawList after = Frame({500, 300}, "Bar 3");
  ASSERT_TRUE(draw.Show(after));
  EXPECT_TRUE(Shown().Pixels() == raster.Render(after, 800, 600).Pixels());

  draw.Invalidate();  // exposed: drawn whole again though the list is the same
  EXPECT_TRUE(draw.Show(next));
}

// A two-pixel picture stretched over many, flat and turned: across the edge between its black and
// its white the window has greys, not a step from one to the other.
TEST_F(SurfaceDrawTest, AScaledPicturesEdgeIsFiltered) {
  for (float degrees : {0.0f, 30.0f}) {
    SCOPED_TRACE(degrees);
    SurfaceDraw draw(window_, &text_);
    DrawList list;
    list.items.push_back(Quad({640, 360}, 600, 300, degrees, Color::White(), TwoPixels()));
    ASSERT_TRUE(draw.Show(list));
    const Image shown = Shown();
    // Along the picture's middle line, from its left quarter to its right quarter.
    const Letterbox box = Letterbox::Fit(960, 600);
    const float a = degrees * 3.14159265f / 180;
    int greys = 0, lowest = 255, highest = 0;
    for (int i = -150; i <= 150; ++i) {
      const Vec2 p = box.CanvasToWindow({640 + i * std::cos(a), 360 + i * std::sin(a)});
      const int v = shown.Pixel(static_cast<int>(p.x), static_cast<int>(p.y))[0];
      greys += v > 20 && v < 235;
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, 20);
    EXPECT_GT(highest, 235);
    EXPECT_GT(greys, 50);  // the picture's two texels blend over the middle half of its width
  }
}

TEST(GlProbe, ASoftwareGlMakesTheWindowDrawInMemoryUnlessADriverIsNamed) {
  struct Case {
    const char* asked;
    const char* renderer;
    bool inMemory;
  } cases[] = {
      {nullptr, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"", "softpipe", true},
      {nullptr, "Software Rasterizer", true},
      {nullptr, "Mesa X11 swrast", true},
      {nullptr, "GDI Generic", true},
      {nullptr, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {nullptr, "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {nullptr, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {nullptr, "", false},  // no GL at all: SDL's renderers choose among themselves
      {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
      {"software", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(DrawWindowInMemory(c.asked, c.renderer), c.inMemory);
  }
}

}  // namespace
}  // namespace mt
