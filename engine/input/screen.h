#pragma once
// The logical screen the app sees: the reference canvas. Touch positions, camera rays and widget
// rectangles are all in its pixels (origin bottom-left, y up), whatever the window's real size;
// the backends letterbox it into the window.
namespace mt {

struct Screen {
  static constexpr int width = 1280;
  static constexpr int height = 720;
};

}  // namespace mt
