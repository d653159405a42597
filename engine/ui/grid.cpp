/*
 * Places the children that take a cell by writing x and y of their local positions and leaving z
 * alone. LateUpdate serves a repositionNow request once.
 */
#include "engine/ui/grid.h"

#include <algorithm>

#include "engine/core/game_object.h"

namespace mt {

void Grid::LateUpdate() {
  if (!repositionNow) return;
  repositionNow = false;
  Reposition();
}

void Grid::Reposition() {
  // Two walks over the children (count, then place) rather than a list of the cells.
  const GameObject* o = GetGameObject();
  auto takesCell = [&](const GameObject* c) { return !c->IsDestroyed() && (!hideInactive || c->ActiveSelf()); };
  int n = 0;
  for (size_t k = 0; k < o->ChildCount(); ++k)
    if (takesCell(o->Child(k))) ++n;
  if (n == 0) return;
  const int cols = maxPerLine > 0 ? std::min(maxPerLine, n) : n;
  // Rounds up: 7 cells at 3 to a line make (7 + 2) / 3 = 3 rows.
  const int rows = (n + cols - 1) / cols;
  float ox = 0, oy = 0;
  if (centered) {
    // Three columns of 200 start at -200, so their centres are -200, 0 and 200.
    ox = -(cols - 1) * cellWidth * 0.5f;
    oy = (rows - 1) * cellHeight * 0.5f;
  }
  int i = 0;
  for (size_t k = 0; k < o->ChildCount(); ++k) {
    GameObject* c = o->Child(k);
    if (!takesCell(c)) continue;
    const int col = maxPerLine > 0 ? i % maxPerLine : i;
    const int row = maxPerLine > 0 ? i / maxPerLine : 0;
    Vec3& p = c->transform.localPosition;
    p.x = ox + col * cellWidth;
    p.y = oy - row * cellHeight;
    ++i;
  }
}

}  // namespace mt
