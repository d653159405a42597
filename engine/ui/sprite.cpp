#include "engine/ui/sprite.h"

#include <cstdio>

namespace mt {

std::string QuoteForDump(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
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

std::string Sprite::DumpInfo() const {
  char fill[32];
  std::snprintf(fill, sizeof fill, "%.2f", fillAmount.value());
  return "sprite=" + QuoteForDump(spriteName) + " fill=" + fill;
}

}  // namespace mt
