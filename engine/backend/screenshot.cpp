/*
 * Builds the current scene's draw list, rasterises it in software and saves it as a PNG; success
 * is whatever WritePng reports.
 */
#include "engine/backend/screenshot.h"

#include "engine/render/png.h"
#include "engine/render/scene_renderer.h"
#include "engine/render/software_rasterizer.h"

namespace mt {

Image RenderScene(int width, int height, TextRasterizer* text) {
  SoftwareRasterizer raster(text);
  return raster.Render(BuildDrawList(), width, height);
}

bool WriteScreenshot(const std::string& path, int width, int height, TextRasterizer* text) {
  return WritePng(path, RenderScene(width, height, text));
}

}  // namespace mt
