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
  std::vector<GameObject*> cells;
  for (GameObject* c : gameObject()->Children())
    if (!c->IsDestroyed() && (!hideInactive || c->activeSelf())) cells.push_back(c);
  const int n = static_cast<int>(cells.size());
  if (n == 0) return;
  const int cols = maxPerLine > 0 ? std::min(maxPerLine, n) : n;
  const int rows = (n + cols - 1) / cols;
  float ox = 0, oy = 0;
  if (centered) {
    ox = -(cols - 1) * cellWidth * 0.5f;
    oy = (rows - 1) * cellHeight * 0.5f;
  }
  for (int i = 0; i < n; ++i) {
    const int col = maxPerLine > 0 ? i % maxPerLine : i;
    const int row = maxPerLine > 0 ? i / maxPerLine : 0;
    Vec3& p = cells[i]->transform.localPosition;
    p.x = ox + col * cellWidth;
    p.y = oy - row * cellHeight;
  }
}

}  // namespace mt
