#pragma once
// Text is turned into pictures by a backend (SDL2_ttf) behind this interface; the layout of the
// picture inside its widget is shared by both rasterisers.
#include <string>
#include <vector>

#include "engine/render/draw_list.h"

namespace mt {

class TextRasterizer {
 public:
  virtual ~TextRasterizer() = default;
  // Size in pixels of the text at `pixelSize` pixels per em.
  virtual bool Measure(const std::string& text, int pixelSize, bool bold, int& width, int& height) = 0;
  // White text on a transparent picture (the run's colour tints it); null on failure.
  virtual ImagePtr Render(const std::string& text, int pixelSize, bool bold, TextAlignment alignment) = 0;
};

// The pixel size a text of `fontSize` canvas pixels per em is drawn at, on a target of
// `pixelsPerUnit` pixels per canvas pixel, in a box `boxWidth` canvas pixels wide: its own size,
// shrunk so that it fits the width. 0 when it can't be measured.
int FittedPixelSize(const std::string& text, int fontSize, bool bold, float boxWidth, float pixelsPerUnit,
                    TextRasterizer& rasterizer);

// Lays a run out for a target of `pixelsPerUnit` pixels per canvas pixel: picks the pixel size
// (shrunk so the text fits the box's width), renders it and returns the textured quad as two
// triangles in canvas pixels. Empty when there is nothing to draw.
DrawItem LayoutText(const TextRun& run, float pixelsPerUnit, TextRasterizer& text);

}  // namespace mt
