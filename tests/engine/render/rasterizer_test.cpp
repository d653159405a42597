#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/input/camera.h"
#include "engine/render/png.h"
#include "engine/render/renderer.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/software_rasterizer.h"
#include "engine/render/theme.h"
#include "engine/ui/sprite.h"

namespace mt {
namespace {

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
constexpr Color kWhite{1, 1, 1, 1};

class RasterTest : public ::testing::Test {
 protected:
  // A flat-colour sprite (no picture) of w × h centred at (x, y).
  Sprite* Rect(const std::string& name, float x, float y, int w, int h, Color c, int depth = 0) {
    GameObject* o = GameObject::Create(name);
    o->transform.localPosition = {x, y, 0};
    auto* s = o->AddComponent<Sprite>();
    s->SetDimensions(w, h);
    s->color = c;
    s->depth = depth;
    return s;
  }
  // The draw list is built anew on each call, so a test can change the scene and render again to
  // see the effect.
  Image Render(int w = 1280, int h = 720) { return SoftwareRasterizer().Render(BuildDrawList(), w, h); }
  // Canvas pixel (origin bottom-left) to the picture's row-from-top at the same scale.
  static Color At(const Image& img, int x, int canvasY) { return img.ColorAt(x, 719 - canvasY); }
  Engine engine;
};

TEST_F(RasterTest, ASpriteFillsExactlyItsRectangle) {
  // Depth -1 puts the background below sprites of the default depth 0.
  Rect("bg", 640, 360, 1280, 720, kWhite, -1);
  Rect("red", 200, 250, 200, 100, kRed);  // x 100..300, y 200..300
  Image img = Render();
  EXPECT_EQ(img.Width(), 1280);
  EXPECT_EQ(img.Height(), 720);
  // The far edges are exclusive: a span of 100..300 colours columns 100 to 299, and column 300 is
  // background again.
  EXPECT_EQ(At(img, 100, 200), kRed);
  EXPECT_EQ(At(img, 299, 299), kRed);
  EXPECT_EQ(At(img, 200, 250), kRed);
  EXPECT_EQ(At(img, 99, 250), kWhite);
  EXPECT_EQ(At(img, 300, 250), kWhite);
  EXPECT_EQ(At(img, 200, 199), kWhite);
  EXPECT_EQ(At(img, 200, 300), kWhite);
}

TEST_F(RasterTest, DepthDecidesWhatIsOnTopAndTiesFollowHierarchyOrder) {
  struct Case {
    int depthRed, depthBlue;
    Color top;
  };
  for (Case c : {Case{1, 0, kRed}, Case{0, 1, kBlue}, Case{2, 2, kBlue}}) {
    // A new engine for each case keeps the rectangles of the case before out of the picture.
    Engine fresh;
    Rect("red", 400, 400, 100, 100, kRed, c.depthRed);
    Rect("blue", 420, 400, 100, 100, kBlue, c.depthBlue);  // made later: later in hierarchy order
    // Red spans x 350..450 and blue 370..470, so column 410 lies in both and shows whichever is on
    // top.
    EXPECT_EQ(At(Render(), 410, 400), c.top) << c.depthRed << "/" << c.depthBlue;
  }
}

TEST_F(RasterTest, RenderersAndWidgetsShareOneOrdering) {
  Rect("widget", 400, 400, 100, 100, kRed, 3);
  GameObject* o = GameObject::Create("mesh");
  o->transform.localPosition = {400, 400, 0};
  auto* m = o->AddComponent<MeshRenderer>();
  m->size = {50, 50};
  m->material = Material("pad_on", kBlue);
  // The orders 2 and 4 lie on either side of the widget's depth 3, so the mesh is first hidden by
  // it and then covers it.
  m->sortingOrder = 2;
  EXPECT_EQ(At(Render(), 400, 400), kRed);
  m->sortingOrder = 4;
  EXPECT_EQ(At(Render(), 400, 400), kBlue);
  m->material = Material();  // no material: nothing drawn
  EXPECT_EQ(At(Render(), 400, 400), kRed);
}

TEST_F(RasterTest, HalfTransparentQuadHasNoSeamAlongItsDiagonal) {
  Rect("glass", 300, 300, 100, 100, {1, 1, 1, 0.5f});
  Image img = Render();
  const Color expected = At(img, 260, 260);
  EXPECT_NEAR(expected.r, 0.5f, 0.01f);
  // These pixels run from corner to corner, where the quad's two triangles may meet. White at half
  // alpha over black gives 0.5; a pixel painted by both triangles would come out as 0.75, and one
  // missed by both as 0.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(At(img, 250 + i, 250 + i), expected) << i;
}

TEST_F(RasterTest, ATriangleReachingFarOffTheCanvasStillDrawsItsVisiblePart) {
  DrawList list;
  DrawItem item;
  // The far corner is beyond the range of a 32-bit integer. Halfway up, at y 360, the slanted edge
  // is still at x = 5e11, so both pixels checked are well inside.
  const Vec2 corners[3] = {{0, 0}, {1e12f, 0}, {0, 720}};
  for (Vec2 c : corners) item.vertices.push_back({c, {}, kRed});
  list.items.push_back(item);
  Image img = SoftwareRasterizer().Render(list, 1280, 720);
  EXPECT_EQ(At(img, 10, 10), kRed);
  EXPECT_EQ(At(img, 640, 360), kRed);
}

TEST_F(RasterTest, InactiveObjectsAndDisabledWidgetsAreNotDrawn) {
  Rect("bg", 640, 360, 1280, 720, kWhite, -1);
  Sprite* a = Rect("a", 100, 100, 50, 50, kRed);
  Sprite* b = Rect("b", 300, 100, 50, 50, kRed);
  // Two ways to hide a sprite: the whole object is made inactive, or the widget alone is disabled.
  a->GetGameObject()->SetActive(false);
  b->SetEnabled(false);
  Image img = Render();
  EXPECT_EQ(At(img, 100, 100), kWhite);
  EXPECT_EQ(At(img, 300, 100), kWhite);
}

TEST_F(RasterTest, CanvasIsLetterboxedIntoOtherSizes) {
  Rect("bg", 640, 360, 1280, 720, kWhite, -1);
  Rect("red", 100, 100, 200, 200, kRed);  // the canvas's bottom-left corner
  Image img = Render(1000, 800);          // scale 1000/1280, bars of 109 rows above and below
  // These checks use ColorAt with rows counted from the top, because At flips rows for a height of
  // 720 only.
  EXPECT_EQ(img.ColorAt(500, 50), Color::Black());
  EXPECT_EQ(img.ColorAt(500, 760), Color::Black());
  EXPECT_EQ(img.ColorAt(500, 400), kWhite);
  // The red square's 200 units shrink to 200 × 1000 / 1280, about 156 pixels, so column 10 is
  // inside it and column 200 is past it.
  EXPECT_EQ(img.ColorAt(10, 680), kRed);  // bottom-left of the canvas area
  EXPECT_EQ(img.ColorAt(200, 680), kWhite);
}

TEST_F(RasterTest, CameraBackgroundIsTheClearColour) {
  auto* cam = GameObject::Create("cam")->AddComponent<Camera>();
  cam->FitCanvas();
  cam->backgroundColor = {0, 1, 0, 1};
  // No sprite is in the scene, so the pixel can only show the camera's background.
  EXPECT_EQ(At(Render(), 5, 5), (Color{0, 1, 0, 1}));
}

TEST_F(RasterTest, HorizontalAndRadialFillsShowPartOfTheSprite) {
  Rect("bg", 640, 360, 1280, 720, kWhite, -1);
  Sprite* bar = Rect("bar", 200, 200, 200, 40, kRed);  // x 100..300
  bar->fillAmount = 0.25f;                             // up to x 150
  Sprite* pie = Rect("pie", 800, 400, 200, 200, kBlue);
  pie->fillMethod = FillMethod::Radial360;
  pie->fillAmount = 0.25f;  // twelve to three o'clock: the upper-right quarter
  Image img = Render();
  EXPECT_EQ(At(img, 140, 200), kRed);
  EXPECT_EQ(At(img, 160, 200), kWhite);
  // The samples stand 50 to each side of the pie's centre (800, 400), each in a different quarter.
  EXPECT_EQ(At(img, 850, 450), kBlue);
  EXPECT_EQ(At(img, 750, 450), kWhite);
  EXPECT_EQ(At(img, 850, 350), kWhite);
  pie->invertFill = true;  // anticlockwise: the upper-left quarter
  img = Render();
  EXPECT_EQ(At(img, 750, 450), kBlue);
  EXPECT_EQ(At(img, 850, 450), kWhite);
}

TEST_F(RasterTest, ZeroFillDrawsNothing) {
  Rect("bg", 640, 360, 1280, 720, kWhite, -1);
  for (FillMethod m : {FillMethod::Horizontal, FillMethod::Vertical, FillMethod::Radial360}) {
    Sprite* s = Rect("s", 400, 400, 100, 100, kRed);
    s->fillMethod = m;
    s->fillAmount = 0;
    EXPECT_EQ(At(Render(), 400, 400), kWhite);
    // The sprite is removed and a frame run before the next fill method gets a sprite of its own.
    GameObject::Destroy(s->GetGameObject());
    engine.Step(1.0 / 60);
  }
}

TEST_F(RasterTest, SlicedSpriteKeepsItsBordersUnstretched) {
  Theme::Register("test_frame", [] {
    Image img(30, 30, kWhite);
    img.border = {10, 10, 10, 10};
    return img;
  });
  Sprite* s = Rect("frame", 0, 0, 200, 100, kWhite);
  s->spriteName = "test_frame";
  s->type = SpriteType::Sliced;
  // Nine pieces form a 3 × 3 grid, with piece 0 at the bottom left and piece 4 in the middle. In a
  // piece, vertex 0 is the bottom-left corner and vertex 2 the one opposite. The border of 10 in a
  // picture 30 wide ends at u = 1/3.
  auto polys = SpritePolygons(*s, Theme::Get("test_frame").get());
  ASSERT_EQ(polys.size(), 9u);
  // The bottom-left corner piece is 10 × 10 pixels and samples the picture's corner.
  EXPECT_EQ(polys[0][0].position, (Vec2{-100, -50}));
  EXPECT_EQ(polys[0][2].position, (Vec2{-90, -40}));
  EXPECT_NEAR(polys[0][2].uv.x, 1.0f / 3, 1e-6);
  // The middle piece stretches.
  EXPECT_EQ(polys[4][0].position, (Vec2{-90, -40}));
  // The middle takes what the borders leave: 200 - 20 = 180 wide and 100 - 20 = 80 high.
  EXPECT_EQ(polys[4][2].position, (Vec2{90, 40}));
}

TEST_F(RasterTest, PicturesAreSampledAndTinted) {
  Rect("bg", 640, 360, 1280, 720, Color::Black(), -1);
  Sprite* s = Rect("dot", 400, 400, 128, 128, kRed);
  s->spriteName = "circle";
  Image img = Render();
  EXPECT_EQ(At(img, 400, 400), kRed);            // the disc's middle
  // The square spans 336..464, so a disc in it has a radius of at most 64, while this pixel is
  // about 85 away from the centre.
  EXPECT_EQ(At(img, 340, 340), Color::Black());  // a corner of the square: outside the disc
}

TEST_F(RasterTest, ATurnedWidgetIsDrawnInPerspective) {
  Sprite* s = Rect("card", 640, 360, 400, 200, kRed);
  auto straight = BuildDrawList();
  s->GetTransform().Rotate(Vec3::Up(), 60);
  auto turned = BuildDrawList();
  ASSERT_EQ(turned.items.size(), 1u);
  float minX = 1e9, maxX = -1e9, leftH = 0, rightH = 0;
  for (const Vertex& v : turned.items[0].vertices) {
    minX = std::min(minX, v.position.x);
    maxX = std::max(maxX, v.position.x);
  }
  // Narrower than straight on, and the edge that came nearer is taller than the far one.
  EXPECT_LT(maxX - minX, 400 * 0.6f);
  for (const Vertex& v : turned.items[0].vertices) {
    // Comparing floats exactly works here because minX and maxX were taken from these same
    // vertices.
    if (v.position.x == minX) leftH = std::max(leftH, std::abs(v.position.y - 360));
    if (v.position.x == maxX) rightH = std::max(rightH, std::abs(v.position.y - 360));
  }
  EXPECT_NE(leftH, rightH);
  EXPECT_EQ(straight.items[0].vertices.size(), 6u);
}

TEST_F(RasterTest, PngRoundTrip) {
  Image img(3, 2, kWhite);
  // Different colours in opposite corners would reveal a flipped picture, and the half-transparent
  // one shows that alpha is stored too.
  img.SetColor(0, 0, kRed);
  img.SetColor(2, 1, {0, 0, 1, 0.5f});
  const std::string path = (std::filesystem::temp_directory_path() / "mt_png_round_trip.png").string();
  ASSERT_TRUE(WritePng(path, img));
  Image back;
  ASSERT_TRUE(ReadPng(path, back));
  std::filesystem::remove(path);
  ASSERT_EQ(back.Width(), 3);
  ASSERT_EQ(back.Height(), 2);
  EXPECT_EQ(back.Pixels(), img.Pixels());
}

// Texture caches are keyed by id: a copy that is then changed must not pass for its original.
// Two pieces whose shared side was computed along different paths, a float apart, with a column of
// pixel centres on it: drawn as they come, that column belongs to neither; snapped to the subpixel
// grid (the window's way), the seam is closed.
TEST(SubpixelSnap, PiecesAFloatApartLeaveNoPixelOut) {
  auto piece = [](float x0, float x1) {
    DrawItem item;
    const Color c = kRed;
    item.vertices = {{{x0, 100}, {}, c}, {{x1, 100}, {}, c}, {{x1, 300}, {}, c},
                     {{x0, 100}, {}, c}, {{x1, 300}, {}, c}, {{x0, 300}, {}, c}};
    return item;
  };
  DrawList list;
  list.clearColor = Color::Black();
  list.items.push_back(piece(100, 150.5f));                           // ends on the centres of column 150
  list.items.push_back(piece(std::nextafter(150.5f, 1000.0f), 200));  // starts a float past them
  SoftwareRasterizer raster;
  for (const bool snap : {false, true}) {
    SCOPED_TRACE(snap);
    raster.SetSubpixelSnap(snap);
    const Image img = raster.Render(list, 1280, 720);
    EXPECT_EQ(img.ColorAt(149, 500), kRed);
    EXPECT_EQ(img.ColorAt(151, 500), kRed);
    EXPECT_EQ(img.ColorAt(150, 500), snap ? kRed : Color::Black());
  }
}

// Texture caches are keyed by id: a copy that is then changed must not pass for its original.
TEST(ImageIdentity, ACopyIsAnotherPictureAndAMoveKeepsThePicture) {
  Image original(2, 2, kRed);
  Image copy = original;
  EXPECT_NE(copy.Id(), original.Id());
  EXPECT_EQ(copy.Pixels(), original.Pixels());
  Image assigned;
  assigned = original;
  EXPECT_NE(assigned.Id(), original.Id());

  // The id is noted first because the move gives the emptied source another one.
  const uint64_t id = original.Id();
  Image moved = std::move(original);
  EXPECT_EQ(moved.Id(), id);
  EXPECT_EQ(moved.ColorAt(1, 1), kRed);
  EXPECT_TRUE(original.Empty());  // what a move leaves behind
  EXPECT_NE(original.Id(), id);
}

}  // namespace
}  // namespace mt
