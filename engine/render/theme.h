#pragma once
// The app's pictures, all drawn by our own code: named generators whose pictures are made on first
// use and kept. Built in (white, or grey where a picture has shading, so that a sprite's colour
// tints them):
//   white, circle, ring, glow, gradient_v, gradient_h, rounded_rect, panel, button, pad, disc,
//   slider_track, icon_play, icon_stop, icon_record, icon_arrow_left, icon_arrow_right,
//   icon_close, icon_lock, icon_coin, icon_note, icon_star, icon_gear, icon_home, icon_question.
// rounded_rect, panel, button, pad and slider_track carry borders for sliced sprites. The pictures
// registered are the run's (the current service context's); a new run starts with the built-in ones.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace mt {

class Theme {
 public:
  using Generator = std::function<Image()>;

  // Adds or replaces a picture; a picture already made under that name is made again on next use.
  static void Register(const std::string& name, Generator generator);
  // True the first time `group` is asked for in this run: a screen registers its pictures once.
  static bool FirstRegistration(std::string_view group);
  // The picture, made now if needed; null (with one warning per name) when there is none.
  static ImagePtr Get(const std::string& name);
  static bool Has(const std::string& name);
  static std::vector<std::string> Names();
};

// The app's palette.
struct ThemeColors {
  static constexpr Color background{0.07f, 0.07f, 0.11f, 1};
  static constexpr Color panel{0.15f, 0.16f, 0.22f, 1};
  static constexpr Color accent{0.98f, 0.36f, 0.55f, 1};
  static constexpr Color accent2{0.25f, 0.78f, 0.96f, 1};
  static constexpr Color gold{1.0f, 0.80f, 0.25f, 1};
  static constexpr Color text{0.96f, 0.96f, 0.98f, 1};
  static constexpr Color muted{0.60f, 0.62f, 0.70f, 1};
};

// Registers the built-in pictures (done by Theme on first use).
void RegisterBuiltinPictures();

// The app's own icon at `size` × `size` pixels, in colour: four pads lit in the theme's colours
// on a dark rounded tile. The window uses it, and the build writes it as the desktop icon.
Image MakeAppIcon(int size);

}  // namespace mt
