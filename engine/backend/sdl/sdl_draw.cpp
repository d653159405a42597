/*
 * Turns a draw list into SDL geometry and repaints only the parts of the kept picture that
 * changed. Show leads: it asks HoldsPicture whether the last frame can be drawn over, gets the
 * damaged rects by comparing the new list with shown_, and hands them to Redraw, which clips to
 * each rect and sends the items reaching into it through DrawItem. shown_, shownBounds_ and laid_
 * go together by item index, so they must describe the same list whenever Redraw runs.
 */
#include "engine/backend/sdl/sdl_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

namespace mt {
namespace {

// Clamping comes first because a colour outside 0..1 would not fit a byte; 0.5 gives 127.5,
// rounded to 128.
Uint8 ToByte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

// Textures belong to the renderer, so this has to run before the renderer is destroyed.
SdlDraw::~SdlDraw() {
  if (target_) SDL_DestroyTexture(target_);
  for (auto& [id, c] : textures_)
    if (c.texture) SDL_DestroyTexture(c.texture);
}

// Finds the texture by the image's id and makes one on a miss. The cache holds the image weakly,
// so an entry never keeps a picture alive; null means an empty image or a failed creation.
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
  // An expired entry under the same id still owns its old texture, which would leak once the entry
  // is overwritten below.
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
  // Without its texture the item would come out as plain coloured triangles, so it is left out.
  if (item.image && !tex) return;
  scratch_.resize(item.vertices.size());
  for (size_t i = 0; i < item.vertices.size(); ++i) {
    const Vertex& v = item.vertices[i];
    const Vec2 w = box.CanvasToWindow(v.position);
    scratch_[i].position = {w.x, w.y};
    scratch_[i].color = {ToByte(v.color.r), ToByte(v.color.g), ToByte(v.color.b), ToByte(v.color.a)};
    scratch_[i].tex_coord = {v.uv.x, v.uv.y};
  }
  // No index list is passed: each three vertices in a row make one triangle.
  SDL_RenderGeometry(renderer_, tex, scratch_.data(), static_cast<int>(scratch_.size()), nullptr, 0);
}

// Presents three marks and reads the back buffer after the last. With two swapped buffers the read
// finds 2, with three it finds 1; only a buffer that outlives its present still shows 3. A failed
// read counts as not kept.
bool SdlDraw::BackBufferKept() {
#ifdef __EMSCRIPTEN__
  // A page's presents reach the screen only once the frame hands the thread back to the browser,
  // which then clears the canvas's buffer (WebGL keeps no drawing buffer): the probe below would
  // see its own last clear and wrongly call it kept.
  return false;
#endif
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // Three blacks nobody can tell apart: a chain of two or three buffers shows an earlier one.
  for (Uint8 mark : {Uint8{1}, Uint8{2}, Uint8{3}}) {
    SDL_SetRenderDrawColor(renderer_, mark, mark, mark, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }
  Uint8 px[4]{};
  const SDL_Rect corner{0, 0, 1, 1};
  if (SDL_RenderReadPixels(renderer_, &corner, SDL_PIXELFORMAT_RGBA32, px, 4) != 0) return false;
  return px[0] == 3 && px[1] == 3 && px[2] == 3;
}

bool SdlDraw::HoldsPicture(const Letterbox& box) {
  if (keep_ == Keep::Unknown) {
    keep_ = BackBufferKept() ? Keep::BackBuffer : Keep::Target;
    Log::Info(keep_ == Keep::BackBuffer ? "Window picture: kept in the back buffer"
                                        : "Window picture: kept in a target texture");
  }
  // The size isn't compared here: in this mode a resize has to come through Invalidate, which
  // makes Show redraw everything.
  if (keep_ == Keep::BackBuffer) return drawn_;
  if (target_ && targetW_ == box.windowWidth && targetH_ == box.windowHeight) return drawn_;
  if (target_) SDL_DestroyTexture(target_);
  target_ = nullptr;
  drawn_ = false;
  // With no target, Show draws the whole frame straight to the output, and drawn_ stays false so
  // that the next one is whole too.
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, box.windowWidth,
                              box.windowHeight);
  if (!target_) return false;
  // The copy to the output must replace what is there, pixel for pixel, so it neither blends nor
  // filters.
  SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(target_, SDL_ScaleModeNearest);
  targetW_ = box.windowWidth;
  targetH_ = box.windowHeight;
  return false;
}

// Inside each rect: the bars black, the canvas in the clear colour, then every item that reaches
// into it, in order, clipped to it.
void SdlDraw::Redraw(const DrawList& list, const std::vector<PixelRect>& rects, const Letterbox& box) {
  const SDL_Rect canvas{static_cast<int>(std::lround(box.offsetX)), static_cast<int>(std::lround(box.offsetY)),
                        static_cast<int>(std::lround(Canvas::width * box.scale)),
                        static_cast<int>(std::lround(Canvas::height * box.scale))};
  const PixelRect canvasRect{canvas.x, canvas.y, canvas.x + canvas.w, canvas.y + canvas.h};
  for (const PixelRect& r : rects) {
    const SDL_Rect area{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
    SDL_RenderSetClipRect(renderer_, &area);
    // Black and the clear colour must overwrite the old picture; blending comes back on only for
    // the items.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderFillRect(renderer_, &area);
    const PixelRect inside = r.Intersection(canvasRect);
    if (inside.Empty()) continue;
    const SDL_Rect clip{inside.x0, inside.y0, inside.x1 - inside.x0, inside.y1 - inside.y0};
    SDL_RenderSetClipRect(renderer_, &clip);
    SDL_SetRenderDrawColor(renderer_, ToByte(list.clearColor.r), ToByte(list.clearColor.g), ToByte(list.clearColor.b),
                           255);
    // Fills the whole canvas rect, but the clip confines it to the damaged part.
    SDL_RenderFillRect(renderer_, &canvas);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    for (size_t i = 0; i < list.items.size(); ++i) {
      // Both arrays are indexed like list.items, so Show stores the new bounds before it calls
      // this.
      if (!shownBounds_[i].Intersects(inside)) continue;
      DrawItem(list.items[i].kind == DrawKind::Text ? laid_[i] : list.items[i], box);
    }
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
}

bool SdlDraw::Show(DrawList list, const Letterbox& box) {
  // HoldsPicture is asked first, even when the output was lost, because it also makes the target
  // for the current size.
  const bool holds = HoldsPicture(box) && !lost_;
  if (holds && list == shown_) return false;
  const PixelRect whole{0, 0, box.windowWidth, box.windowHeight};
  std::vector<PixelRect> bounds = ItemBounds(list, box, text_, laid_);
  std::vector<PixelRect> rects{whole};
  // Needs the old list and bounds, so it has to come before the moves below overwrite them.
  if (holds) rects = Damage(shown_, shownBounds_, list, bounds, whole);
  // Past half the window, one pass over all of it costs less than many clipped ones.
  int64_t area = 0;
  for (const PixelRect& r : rects) area += r.Area();
  // For an 800 by 600 window of 480000 pixels, rects adding up to 250000 double to 500000, so the
  // whole window is drawn once.
  if (area * 2 > whole.Area()) rects = {whole};
  shown_ = std::move(list);
  shownBounds_ = std::move(bounds);
  if (rects.empty()) return false;  // what changed lies outside the window
  if (target_) SDL_SetRenderTarget(renderer_, target_);
  Redraw(shown_, rects, box);
  if (target_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    // The whole target is copied even after a small repair, since the output's own buffer can't be
    // relied on to hold the rest.
    SDL_RenderCopy(renderer_, target_, nullptr, nullptr);
  }
  drawn_ = keep_ == Keep::BackBuffer || target_ != nullptr;
  lost_ = false;
  // Counts only frames that were drawn, so textures of vanished images may linger for up to 120 of
  // them.
  if (++frames_ % 120 == 0) Sweep();
  return true;
}

}  // namespace mt
