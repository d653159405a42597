#pragma once
// Draws a draw list with an SDL_Renderer: blended geometry with per-vertex colours and linear
// filtering, the canvas letterboxed into the renderer's output and clipped to it. Pictures become
// textures once and are dropped when their pictures are gone.
//
// The picture is kept between frames, and a new frame is drawn into it only where it differs from
// the last (engine/render/damage.h): a glow that breathes redraws its own square, not the window,
// which on a software GL is most of a frame's cost. It is kept in the back buffer where that
// survives a present (a software GL, SDL's software renderer: tried once, at the first frame),
// else in a target texture copied to the output each frame.
#include <SDL.h>

#include <unordered_map>

#include "engine/render/damage.h"
#include "engine/render/draw_list.h"
#include "engine/render/text.h"
#include "engine/ui/canvas.h"

namespace mt {

class SdlDraw {
 public:
  enum class Keep { Unknown, BackBuffer, Target };
  // `keep` Unknown: tried at the first frame; tests may name the way.
  SdlDraw(SDL_Renderer* renderer, TextRasterizer* text, Keep keep = Keep::Unknown)
      : renderer_(renderer), text_(text), keep_(keep) {}
  ~SdlDraw();
  SdlDraw(const SdlDraw&) = delete;
  SdlDraw& operator=(const SdlDraw&) = delete;

  // Draws `list` where it differs from the frame shown last (all of it after Invalidate or a new
  // size) and puts the picture on the renderer's output; false when nothing differed and nothing
  // was drawn. The caller presents.
  bool Show(DrawList list, const Letterbox& box);
  // The window lost what it showed (exposed, resized): the next Show puts the picture up again.
  void Invalidate() { lost_ = true; }

 private:
  // Whether the picture of the last frame is still there to draw over; makes the target texture
  // for this size when the picture lives in one.
  bool HoldsPicture(const Letterbox& box);
  bool BackBufferKept();
  void Redraw(const DrawList& list, const std::vector<PixelRect>& rects, const Letterbox& box);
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
  Keep keep_;
  SDL_Texture* target_ = nullptr;  // Keep::Target's picture; none where targets are unsupported
  int targetW_ = 0, targetH_ = 0;
  bool lost_ = true;    // the output must be put up again
  bool drawn_ = false;  // target_ holds shown_
  DrawList shown_;
  std::vector<PixelRect> shownBounds_;
  std::vector<mt::DrawItem> laid_;  // this frame's texts, laid out
};

}  // namespace mt
