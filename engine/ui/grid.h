#pragma once
// Lays its active children out in cells, in child order: left to right, `maxPerLine` to a row
// (0: one row), rows going down. The first cell's centre is at the grid's origin unless `centered`
// puts the whole block's centre there. It lays out on its first frame (unless repositionOnStart is
// cleared), whenever Reposition() is called, and on the LateUpdate after `repositionNow` is set.
#include "engine/core/component.h"

namespace mt {

class Grid : public Behaviour {
 public:
  float cellWidth = 200;
  float cellHeight = 200;
  int maxPerLine = 0;
  bool repositionNow = false;
  bool hideInactive = true;  // inactive children take no cell
  bool centered = false;
  bool repositionOnStart = true;

  const char* ClassName() const override { return "Grid"; }
  void Start() override {
    if (repositionOnStart) Reposition();
  }
  void LateUpdate() override;
  void Reposition();
};

}  // namespace mt
