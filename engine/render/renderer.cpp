/*
 * Describes a renderer for dumps by its material's name, or picture when unnamed.
 */
#include "engine/render/renderer.h"

#include "engine/ui/sprite.h"

namespace mt {

std::string Renderer::DumpInfo() const {
  if (!material) return "material=none";
  return "material=" + QuoteForDump(material.name.empty() ? material.picture : material.name);
}

}  // namespace mt
