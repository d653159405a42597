#pragma once
// One frame as a list of things to draw, in order, in canvas pixels (origin bottom-left, y up).
// Built from the scene by BuildDrawList (scene_renderer.h) and consumed by the two rasterisers:
// the SDL renderer of the window and the software rasteriser of headless runs and screenshots.
#include <array>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/ui/label.h"

namespace mt {

struct Vertex {
  Vec2 position;  // canvas pixels
  Vec2 uv;        // 0..1 over the picture, v = 0 at its top row
  Color color;    // multiplies the picture (or is the colour when there is none)
  bool operator==(const Vertex&) const = default;
};

struct TextRun {
  std::string text;
  int fontSize = 32;
  bool bold = false;
  TextAlignment alignment = TextAlignment::Center;
  std::array<Vec2, 4> box;  // the widget's corners: bottom-left, bottom-right, top-right, top-left
  Color color;
  bool operator==(const TextRun&) const = default;
};

enum class DrawKind { Triangles, Text };

struct DrawItem {
  DrawKind kind = DrawKind::Triangles;
  ImagePtr image;                                    // null: flat colour
  std::vector<Vertex> vertices;                      // three per triangle
  TextRun text;                                      // DrawKind::Text
  bool operator==(const DrawItem&) const = default;  // pictures compare by identity
};

struct DrawList {
  Color clearColor = Color::Black();
  std::vector<DrawItem> items;
  bool operator==(const DrawList&) const = default;
};

}  // namespace mt
