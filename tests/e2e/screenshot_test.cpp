// The test program run headless as a real process: its screenshot is checked against what the
// scene puts where (not against a stored picture).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/png.h"
#include "process.h"

namespace mt::e2e {
namespace {

namespace fs = std::filesystem;

// One spot to sample; `what` is printed when the colour there differs, so a failure says which
// part of the scene is wrong.
struct Probe {
  float x, y;  // canvas pixels, origin bottom-left
  Color expected;
  const char* what;
};

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kWhite{1, 1, 1, 1};
// The disc is drawn with green 0.8, which is 204 of 255 in an 8-bit PNG.
constexpr Color kGreen{0, 204 / 255.0f, 0, 1};

class HeadlessScreenshotE2E : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(HeadlessScreenshotE2E, ShowsTheSceneAtItsPlaces) {
  const auto [w, h] = GetParam();
  // The process id keeps parallel runs apart and the width keeps the sizes apart, so two sizes of
  // equal width would share a file.
  const fs::path shot =
      fs::temp_directory_path() / ("mt_e2e_shot_" + std::to_string(::getpid()) + "_" + std::to_string(w) + ".png");
  int code = -1;
  const std::string output = Capture({E2E_APP, "--headless", "--frames", "3", "--screenshot", shot.string(), "--width",
                                      std::to_string(w), "--height", std::to_string(h)},
                                     {}, &code);
  // Capture gives -1 when the program outlasts its ten seconds; `output` holds stderr too.
  ASSERT_EQ(code, 0) << output;
  Image img;
  ASSERT_TRUE(ReadPng(shot.string(), img));
  fs::remove(shot);
  ASSERT_EQ(img.Width(), w);
  ASSERT_EQ(img.Height(), h);

  // The canvas is fitted whole and centred: 1000×900 gives scale 0.78125, ox 0 and oy 168.75.
  const float scale = std::min(w / 1280.0f, h / 720.0f);
  const float ox = (w - 1280 * scale) / 2, oy = (h - 720 * scale) / 2;
  // Canvas y runs up but image rows run down, hence 720 - y: at 1000×900, (105, 105) reads pixel
  // (82, 649).
  auto at = [&](float x, float y) {
    return img.ColorAt(static_cast<int>(ox + x * scale), static_cast<int>(oy + (720 - y) * scale));
  };
  // The last probe is about 99 from the disc's centre, beyond its radius of 80 but inside its
  // 160-pixel square.
  for (const Probe& p :
       {Probe{105, 105, kRed, "red block, near its bottom-left corner"},
        Probe{295, 245, kRed, "red block, near its top-right corner"}, Probe{95, 175, kWhite, "left of the red block"},
        Probe{200, 255, kWhite, "above the red block"}, Probe{50, 650, kWhite, "background, top left"},
        Probe{1000, 500, kGreen, "centre of the disc"},
        Probe{1070, 570, kWhite, "the disc's corner, outside the circle"}})
    EXPECT_EQ(at(p.x, p.y), p.expected) << p.what;

  // The button is blue, and its caption puts white text inside it.
  const Color body = at(500 + 8, 360);
  EXPECT_LT(body.r, 0.3f);
  EXPECT_GT(body.b, 0.7f);
  // Counts canvas points, not distinct pixels: below scale 1 neighbouring points can read the same
  // pixel.
  int white = 0;
  for (int y = 340; y < 380; ++y)
    for (int x = 560; x < 720; ++x) white += at(x, y) == kWhite;
  EXPECT_GT(white, 30) << "no caption text";
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeadlessScreenshotE2E,
                         ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}, std::pair{1000, 900}));

TEST(HeadlessScreenshotE2E_Bars, ALetterboxedScreenshotHasBlackBars) {
  const fs::path shot = fs::temp_directory_path() / ("mt_e2e_bars_" + std::to_string(::getpid()) + ".png");
  int code = -1;
  Capture({E2E_APP, "--headless", "--frames", "1", "--screenshot", shot.string(), "--width", "1000", "--height", "900"},
          {}, &code);
  ASSERT_EQ(code, 0);
  Image img;
  ASSERT_TRUE(ReadPng(shot.string(), img));
  fs::remove(shot);
  // The picture covers roughly rows 169 to 731, so rows 10 and 890 lie in the bars and row 300 in
  // the background.
  EXPECT_EQ(img.ColorAt(500, 10), Color::Black());
  EXPECT_EQ(img.ColorAt(500, 890), Color::Black());
  EXPECT_EQ(img.ColorAt(20, 300), kWhite);
}

}  // namespace
}  // namespace mt::e2e
