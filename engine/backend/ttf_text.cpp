/*
 * Measures text and renders it to images with SDL_ttf. The constructor starts the library and
 * finds the regular and bold font files; Font opens them per size as needed. Measure and Render
 * each look in their own cache first and only then ask for a font, reporting failure as false or
 * null without storing it, so a later call tries again. Every cache is emptied whole once it
 * reaches its limit.
 */
#include "engine/backend/ttf_text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/app_paths.h"

namespace mt {
namespace {

constexpr size_t kMaxFonts = 24;
constexpr size_t kMaxTexts = 512;

// An empty text still yields one empty line, so Measure gives it the height of a line; "a\n\nb"
// yields three.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  if (out.empty()) out.push_back("");
  return out;
}

}  // namespace

std::string TtfText::FontPath(bool bold) {
  // An installed copy carries its fonts; otherwise the system's DejaVu.
  const std::string installed = AppPaths::InstalledDataDir();
  const std::string own = installed.empty() ? std::string() : installed + "/fonts";
  const std::string dirs[] = {own, "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                              "/usr/share/fonts/TTF"};
  const char* file = bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
  for (const std::string& d : dirs) {
    // Without an installed copy the first entry is empty, and joining it would look for the font
    // in the working directory.
    if (d.empty()) continue;
    std::filesystem::path p = std::filesystem::path(d) / file;
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return p.string();
  }
  return {};
}

TtfText::TtfText() {
  if (TTF_Init() != 0) {
    Log::Error(std::string("Text is unavailable: SDL_ttf failed to start: ") + TTF_GetError());
    return;
  }
  ready_ = true;
  paths_[0] = FontPath(false);
  paths_[1] = FontPath(true);
  if (paths_[0].empty()) Log::Error("Text is unavailable: the DejaVu Sans font (fonts-dejavu-core) is not installed");
}

// Fonts have to be closed before TTF_Quit, which runs only if TTF_Init succeeded.
TtfText::~TtfText() {
  rendered_.clear();
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  fonts_.clear();
  if (ready_) TTF_Quit();
}

// The cache owns the font: the pointer holds only until a later call empties the cache, so callers
// use it at once and don't keep it.
TTF_Font* TtfText::Font(int px, bool bold) {
  if (!ready_) return nullptr;
  auto key = std::make_pair(px, bold);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const std::string& path = paths_[bold ? 1 : 0];
  if (path.empty()) return nullptr;
  if (fonts_.size() >= kMaxFonts) {  // shrink-to-fit makes many sizes; start over rather than grow
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    fonts_.clear();
  }
  TTF_Font* f = TTF_OpenFont(path.c_str(), px);
  if (!f) {
    Log::Error("Font couldn't be opened: " + path + ": " + TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  fonts_[key] = f;
  return f;
}

bool TtfText::Measure(const std::string& text, int px, bool bold, int& width, int& height) {
  if (auto it = measured_.find(std::make_tuple(std::string_view(text), px, bold)); it != measured_.end()) {
    std::tie(width, height) = it->second;
    return true;
  }
  TTF_Font* f = Font(px, bold);
  if (!f) return false;
  int widest = 0;
  auto lines = Lines(text);
  for (const std::string& l : lines) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, l.c_str(), &w, &h) != 0) return false;
    widest = std::max(widest, w);
  }
  width = widest;
  height = TTF_FontLineSkip(f) * static_cast<int>(lines.size());
  if (measured_.size() >= kMaxTexts) measured_.clear();
  measured_.emplace(std::make_tuple(text, px, bold), std::make_pair(width, height));
  return true;
}

ImagePtr TtfText::Render(const std::string& text, int px, bool bold, TextAlignment alignment) {
  const int align = static_cast<int>(alignment);
  if (auto it = rendered_.find(std::make_tuple(std::string_view(text), px, bold, align)); it != rendered_.end())
    return it->second;
  TTF_Font* f = Font(px, bold);
  if (!f) return nullptr;
  const SDL_Color white{255, 255, 255, 255};
  SDL_Surface* s = nullptr;
  if (text.find('\n') == std::string::npos) {
    s = TTF_RenderUTF8_Blended(f, text.c_str(), white);
  } else {
    // The alignment is a setting of the shared cached font, so it is set again before each
    // multi-line render.
    TTF_SetFontWrappedAlign(f, alignment == TextAlignment::Left    ? TTF_WRAPPED_ALIGN_LEFT
                               : alignment == TextAlignment::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                                   : TTF_WRAPPED_ALIGN_CENTER);
    s = TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, 0);
  }
  if (!s) {
    Log::Error(std::string("Text couldn't be rendered: ") + TTF_GetError());
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return nullptr;
  auto img = std::make_shared<Image>(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  // Copied row by row, as the surface's pitch may be larger than the width times 4.
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(img->Pixel(0, y), static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch,
                static_cast<size_t>(rgba->w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  // Clearing drops only the cache's references; an image a caller still holds stays alive.
  if (rendered_.size() >= kMaxTexts) rendered_.clear();
  rendered_.emplace(std::make_tuple(text, px, bold, align), img);
  return img;
}

}  // namespace mt
