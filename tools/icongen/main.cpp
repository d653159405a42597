// Writes the app's icon as PNG files in the sizes desktops look for:
//   icongen OUT  →  OUT/<n>x<n>/apps/musictoy.png for n in 16 24 32 48 64 128 256
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/render/png.h"
#include "engine/render/theme.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: icongen OUT\n");
    return 2;
  }
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / name / "apps";
    std::filesystem::create_directories(dir);
    if (!mt::WritePng((dir / "musictoy.png").string(), mt::MakeAppIcon(size))) return 1;
  }
  return 0;
}
