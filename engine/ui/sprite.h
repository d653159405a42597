#pragma once
// A picture of the theme (engine/render/theme.h) drawn over the widget's rectangle, tinted by its
// colour. Sliced sprites keep the picture's borders unstretched (rounded corners stay round). A
// fill below 1 shows only part of the picture: from the left (horizontal), from the bottom
// (vertical), or clockwise from twelve o'clock (radial).
#include <string>

#include "engine/ui/widget.h"

namespace mt {

enum class SpriteType { Simple, Sliced };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Sprite : public Widget {
 public:
  std::string spriteName;
  SpriteType type = SpriteType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  Fraction fillAmount = 1;
  // Horizontal: fill from the right; vertical: from the top; radial: anticlockwise.
  bool invertFill = false;

  const char* ClassName() const override { return "Sprite"; }
  std::string DumpInfo() const override;
  void SetSprite(const std::string& name) { spriteName = name; }
};

// Adds a sprite of `picture` at w × h pixels with a tint and a depth to `o`. It is sliced, so a
// picture with borders keeps its corners round at any size (one without borders draws whole).
Sprite* AddSprite(GameObject* o, const std::string& picture, int w, int h, Color color, int depth);

// Quotes a text for dumps: "..." with \" \\ and \n escaped.
std::string QuoteForDump(const std::string& text);

}  // namespace mt
