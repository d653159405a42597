#pragma once
// A PNG of the current scene, drawn by the software rasteriser at the given size.
#include <string>

#include "engine/render/image.h"
#include "engine/render/text.h"

namespace mt {

Image RenderScene(int width, int height, TextRasterizer* text);
bool WriteScreenshot(const std::string& path, int width, int height, TextRasterizer* text);

}  // namespace mt
