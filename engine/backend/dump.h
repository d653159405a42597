#pragma once
// One line per scene object, depth first from the roots:
//   PATH active|inactive [Class Class ...] INFO... rect=X,Y,W,H depth=D alpha=A [events]
//       [font=N [bold] [left|right]]
// INFO is each component's own state (a label's text="...", a sprite's sprite="..." fill=F); the
// rectangle is the first widget's box on the canvas in whole pixels (bottom-left corner, size),
// then that widget's depth, the alpha it is drawn with (its colour's, its own and its parents'),
// "events" when it takes touches, and for an object with a text widget that text's size in canvas
// pixels per em, "bold", and its alignment when it is not centred.
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace mt {

std::string DumpLine(const GameObject& object);
std::vector<std::string> DumpScene(const Engine& engine);

}  // namespace mt
