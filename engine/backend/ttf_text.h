#pragma once
// Text pictures through SDL2_ttf with the DejaVu Sans fonts (Latin and Cyrillic). Works without a
// window: both the SDL renderer and the software rasteriser use it. Fonts, measured sizes and
// rendered texts are cached.
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "engine/render/text.h"

typedef struct _TTF_Font TTF_Font;

namespace mt {

// Orders the text caches' keys by a view of their text, so a lookup with a view copies nothing.
// (Comparing a tuple of std::string with one of std::string_view directly is not portable.)
struct TextKeyLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return AsView(a) < AsView(b);
  }
  template <class First, class... Rest>
  static std::tuple<std::string_view, Rest...> AsView(const std::tuple<First, Rest...>& t) {
    return std::apply(
        [](const First& first, const Rest&... rest) {
          return std::tuple<std::string_view, Rest...>(std::string_view(first), rest...);
        },
        t);
  }
};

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
  std::string paths_[2];  // regular, bold: looked up once, not on every new size
  std::map<std::pair<int, bool>, TTF_Font*> fonts_;
  // Every frame lays every text out again, so both caches are looked up with a view of the text
  // (TextKeyLess): a hit copies nothing and asks SDL_ttf nothing.
  std::map<std::tuple<std::string, int, bool>, std::pair<int, int>, TextKeyLess> measured_;
  std::map<std::tuple<std::string, int, bool, int>, ImagePtr, TextKeyLess> rendered_;
};

}  // namespace mt
