#pragma once
// Turns the current engine's scene into a draw list: every active, enabled sprite, text widget,
// mesh renderer and particle system, sorted by depth / sortingOrder (higher on top) with ties in
// hierarchy order, projected through the main camera (or the canvas camera) onto the canvas.
#include "engine/render/draw_list.h"

namespace mt {

class Sprite;

DrawList BuildDrawList();

// The polygons of a sprite in its local plane (pixels around its centre) with their picture
// coordinates, after slicing and fill; exposed for tests.
struct LocalVertex {
  Vec2 position;
  Vec2 uv;
};
std::vector<std::vector<LocalVertex>> SpritePolygons(const Sprite& sprite, const Image* picture);

}  // namespace mt
