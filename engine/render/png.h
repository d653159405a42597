#pragma once
// PNG files through libpng. Failures are logged and reported by the return value.
#include <string>

#include "engine/render/image.h"

namespace mt {

bool WritePng(const std::string& path, const Image& image);
bool ReadPng(const std::string& path, Image& out);

}  // namespace mt
