#pragma once
// Draws a draw list with an SDL_Renderer: blended geometry with per-vertex colours and linear
// filtering, the canvas letterboxed into the renderer's output and clipped to it. Pictures become
// textures once and are dropped when their pictures are gone.
#include <SDL.h>

#include <unordered_map>

#include "engine/render/draw_list.h"
#include "engine/render/text.h"
#include "engine/ui/canvas.h"

namespace mt {

class SdlDraw {
 public:
  SdlDraw(SDL_Renderer* renderer, TextRasterizer* text) : renderer_(renderer), text_(text) {}
  ~SdlDraw();
  SdlDraw(const SdlDraw&) = delete;
  SdlDraw& operator=(const SdlDraw&) = delete;

  void Draw(const DrawList& list, const Letterbox& box);

 private:
  SDL_Texture* TextureFor(const ImagePtr& image);
  void DrawItem(const mt::DrawItem& item, const Letterbox& box);
  void Sweep();

  struct Cached {
    std::weak_ptr<const Image> image;
    SDL_Texture* texture = nullptr;
  };
  SDL_Renderer* renderer_;
  TextRasterizer* text_;
  std::unordered_map<uint64_t, Cached> textures_;
  std::vector<SDL_Vertex> scratch_;
  int frames_ = 0;
};

}  // namespace mt
