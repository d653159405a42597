/*
 * Paints a draw list through an SDL renderer. Draw blackens the output, fills the canvas rectangle
 * with the list's clear colour, clips to it and hands the items to DrawItem in list order, text
 * being laid out into an item first. DrawItem converts vertices to window coordinates and asks
 * TextureFor for the picture's texture, which is uploaded once and kept under the image's id. The
 * cache holds images weakly, so Sweep can tell which textures have outlived theirs.
 */
#include "engine/backend/sdl/sdl_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace mt {
namespace {

// Out-of-range values are clamped before rounding: 1.2 gives 255, and 0.5 gives 127.5, rounded to
// 128.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Must run while the renderer still exists, because SDL_DestroyRenderer frees the renderer's
// textures itself.
SdlDraw::~SdlDraw() {
  for (auto& [id, c] : textures_)
    if (c.texture) SDL_DestroyTexture(c.texture);
}

SDL_Texture* SdlDraw::TextureFor(const ImagePtr& image) {
  if (!image || image->Empty()) return nullptr;
  auto it = textures_.find(image->Id());
  if (it != textures_.end() && !it->second.image.expired()) return it->second.texture;
  SDL_Texture* t =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, image->Width(), image->Height());
  if (!t) {
    Log::Error(std::string("Texture couldn't be made: ") + SDL_GetError());
    return nullptr;
  }
  SDL_UpdateTexture(t, nullptr, image->Pixels().data(), image->Width() * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  // Getting here with an entry means its image has expired; the old texture goes before the entry
  // is overwritten, or it would leak.
  if (it != textures_.end() && it->second.texture) SDL_DestroyTexture(it->second.texture);
  textures_[image->Id()] = {image, t};
  return t;
}

void SdlDraw::Sweep() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.image.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void SdlDraw::DrawItem(const mt::DrawItem& item, const Letterbox& box) {
  if (item.vertices.empty()) return;
  SDL_Texture* tex = item.image ? TextureFor(item.image) : nullptr;
  // Without its texture a picture would come out as plain coloured triangles, so it is left out.
  if (item.image && !tex) return;
  scratch_.resize(item.vertices.size());
  for (size_t i = 0; i < item.vertices.size(); ++i) {
    const Vertex& v = item.vertices[i];
    const Vec2 w = box.CanvasToWindow(v.position);
    scratch_[i].position = {w.x, w.y};
    scratch_[i].color = {ToByte(v.color.r), ToByte(v.color.g), ToByte(v.color.b), ToByte(v.color.a)};
    scratch_[i].tex_coord = {v.uv.x, v.uv.y};
  }
  // With no index list, each three vertices in a row form one triangle.
  SDL_RenderGeometry(renderer_, tex, scratch_.data(), static_cast<int>(scratch_.size()), nullptr, 0);
}

void SdlDraw::Draw(const DrawList& list, const Letterbox& box) {
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect canvas{static_cast<int>(std::lround(box.offsetX)), static_cast<int>(std::lround(box.offsetY)),
                  static_cast<int>(std::lround(Canvas::width * box.scale)),
                  static_cast<int>(std::lround(Canvas::height * box.scale))};
  SDL_SetRenderDrawColor(renderer_, ToByte(list.clearColor.r), ToByte(list.clearColor.g), ToByte(list.clearColor.b),
                         255);
  SDL_RenderFillRect(renderer_, &canvas);
  SDL_RenderSetClipRect(renderer_, &canvas);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  for (const mt::DrawItem& item : list.items) {
    if (item.kind == DrawKind::Text) {
      if (text_) DrawItem(LayoutText(item.text, box.scale, *text_), box);
    } else {
      DrawItem(item, box);
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (++frames_ % 120 == 0) Sweep();
}

}  // namespace mt
