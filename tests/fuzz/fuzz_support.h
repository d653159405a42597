#pragma once
// Shared by the fuzz targets: a private folder for the files a target writes, and a quiet log.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/log.h"

namespace mt::fuzz {

inline const std::filesystem::path& ScratchDir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d = std::filesystem::temp_directory_path() / ("mt_fuzz_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    Log::SetConsoleEnabled(false);
    return d;
  }();
  return dir;
}

// Writes the input as the whole content of `name` in the scratch folder and returns its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = (ScratchDir() / name).string();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace mt::fuzz
