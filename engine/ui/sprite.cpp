/*
 * Creates sliced sprites in one call and writes a sprite's picture and fill as dump text.
 */
#include "engine/ui/sprite.h"

#include <cstdio>

#include "engine/core/game_object.h"

namespace mt {

std::string QuoteForDump(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // The backslash is escaped too, so a backslash followed by an n in the text stays distinct
    // from a real newline.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

Sprite* AddSprite(GameObject* o, const std::string& picture, int w, int h, Color color, int depth) {
  auto* s = o->AddComponent<Sprite>();
  s->spriteName = picture;
  s->SetDimensions(w, h);
  s->color = color;
  s->depth = depth;
  s->type = SpriteType::Sliced;
  return s;
}

std::string Sprite::DumpInfo() const {
  char fill[32];
  std::snprintf(fill, sizeof fill, "%.2f", fillAmount.Value());
  return "sprite=" + QuoteForDump(spriteName) + " fill=" + fill;
}

}  // namespace mt
