#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/service_context.h"
#include "engine/render/theme.h"

namespace mt {
namespace {

// Counts pixels whose alpha is above 200 of 255, so faint ones and soft edges are left out.
int OpaquePixels(const Image& img) {
  int n = 0;
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) n += img.Pixel(x, y)[3] > 200;
  return n;
}

TEST(Theme, EveryBuiltInPictureIsMadeAndHasAShape) {
  const char* names[] = {"white",
                         "circle",
                         "ring",
                         "glow",
                         "gradient_v",
                         "gradient_h",
                         "rounded_rect",
                         "panel",
                         "button",
                         "pad",
                         "disc",
                         "slider_track",
                         "icon_play",
                         "icon_stop",
                         "icon_record",
                         "icon_arrow_left",
                         "icon_arrow_right",
                         "icon_close",
                         "icon_lock",
                         "icon_coin",
                         "icon_note",
                         "icon_star",
                         "icon_gear",
                         "icon_home",
                         "icon_question",
                         "icon_drum",
                         "icon_vinyl",
                         "icon_lanes"};
  for (const char* n : names) {
    ImagePtr img = Theme::Get(n);
    ASSERT_TRUE(img) << n;
    EXPECT_GT(OpaquePixels(*img), 0) << n;
    const std::string name = n;
    const bool solid = name == "white" || name == "glow" || name.rfind("gradient", 0) == 0;
    if (!solid) {
      EXPECT_LT(OpaquePixels(*img), img->Width() * img->Height()) << n << " has no transparent part";
    }
  }
}

// The menu's pictures of its screens are shapes of their own, unlike each other and the icons
// other buttons use.
TEST(Theme, TheScreensPicturesAreTheirOwn) {
  const char* names[] = {"icon_drum", "icon_vinyl", "icon_lanes", "icon_star", "icon_play", "icon_gear", "icon_note"};
  for (size_t i = 0; i < 3; ++i)
    for (size_t j = i + 1; j < std::size(names); ++j) {
      ImagePtr a = Theme::Get(names[i]), b = Theme::Get(names[j]);
      ASSERT_EQ(a->Width(), b->Width());
      ASSERT_EQ(a->Height(), b->Height());
      int differ = 0;
      for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x) differ += (a->Pixel(x, y)[3] > 128) != (b->Pixel(x, y)[3] > 128);
      EXPECT_GT(differ, a->Width() * a->Height() / 10) << names[i] << " and " << names[j];
    }
}

TEST(Theme, PicturesAreMadeOnceAndKept) {
  ImagePtr a = Theme::Get("icon_star");
  ImagePtr b = Theme::Get("icon_star");
  // Comparing the pointers shows that both calls return the same object, not just equal pixels.
  EXPECT_EQ(a.get(), b.get());
}

TEST(Theme, ArrowsPointTheirWay) {
  // Left arrow: its tip column (the leftmost opaque one) is left of the middle.
  for (auto [name, tipOnLeft] : {std::pair{"icon_arrow_left", true}, std::pair{"icon_arrow_right", false}}) {
    ImagePtr img = Theme::Get(name);
    // The starting values are the wrong way round on purpose: the first opaque pixel on the middle
    // row then sets both ends.
    int left = img->Width(), right = 0;
    for (int x = 0; x < img->Width(); ++x)
      if (img->Pixel(x, img->Height() / 2)[3] > 128) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    // The tip is a point: near it the column is thin; the shaft side ends in a flat edge.
    auto thickness = [&](int x) {
      int n = 0;
      for (int y = 0; y < img->Height(); ++y) n += img->Pixel(x, y)[3] > 128;
      return n;
    };
    // Measuring two columns in from each end avoids the outermost pixels; the thinner side is the
    // one with the tip.
    const bool tipLeft = thickness(left + 2) < thickness(right - 2);
    EXPECT_EQ(tipLeft, tipOnLeft) << name;
  }
}

TEST(Theme, RegisterAddsAndReplacesPictures) {
  Theme::Register("test_swatch", [] { return Image(2, 2, Color{1, 0, 0, 1}); });
  ImagePtr first = Theme::Get("test_swatch");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->ColorAt(1, 1), (Color{1, 0, 0, 1}));
  EXPECT_TRUE(Theme::Has("test_swatch"));
  // The name has been fetched by now, so registering it again must also displace the picture
  // already kept, or the next Get would still return the one 2 wide.
  Theme::Register("test_swatch", [] { return Image(4, 4, Color{0, 1, 0, 1}); });
  ImagePtr second = Theme::Get("test_swatch");
  EXPECT_EQ(second->Width(), 4);
  EXPECT_EQ(first->Width(), 2);  // a picture already handed out stays valid
}

// The pictures a run registers are the run's: a new context starts with the built-in ones only,
// and the earlier run's come back with it.
TEST(Theme, ANewContextHasTheBuiltInPicturesOnly) {
  Theme::Register("test_run_picture", [] { return Image(2, 2, Color{1, 0, 0, 1}); });
  {
    ServiceContext fresh;
    EXPECT_FALSE(Theme::Has("test_run_picture"));
    EXPECT_TRUE(Theme::Has("circle"));
  }
  EXPECT_TRUE(Theme::Has("test_run_picture"));
}

// A screen's pictures are registered once a run, and again in the next run.
TEST(Theme, AGroupIsRegisteredOnceARun) {
  EXPECT_TRUE(Theme::FirstRegistration("test_group"));
  EXPECT_FALSE(Theme::FirstRegistration("test_group"));
  {
    ServiceContext fresh;
    EXPECT_TRUE(Theme::FirstRegistration("test_group"));
  }
  EXPECT_FALSE(Theme::FirstRegistration("test_group"));
}

TEST(Theme, AnUnknownNameWarnsOnce) {
  LogCapture cap;
  EXPECT_EQ(Theme::Get("no_such_picture"), nullptr);
  EXPECT_EQ(Theme::Get("no_such_picture"), nullptr);
  // Both lookups return null, but only one warning is logged for the two.
  EXPECT_EQ(cap.Count(LogLevel::Warning, "Theme has no picture named 'no_such_picture'"), 1u);
}

TEST(Theme, SlicedPicturesCarryBorders) {
  for (const char* n : {"rounded_rect", "panel", "button", "pad"}) {
    ImagePtr img = Theme::Get(n);
    EXPECT_GT(img->border.left, 0) << n;
    // The two side borders together must be narrower than the picture, or no middle would be left
    // to stretch.
    EXPECT_LT(img->border.left + img->border.right, img->Width()) << n;
  }
}

}  // namespace
}  // namespace mt
