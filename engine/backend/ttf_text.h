#pragma once
// Text pictures through SDL2_ttf with the DejaVu Sans fonts (Latin and Cyrillic). Works without a
// window: both the SDL renderer and the software rasteriser use it. Fonts and rendered texts are
// cached.
#include <map>
#include <string>
#include <tuple>

#include "engine/render/text.h"

typedef struct _TTF_Font TTF_Font;

namespace mt {

class TtfText : public TextRasterizer {
 public:
  TtfText();
  ~TtfText() override;
  TtfText(const TtfText&) = delete;
  TtfText& operator=(const TtfText&) = delete;

  bool Measure(const std::string& text, int pixelSize, bool bold, int& width, int& height) override;
  ImagePtr Render(const std::string& text, int pixelSize, bool bold, TextAlignment alignment) override;

  // The font file in use ("" when none was found).
  static std::string FontPath(bool bold);

 private:
  TTF_Font* Font(int pixelSize, bool bold);
  bool ready_ = false;
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  std::map<std::tuple<std::string, int, bool, int>, ImagePtr> rendered_;
};

}  // namespace mt
