#include "engine/render/software_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ui/canvas.h"

namespace mt {
namespace {

struct Px {
  float x, y;
};

float Edge(Px a, Px b, Px p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// With the triangle wound so that its area is positive, pixels exactly on a top or left edge
// belong to it and those on the other edges do not: shared edges are drawn once.
bool TopLeft(Px a, Px b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  return (dy == 0 && dx > 0) || dy < 0;
}

// A pixel index kept within [lo, hi] while still a float: converting a NaN or a far-off coordinate
// (a vertex just in front of the camera) to int is undefined.
int PixelWithin(float v, int lo, int hi) {
  if (!(v > static_cast<float>(lo))) return lo;
  if (!(v < static_cast<float>(hi))) return hi;
  return static_cast<int>(v);
}

#if !defined(__SSE2__)
void Sample(const Image& img, float u, float v, float out[4]) {
  const float x = u * img.Width() - 0.5f, y = v * img.Height() - 0.5f;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  const int w = img.Width() - 1, h = img.Height() - 1;
  const int xa = std::clamp(x0, 0, w), xb = std::clamp(x0 + 1, 0, w);
  const int ya = std::clamp(y0, 0, h), yb = std::clamp(y0 + 1, 0, h);
  const uint8_t *p00 = img.Pixel(xa, ya), *p10 = img.Pixel(xb, ya), *p01 = img.Pixel(xa, yb), *p11 = img.Pixel(xb, yb);
  for (int i = 0; i < 4; ++i) {
    const float top = p00[i] + (p10[i] - p00[i]) * fx;
    const float bottom = p01[i] + (p11[i] - p01[i]) * fx;
    out[i] = (top + (bottom - top) * fy) / 255.0f;
  }
}
#endif

#if defined(__SSE2__)
// The pixel's four channels as four lanes. Each lane below does, in the same order, the single
// precision operations the scalar code does on its channel (no operation is fused or reordered),
// so the bytes that come out are the same.
inline __m128i Lanes(const uint8_t* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), zero), zero);
}

// Sample, four channels at once.
inline __m128 Sample4(const Image& img, float u, float v) {
  const float x = u * img.Width() - 0.5f, y = v * img.Height() - 0.5f;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const __m128 fx = _mm_set1_ps(x - x0), fy = _mm_set1_ps(y - y0);
  const int w = img.Width() - 1, h = img.Height() - 1;
  const int xa = std::clamp(x0, 0, w), xb = std::clamp(x0 + 1, 0, w);
  const int ya = std::clamp(y0, 0, h), yb = std::clamp(y0 + 1, 0, h);
  const __m128i p00 = Lanes(img.Pixel(xa, ya)), p10 = Lanes(img.Pixel(xb, ya));
  const __m128i p01 = Lanes(img.Pixel(xa, yb)), p11 = Lanes(img.Pixel(xb, yb));
  const __m128 top = _mm_add_ps(_mm_cvtepi32_ps(p00), _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(p10, p00)), fx));
  const __m128 bottom = _mm_add_ps(_mm_cvtepi32_ps(p01), _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(p11, p01)), fx));
  return _mm_div_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy)), _mm_set1_ps(255.0f));
}

// std::clamp(v, 0, 1) lane by lane, NaN kept as std::clamp keeps it.
inline __m128 Clamp01(__m128 v) { return _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), v)); }

inline __m128 ColorLanes(const Color& c) { return _mm_setr_ps(c.r, c.g, c.b, c.a); }
#endif

}  // namespace

Image SoftwareRasterizer::Render(const DrawList& list, int width, int height) {
  Image target(width, height, Color::Black());
  Redraw(list, target, {0, 0, width, height});
  return target;
}

void SoftwareRasterizer::Redraw(const DrawList& list, Image& target, const PixelRect& region) {
  Clear(list, target, region);
  DrawOver(list, target, region, 0, list.items.size());
}

namespace {

// The canvas's pixels in a letterboxed target of `width`×`height`, inside `region`.
PixelRect CanvasWithin(int width, int height, const PixelRect& region) {
  const Letterbox box = Letterbox::Fit(width, height);
  const int cx0 = static_cast<int>(std::lround(box.offsetX)), cy0 = static_cast<int>(std::lround(box.offsetY));
  const int cx1 = static_cast<int>(std::lround(box.offsetX + Canvas::width * box.scale));
  const int cy1 = static_cast<int>(std::lround(box.offsetY + Canvas::height * box.scale));
  return region.Intersection({0, 0, width, height}).Intersection({cx0, cy0, cx1, cy1});
}

}  // namespace

void SoftwareRasterizer::Clear(const DrawList& list, Image& target, const PixelRect& region) {
  const int width = target.Width(), height = target.Height();
  const PixelRect area = region.Intersection({0, 0, width, height});
  if (area.Empty()) return;
  // The canvas area takes the clear colour; the bars stay black.
  const PixelRect canvas = CanvasWithin(width, height, area);
  Color clear = list.clearColor;
  clear.a = 1;
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      const bool inCanvas = x >= canvas.x0 && x < canvas.x1 && y >= canvas.y0 && y < canvas.y1;
      target.SetColor(x, y, inCanvas ? clear : Color::Black());
    }
}

void SoftwareRasterizer::DrawOver(const DrawList& list, Image& target, const PixelRect& region, size_t first,
                                  size_t end) {
  const int width = target.Width(), height = target.Height();
  const Letterbox box = Letterbox::Fit(width, height);
  const PixelRect canvas = CanvasWithin(width, height, region);
  if (canvas.Empty()) return;
  clip_ = {canvas.x0, canvas.y0, canvas.x1, canvas.y1};
  for (size_t i = first; i < std::min(end, list.items.size()); ++i) {
    const DrawItem& item = list.items[i];
    if (item.kind == DrawKind::Text) {
      if (!text_) continue;
      DrawItem laid = LayoutText(item.text, box.scale, *text_);
      if (!laid.vertices.empty()) DrawTriangles(target, laid, box);
    } else {
      DrawTriangles(target, item, box);
    }
  }
}

void SoftwareRasterizer::DrawTriangles(Image& target, const DrawItem& item, const Letterbox& box) {
  const Image* img = item.image.get();
  if (img && img->Empty()) return;
  for (size_t t = 0; t + 2 < item.vertices.size(); t += 3) {
    const Vertex* v[3] = {&item.vertices[t], &item.vertices[t + 1], &item.vertices[t + 2]};
    Px p[3];
    for (int i = 0; i < 3; ++i) {
      Vec2 w = box.CanvasToWindow(v[i]->position);
      if (snap_) w = {std::round(w.x * 256.0f) / 256.0f, std::round(w.y * 256.0f) / 256.0f};
      p[i] = {w.x, w.y};
    }
    float area = Edge(p[0], p[1], p[2]);
    if (area == 0) continue;
    if (area < 0) {
      std::swap(p[1], p[2]);
      std::swap(v[1], v[2]);
      area = -area;
    }
    // Drawing stays inside the canvas: nothing spills into the letterbox bars.
    const int x0 = PixelWithin(std::floor(std::min({p[0].x, p[1].x, p[2].x})), clip_.x0, clip_.x1);
    const int x1 = PixelWithin(std::ceil(std::max({p[0].x, p[1].x, p[2].x})), clip_.x0 - 1, clip_.x1 - 1);
    const int y0 = PixelWithin(std::floor(std::min({p[0].y, p[1].y, p[2].y})), clip_.y0, clip_.y1);
    const int y1 = PixelWithin(std::ceil(std::max({p[0].y, p[1].y, p[2].y})), clip_.y0 - 1, clip_.y1 - 1);
    const bool tl0 = TopLeft(p[1], p[2]), tl1 = TopLeft(p[2], p[0]), tl2 = TopLeft(p[0], p[1]);
    // One colour for the whole triangle (the usual case) is taken as it is, so that interpolation
    // rounding never makes neighbouring triangles of one quad differ.
    const bool flat = v[0]->color == v[1]->color && v[1]->color == v[2]->color;
#if defined(__SSE2__)
    const __m128 c0 = ColorLanes(v[0]->color), c1 = ColorLanes(v[1]->color), c2 = ColorLanes(v[2]->color);
    const __m128 colourLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 oneInAlpha = _mm_setr_ps(0, 0, 0, 1.0f);
#endif
    for (int y = y0; y <= y1; ++y) {
      bool entered = false;
      for (int x = x0; x <= x1; ++x) {
        const Px c{x + 0.5f, y + 0.5f};
        const float w0 = Edge(p[1], p[2], c), w1 = Edge(p[2], p[0], c), w2 = Edge(p[0], p[1], c);
        const bool inside = w0 >= 0 && w1 >= 0 && w2 >= 0 && (w0 != 0 || tl0) && (w1 != 0 || tl1) && (w2 != 0 || tl2);
        if (!inside) {
          if (entered) break;  // a triangle's row is one run of pixels
          continue;
        }
        entered = true;
        const float b0 = w0 / area, b1 = w1 / area, b2 = w2 / area;
#if defined(__SSE2__)
        __m128 src = flat ? c0
                          : _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(b0)), _mm_mul_ps(c1, _mm_set1_ps(b1))),
                                       _mm_mul_ps(c2, _mm_set1_ps(b2)));
        if (img) {
          const float u = v[0]->uv.x * b0 + v[1]->uv.x * b1 + v[2]->uv.x * b2;
          const float vv = v[0]->uv.y * b0 + v[1]->uv.y * b1 + v[2]->uv.y * b2;
          src = _mm_mul_ps(src, Sample4(*img, u, vv));
        }
        const __m128 clamped = Clamp01(src);
        const float a = _mm_cvtss_f32(_mm_shuffle_ps(clamped, clamped, _MM_SHUFFLE(3, 3, 3, 3)));
        if (a <= 0) continue;
        uint8_t* d = target.Pixel(x, y);
        // Colour channels: clamp(src) * a * 255 + d * (1 - a); alpha: a * 255 + d * (1 - a) (its
        // lane multiplies 1 by a, which is a); each plus a half, truncated.
        const __m128 over = _mm_or_ps(_mm_and_ps(clamped, colourLanes), oneInAlpha);
        const __m128 va = _mm_set1_ps(a);
        const __m128 out = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(over, va), _mm_set1_ps(255.0f)),
                                                 _mm_mul_ps(_mm_cvtepi32_ps(Lanes(d)), _mm_set1_ps(1 - a))),
                                      _mm_set1_ps(0.5f));
        const __m128i bytes = _mm_cvttps_epi32(out);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), _mm_setzero_si128());
        const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
        std::memcpy(d, &word, 4);
#else
        float src[4];
        if (flat) {
          src[0] = v[0]->color.r;
          src[1] = v[0]->color.g;
          src[2] = v[0]->color.b;
          src[3] = v[0]->color.a;
        } else {
          src[0] = v[0]->color.r * b0 + v[1]->color.r * b1 + v[2]->color.r * b2;
          src[1] = v[0]->color.g * b0 + v[1]->color.g * b1 + v[2]->color.g * b2;
          src[2] = v[0]->color.b * b0 + v[1]->color.b * b1 + v[2]->color.b * b2;
          src[3] = v[0]->color.a * b0 + v[1]->color.a * b1 + v[2]->color.a * b2;
        }
        if (img) {
          const float u = v[0]->uv.x * b0 + v[1]->uv.x * b1 + v[2]->uv.x * b2;
          const float vv = v[0]->uv.y * b0 + v[1]->uv.y * b1 + v[2]->uv.y * b2;
          float tex[4];
          Sample(*img, u, vv, tex);
          for (int i = 0; i < 4; ++i) src[i] *= tex[i];
        }
        const float a = std::clamp(src[3], 0.0f, 1.0f);
        if (a <= 0) continue;
        uint8_t* d = target.Pixel(x, y);
        for (int i = 0; i < 3; ++i) {
          const float out = std::clamp(src[i], 0.0f, 1.0f) * a * 255.0f + d[i] * (1 - a);
          d[i] = static_cast<uint8_t>(out + 0.5f);  // out is never negative: truncation rounds
        }
        d[3] = static_cast<uint8_t>(a * 255.0f + d[3] * (1 - a) + 0.5f);
#endif
      }
    }
  }
}

}  // namespace mt
