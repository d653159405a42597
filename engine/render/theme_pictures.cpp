// The built-in pictures, drawn from signed distance functions (negative inside, in pixels) so that
// every edge is anti-aliased at any picture size.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/theme.h"

namespace mt {
namespace {

struct P {
  float x, y;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
float Dot(P a, P b) { return a.x * b.x + a.y * b.y; }
float Len(P a) { return std::sqrt(Dot(a, a)); }

float Circle(P p, P c, float r) { return Len(p - c) - r; }
// The band is centred on the radius: r 57 with thickness 12 covers radii 51 to 63.
float Ring(P p, P c, float r, float thickness) { return std::abs(Len(p - c) - r) - thickness * 0.5f; }
// `half` is the full half-size, rounding included: the box is shrunk by `radius`, measured, then
// grown back. The first term of the result counts outside the shrunk box, the second inside it. At
// the centre of a 48 half-size box with radius 22 the distance is -26 - 22 = -48.
float Box(P p, P c, P half, float radius = 0) {
  P d{std::abs(p.x - c.x) - half.x + radius, std::abs(p.y - c.y) - half.y + radius};
  P o{std::max(d.x, 0.0f), std::max(d.y, 0.0f)};
  return Len(o) + std::min(std::max(d.x, d.y), 0.0f) - radius;
}
// A line with round ends of radius r. Clamping h keeps the nearest point between a and b, which
// must differ because their squared distance is the divisor.
float Segment(P p, P a, P b, float r) {
  P pa = p - a, ba = b - a;
  float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0f, 1.0f);
  return Len(P{pa.x - ba.x * h, pa.y - ba.y * h}) - r;
}
// Takes the nearest distance over the edges, kept squared until the end, and flips the sign at
// each edge crossed by a horizontal ray from p. Either winding and concave outlines such as the
// star work. It needs at least one corner, and neighbouring corners must differ.
float Polygon(P p, const std::vector<P>& v) {
  float d = Dot(p - v[0], p - v[0]);
  float s = 1;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    P e = v[j] - v[i], w = p - v[i];
    float h = std::clamp(Dot(w, e) / Dot(e, e), 0.0f, 1.0f);
    P b{w.x - e.x * h, w.y - e.y * h};
    d = std::min(d, Dot(b, b));
    // One comparison includes its end and the other does not, so a corner level with p counts for
    // one of its two edges and not for both.
    bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * std::sqrt(d);
}
float Union(float a, float b) { return std::min(a, b); }
// Negating b swaps its inside and outside, which leaves the part of a that lies outside b.
float Cut(float a, float b) { return std::max(a, -b); }
float Both(float a, float b) { return std::max(a, b); }
// Distance to alpha over a one-pixel ramp: 1 from half a pixel inside, 0.5 on the edge, 0 from
// half a pixel outside. Distances must therefore be in pixels.
float Cover(float sd) { return std::clamp(0.5f - sd, 0.0f, 1.0f); }

// Pixel centres in picture coordinates: x right, y down, the picture spanning 0..size.
template <class F>
Image Shape(int w, int h, F sdf) {
  // Pixels stay white even at alpha 0. The rasteriser interpolates colour and alpha separately, so
  // a dark transparent pixel would leave a dark fringe around the shape.
  Image img(w, h, Color{1, 1, 1, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.SetColor(x, y, {1, 1, 1, Cover(sdf(P{x + 0.5f, y + 0.5f}))});
  return img;
}

// Shape with a brightness per pixel (shading that a tint keeps).
template <class F, class G>
Image Shaded(int w, int h, F sdf, G shade) {
  Image img(w, h, Color{1, 1, 1, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      P p{x + 0.5f, y + 0.5f};
      float g = std::clamp(shade(p), 0.0f, 1.0f);
      img.SetColor(x, y, {g, g, g, Cover(sdf(p))});
    }
  return img;
}

// Alternates outer and inner corners, starting at -90 degrees, which is straight up because y runs
// down. Five points give ten corners, 36 degrees apart.
std::vector<P> Star(P c, float outer, float inner, int points) {
  std::vector<P> v;
  for (int i = 0; i < points * 2; ++i) {
    float a = kPi * i / points - kPi / 2;
    float r = i % 2 ? inner : outer;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}

// The border has to be wider than the rounded corner, or slicing would stretch part of the curve:
// rounded_rect has radius 16 within 20, button 22 within 28.
Image WithBorder(Image img, int b) {
  img.border = {b, b, b, b};
  return img;
}

// The icons' shapes use fixed coordinates with 64 as the middle, so another size here would move
// them off centre instead of scaling them.
constexpr int kIcon = 128;

}  // namespace

Image MakeAppIcon(int size) {
  const float s = static_cast<float>(size);
  const float half = s / 2;
  const Color pads[4] = {ThemeColors::accent, ThemeColors::accent2, ThemeColors::gold, Color{0.55f, 0.95f, 0.45f, 1}};
  Image img(size, size, Color::Clear());
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const P p{x + 0.5f, y + 0.5f};
      const float tile = Box(p, {half, half}, {half - s * 0.02f, half - s * 0.02f}, s * 0.2f);
      Color c = ThemeColors::background;
      // Scaling the distance makes the soft edge size / 64 pixels wide: 4 pixels at size 256, one
      // pixel at 64.
      c.a = Cover(tile * 64 / s);  // edges stay soft at every size
      // A 2 × 2 grid of rounded pads, each with a light top edge.
      for (int i = 0; i < 4; ++i) {
        // The low bit of i picks the column and the high bit the row, so pads[1] is top right and
        // pads[2] bottom left. With half-sides of 0.15 the pads span 0.17 to 0.47 and 0.53 to 0.83
        // of the tile.
        const P centre{s * (i % 2 ? 0.68f : 0.32f), s * (i / 2 ? 0.68f : 0.32f)};
        const float pad = Box(p, centre, {s * 0.15f, s * 0.15f}, s * 0.05f);
        const float cover = Cover(pad * 64 / s);
        if (cover <= 0) continue;
        // Falls from 1 at the pad's top edge to 0.75 at its bottom edge.
        const float shade = 1.0f - 0.25f * (p.y - (centre.y - s * 0.15f)) / (s * 0.3f);
        const Color pc = pads[i];
        c.r += (pc.r * shade - c.r) * cover;
        c.g += (pc.g * shade - c.g) * cover;
        c.b += (pc.b * shade - c.b) * cover;
      }
      img.SetColor(x, y, c);
    }
  return img;
}

namespace {

// A button: rounded, shaded from the top, with a darker rim.
Image ButtonFrame() {
  return WithBorder(Shaded(
                        96, 96,
                        [](P p) {
                          return Box(p, {48, 48}, {48, 48}, 22);
                        },
                        [](P p) {
                          float edge = -Box(p, {48, 48}, {48, 48}, 22);  // distance inside the outline
                          float rim = edge < 3 ? 0.78f : 1.0f;
                          return rim * (1.0f - 0.18f * p.y / 96);
                        }),
                    28);
}

// A pad: rounded, bright at its edge and darker towards the middle.
Image PadFrame() {
  return WithBorder(Shaded(
                        128, 128,
                        [](P p) {
                          return Box(p, {64, 64}, {64, 64}, 20);
                        },
                        [](P p) {
                          float edge = -Box(p, {64, 64}, {64, 64}, 20);
                          // Brightness drops from 1 to 0.92 at the end of the 6-pixel rim, then
                          // decays towards 0.72; 10 pixels further in it is about 0.79.
                          return edge < 6 ? 1.0f : 0.72f + 0.2f * std::exp(-(edge - 6) / 10);
                        }),
                    32);
}

// A record: grooves, a sheen, the centre label and the spindle hole.
Image RecordDisc() {
  const int n = 256;
  return Shaded(
      n, n,
      [](P p) {
        return Circle(p, {128, 128}, 127);
      },
      [](P p) {
        float r = Len(p - P{128, 128});
        // The hole is only painted dark; the outline above is a plain circle, so it stays opaque.
        if (r < 6) return 0.05f;   // spindle hole
        if (r < 44) return 0.95f;  // centre label
        if (r < 48) return 0.35f;
        // One groove about every 4.8 pixels of radius (2 pi / 1.3). The sheen runs twice round the
        // disc, brightest to the left and right and darkest above and below.
        float groove = 0.5f + 0.5f * std::sin(r * 1.3f);
        float sheen = 0.06f * std::cos(std::atan2(p.y - 128, p.x - 128) * 2);
        return 0.16f + 0.06f * groove + sheen;
      });
}

// A padlock: the body, the shackle and the keyhole.
Image LockIcon() {
  return Shape(kIcon, kIcon, [](P p) {
    float body = Box(p, {64, 84}, {38, 30}, 8);
    // Keeps the ring above y = 54, the top of the body. The two segments below continue it as legs
    // at 64 - 24 and 64 + 24, their radius being half the ring's thickness.
    float shackle = Both(Ring(p, {64, 50}, 24, 11), p.y - 54);
    shackle = Union(shackle, Segment(p, {40, 50}, {40, 60}, 5.5f));
    shackle = Union(shackle, Segment(p, {88, 50}, {88, 60}, 5.5f));
    float hole = Union(Circle(p, {64, 80}, 8), Box(p, {64, 92}, {3.5f, 10}));
    return Cut(Union(body, shackle), hole);
  });
}

// Plain fills: white, a disc, a ring, a soft glow and the two gradients.
void RegisterFills() {
  Theme::Register("white", [] { return Image(8, 8, Color::White()); });
  Theme::Register("circle", [] { return Shape(kIcon, kIcon, [](P p) { return Circle(p, {64, 64}, 63); }); });
  Theme::Register("ring", [] { return Shape(kIcon, kIcon, [](P p) { return Ring(p, {64, 64}, 57, 12); }); });
  Theme::Register("glow", [] {
    Image img(kIcon, kIcon, Color{1, 1, 1, 0});
    for (int y = 0; y < kIcon; ++y)
      for (int x = 0; x < kIcon; ++x) {
        float r = Len(P{x + 0.5f - 64, y + 0.5f - 64}) / 64;
        // Alpha reaches 0 at 64 pixels from the centre, so no square outline shows. Squaring it
        // softens the fall: halfway out it is 0.25.
        float a = std::clamp(1 - r, 0.0f, 1.0f);
        img.SetColor(x, y, {1, 1, 1, a * a});
      }
    return img;
  });
  Theme::Register("gradient_v", [] {
    Image img(8, 128);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 8; ++x) img.SetColor(x, y, {1, 1, 1, 1 - (y + 0.5f) / 128});
    return img;
  });
  Theme::Register("gradient_h", [] {
    Image img(128, 8);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 128; ++x) img.SetColor(x, y, {1, 1, 1, 1 - (x + 0.5f) / 128});
    return img;
  });
}

// The frames that panels, buttons, pads and slider tracks are sliced from, and the record.
void RegisterFrames() {
  Theme::Register("rounded_rect", [] {
    return WithBorder(Shape(64, 64, [](P p) { return Box(p, {32, 32}, {32, 32}, 16); }), 20);
  });
  Theme::Register("panel", [] {
    return WithBorder(Shaded(
                          96, 96,
                          [](P p) {
                            return Box(p, {48, 48}, {48, 48}, 24);
                          },
                          [](P p) { return 1.0f - 0.12f * p.y / 96; }),
                      30);
  });
  Theme::Register("button", ButtonFrame);
  Theme::Register("pad", PadFrame);
  Theme::Register("slider_track", [] {
    // The radius equals half the height, which makes both ends full half circles.
    Image img = Shape(64, 24, [](P p) { return Box(p, {32, 12}, {32, 12}, 12); });
    img.border = {14, 0, 14, 0};
    return img;
  });
  Theme::Register("disc", RecordDisc);
}

// The transport and navigation icons.
void RegisterControlIcons() {
  Theme::Register("icon_play", [] {
    // Subtracting from a distance grows the shape and rounds its corners: the tip at x = 100
    // reaches 104.
    return Shape(kIcon, kIcon, [](P p) { return Polygon(p, {{42, 30}, {42, 98}, {100, 64}}) - 4; });
  });
  Theme::Register("icon_stop", [] { return Shape(kIcon, kIcon, [](P p) { return Box(p, {64, 64}, {34, 34}, 7); }); });
  Theme::Register("icon_record", [] { return Shape(kIcon, kIcon, [](P p) { return Circle(p, {64, 64}, 38); }); });
  Theme::Register("icon_arrow_left", [] {
    return Shape(kIcon, kIcon, [](P p) {
      // The shaft starts at x = 60, inside the head whose base is at 66, so no seam shows between
      // them. The right arrow is this one mirrored about x = 64.
      return Union(Polygon(p, {{22, 64}, {66, 22}, {66, 106}}) - 3, Box(p, {84, 64}, {24, 12}, 4));
    });
  });
  Theme::Register("icon_arrow_right", [] {
    return Shape(kIcon, kIcon, [](P p) {
      return Union(Polygon(p, {{106, 64}, {62, 106}, {62, 22}}) - 3, Box(p, {44, 64}, {24, 12}, 4));
    });
  });
  Theme::Register("icon_close", [] {
    return Shape(kIcon, kIcon, [](P p) {
      return Union(Segment(p, {34, 34}, {94, 94}, 10), Segment(p, {94, 34}, {34, 94}, 10));
    });
  });
}

// The lock, the coin, the note and the star of the rewards and the menu's cards.
void RegisterRewardIcons() {
  Theme::Register("icon_lock", LockIcon);
  Theme::Register("icon_coin", [] {
    // Built once per picture and captured, not once per pixel. Its centre sits 2 below the coin's
    // because a five-pointed star reaches further up than down: here from y = 38 to about 89.
    auto star = Star({64, 66}, 28, 12, 5);
    return Shaded(
        kIcon, kIcon,
        [](P p) {
          return Circle(p, {64, 64}, 58);
        },
        [star](P p) {
          if (Ring(p, {64, 64}, 47, 5) < 0) return 0.62f;
          if (Polygon(p, star) < 0) return 0.7f;
          return 1.0f - 0.15f * p.y / 128;
        });
  });
  Theme::Register("icon_note", [] {
    return Shape(kIcon, kIcon, [](P p) {
      // An eighth note: a tilted oval head, a stem and a flag.
      float c = std::cos(-0.35f), s = std::sin(-0.35f);
      P q{(p.x - 50) * c - (p.y - 92) * s, (p.x - 50) * s + (p.y - 92) * c};
      // Dividing by the radii 21 and 14 turns the oval into a unit circle; multiplying by 14
      // brings the result back to pixels. That is exact along the short axis and about two thirds
      // of the distance just outside the long one, enough for a soft edge.
      float head = (Len(P{q.x / 21, q.y / 14}) - 1) * 14;
      float stem = Box(p, {67, 58}, {4.5f, 36});
      float flag = Segment(p, {68, 25}, {96, 52}, 6);
      return Union(Union(head, stem), flag);
    });
  });
  Theme::Register("icon_star", [] {
    auto v = Star({64, 68}, 58, 24, 5);
    return Shape(kIcon, kIcon, [v](P p) { return Polygon(p, v) - 2; });
  });
}

// The settings, home and help icons.
void RegisterMenuIcons() {
  Theme::Register("icon_gear", [] {
    return Shape(kIcon, kIcon, [](P p) {
      float d = Circle(p, {64, 64}, 40);
      for (int i = 0; i < 8; ++i) {
        float a = kPi * i / 4;
        P dir{std::cos(a), std::sin(a)};
        P q = p - P{64, 64};
        // Turning the pixel instead of the tooth lets one box serve all eight. It spans 38 to 58
        // from the centre, and its inner corners, at about 39, are hidden in the wheel of radius
        // 40.
        P r{q.x * dir.x + q.y * dir.y, -q.x * dir.y + q.y * dir.x};  // into the tooth's frame
        d = Union(d, Box(P{r.x, r.y}, {48, 0}, {10, 9}, 2));
      }
      return Cut(d, Circle(p, {64, 64}, 16));
    });
  });
  Theme::Register("icon_home", [] {
    return Shape(kIcon, kIcon, [](P p) {
      float roof = Polygon(p, {{64, 16}, {12, 64}, {116, 64}}) - 2;
      float body = Box(p, {64, 86}, {34, 26});
      // Reaches y = 114, past the body's bottom at 112, so that no thin line is left under the
      // door.
      float door = Box(p, {64, 98}, {10, 16});
      return Cut(Union(roof, body), door);
    });
  });
  Theme::Register("icon_question", [] {
    return Shape(kIcon, kIcon, [](P p) {
      float arc = Ring(p, {64, 44}, 24, 13);
      // The remaining arc ends at (64, 68), where the stem starts with a radius of half the arc's
      // thickness, so the two join evenly.
      arc = Cut(arc, Both(p.x - 64, 44 - p.y));  // drop the lower-left quarter
      float stem = Segment(p, {64, 68}, {64, 82}, 6.5f);
      float dot = Circle(p, {64, 104}, 8);
      return Union(Union(arc, stem), dot);
    });
  });
}

// An ellipse of radii rx, ry round c (close to a distance near its edge).
float Ellipse(P p, P c, float rx, float ry) {
  return (Len(P{(p.x - c.x) / rx, (p.y - c.y) / ry}) - 1) * std::min(rx, ry);
}

// The pictures of the menu's screens: a drum, a record, and lanes with notes on them.
void RegisterScreenIcons() {
  Theme::Register("icon_drum", [] {
    return Shape(kIcon, kIcon, [](P p) {
      // A snare from the side: its head, its shell and the rim between them, and two sticks above.
      const float shell =
          Union(Union(Ellipse(p, {64, 62}, 46, 14), Box(p, {64, 86}, {46, 24})), Ellipse(p, {64, 110}, 46, 12));
      const float rim = Both(std::abs(Ellipse(p, {64, 66}, 46, 14)) - 2.5f, p.y - 66);
      float lugs = Box(p, {40, 92}, {2.5f, 14});
      lugs = Union(lugs, Box(p, {64, 94}, {2.5f, 16}));
      lugs = Union(lugs, Box(p, {88, 92}, {2.5f, 14}));
      const float sticks = Union(Segment(p, {22, 10}, {62, 44}, 5), Segment(p, {106, 10}, {66, 44}, 5));
      return Union(Cut(Cut(shell, rim), lugs), sticks);
    });
  });
  Theme::Register("icon_vinyl", [] {
    return Shape(kIcon, kIcon, [](P p) {
      // A record: grooves cut into the disc, the label whole, the spindle hole through it.
      float d = Circle(p, {64, 64}, 58);
      d = Cut(d, Ring(p, {64, 64}, 48, 3));
      d = Cut(d, Ring(p, {64, 64}, 38, 3));
      d = Cut(d, Ring(p, {64, 64}, 28, 2));
      return Cut(d, Circle(p, {64, 64}, 5));
    });
  });
  Theme::Register("icon_lanes", [] {
    return Shape(kIcon, kIcon, [](P p) {
      // Three lanes, notes running down two of them, and the line they are hit on.
      float lanes = std::abs(Box(p, {28, 58}, {14, 50}, 7)) - 3;
      lanes = Union(lanes, std::abs(Box(p, {64, 58}, {14, 50}, 7)) - 3);
      lanes = Union(lanes, std::abs(Box(p, {100, 58}, {14, 50}, 7)) - 3);
      const float notes = Union(Circle(p, {64, 36}, 9), Circle(p, {28, 72}, 9));
      const float line = Box(p, {64, 118}, {56, 4}, 2);
      return Union(Union(lanes, notes), line);
    });
  });
}

}  // namespace

void RegisterBuiltinPictures() {
  RegisterFills();
  RegisterFrames();
  RegisterControlIcons();
  RegisterRewardIcons();
  RegisterMenuIcons();
  RegisterScreenIcons();
}

}  // namespace mt
