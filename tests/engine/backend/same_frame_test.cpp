// The window's SDL renderer and the software rasteriser draw the same frame: SDL's own software
// renderer (on a surface, so no window is needed) against ours, pixel by pixel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/backend/sdl/sdl_draw.h"
#include "engine/backend/ttf_text.h"
#include "engine/core/engine.h"
#include "engine/render/png.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/software_rasterizer.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace mt {
namespace {

Sprite* Add(const std::string& name, Vec3 at, int w, int h, Color c, const std::string& pic, int depth) {
  GameObject* o = GameObject::Create(name);
  o->transform.localPosition = at;
  auto* s = o->AddComponent<Sprite>();
  s->SetDimensions(w, h);
  s->color = c;
  s->spriteName = pic;
  s->depth = depth;
  return s;
}

TEST(SameFrame, SdlRendererAndSoftwareRasteriserAgree) {
  Engine engine;
  Add("bg", {640, 360, 0}, 1280, 720, {0.1f, 0.1f, 0.15f, 1}, "", -5);
  Add("red", {200, 175, 0}, 200, 150, {1, 0, 0, 1}, "", 0);
  Add("glass", {260, 220, 0}, 200, 150, {0, 0.5f, 1, 0.5f}, "", 1);
  Sprite* b = Add("button", {640, 360, 0}, 320, 140, {0.2f, 0.8f, 0.4f, 1}, "button", 2);
  b->type = SpriteType::Sliced;
  Sprite* pie = Add("pie", {1000, 450, 0}, 200, 200, {1, 0.8f, 0.2f, 1}, "circle", 0);
  pie->fillMethod = FillMethod::Radial360;
  pie->fillAmount = 0.6f;
  Sprite* card = Add("card", {950, 150, 0}, 300, 160, {1, 1, 1, 1}, "panel", 0);
  card->GetTransform().Rotate(Vec3::Up(), 35);
  auto* l = GameObject::Create("label")->AddComponent<Label>();
  l->GetTransform().localPosition = {640, 600, 0};
  l->text = "Перейти на канал";
  l->SetDimensions(600, 80);
  l->fontSize = 48;

  const int w = 960, h = 600;  // letterboxed: the bars must match too
  TtfText text;
  const DrawList list = BuildDrawList();
  Image ours = SoftwareRasterizer(&text).Render(list, w, h);

  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_TRUE(surface);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  ASSERT_TRUE(r) << SDL_GetError();
  {
    SdlDraw draw(r, &text);
    ASSERT_TRUE(draw.Show(list, Letterbox::Fit(w, h)));
    SDL_RenderPresent(r);
  }
  SDL_DestroyRenderer(r);

  long total = 0;
  int far = 0;
  SDL_LockSurface(surface);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* s = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
      const uint8_t* o = ours.Pixel(x, y);
      int d = 0;
      for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(s[i]) - int(o[i])));
      total += d;
      far += d > 40;
    }
  if (const char* dbg = std::getenv("MT_SAME_FRAME_DEBUG")) {  // prefix for the two pictures
    Image theirs(w, h);
    for (int y = 0; y < h; ++y)
      std::memcpy(theirs.Pixel(0, y), static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch, w * 4);
    WritePng(std::string(dbg) + "_sdl.png", theirs);
    WritePng(std::string(dbg) + "_ours.png", ours);
  }
  SDL_UnlockSurface(surface);
  SDL_FreeSurface(surface);
  // Edges may fall a pixel apart (SDL's software renderer samples pictures without filtering);
  // shapes, places and colours must not: the red block alone covers 3% of the frame.
  EXPECT_LT(static_cast<double>(total) / (w * h), 2.0);
  EXPECT_LT(far, w * h * 15 / 1000);
}

// SDL's software renderer on a surface, as the window would be drawn.
struct SurfaceScreen {
  SurfaceScreen(int w, int h) {
    surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  }
  ~SurfaceScreen() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> out;
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
      out.insert(out.end(), row, row + surface->w * 4);
    }
    return out;
  }
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
};

// A frame drawn over the last only where it differs is the frame drawn whole, whether the picture
// is kept in the back buffer or in a target texture; an unchanged frame is not drawn at all.
TEST(SameFrame, AFrameDrawnWhereItChangedIsTheFrameDrawnWhole) {
  const int w = 960, h = 600;
  for (SdlDraw::Keep keep : {SdlDraw::Keep::Unknown, SdlDraw::Keep::BackBuffer, SdlDraw::Keep::Target}) {
    SCOPED_TRACE(static_cast<int>(keep));
    Engine engine;
    TtfText text;
    Add("bg", {640, 360, 0}, 1280, 720, {0.1f, 0.1f, 0.15f, 1}, "panel", -5);
    Sprite* moving = Add("moving", {200, 175, 0}, 200, 150, {1, 0, 0, 1}, "button", 0);
    Sprite* glow = Add("glow", {700, 300, 0}, 150, 150, {1, 0.8f, 0.3f, 1}, "glow", 1);
    auto* l = GameObject::Create("label")->AddComponent<Label>();
    l->GetTransform().localPosition = {640, 600, 0};
    l->text = "Bar 1, beat 1";
    l->fontSize = 32;

    SurfaceScreen screen(w, h);
    ASSERT_TRUE(screen.renderer) << SDL_GetError();
    SdlDraw draw(screen.renderer, &text, keep);
    const Letterbox box = Letterbox::Fit(w, h);
    ASSERT_TRUE(draw.Show(BuildDrawList(), box));
    SDL_RenderPresent(screen.renderer);
    EXPECT_FALSE(draw.Show(BuildDrawList(), box));

    moving->GetTransform().localPosition = {333.5f, 260.25f, 0};
    glow->alpha = 0.4f;
    l->text = "Bar 1, beat 2";
    const DrawList next = BuildDrawList();
    ASSERT_TRUE(draw.Show(next, box));
    SDL_RenderPresent(screen.renderer);

    SurfaceScreen whole(w, h);
    {
      SdlDraw fresh(whole.renderer, &text, SdlDraw::Keep::Target);
      ASSERT_TRUE(fresh.Show(next, box));
      SDL_RenderPresent(whole.renderer);
    }
    EXPECT_TRUE(screen.Pixels() == whole.Pixels());
  }
}

}  // namespace
}  // namespace mt
