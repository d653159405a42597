/*
 * Turns the live scene into a flat list of draw items. BuildDrawList has Collect gather the active
 * drawables from the object tree, sorts them by order, and passes each to MakeItem, which picks
 * the builder for its kind. Sprite shapes start as convex polygons in the widget's own space, are
 * cut by the fill, and only then are projected to the canvas and split into triangles. A builder
 * that returns false has its item discarded, so it may leave that item half filled.
 */
#include "engine/render/scene_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/camera.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "engine/render/theme.h"
#include "engine/ui/label.h"
#include "engine/ui/sprite.h"

namespace mt {
namespace {

using Poly = std::vector<LocalVertex>;

enum class Kind { Sprite, Text, Mesh, Particles };

// The kind must match the component's real class, since MakeItem relies on it for an unchecked
// static_cast.
struct Drawable {
  int order;
  int sequence;
  Kind kind;
  Component* component;
};

// Parents are listed before their children, which is what later gives ties their hierarchy order.
// An inactive or destroyed object ends the walk there, so its whole subtree is left out.
void Collect(GameObject* o, std::vector<Drawable>& out, int& seq) {
  if (!o->ActiveSelf() || o->IsDestroyed()) return;
  for (auto& owned : o->Components()) {
    Component* c = owned.get();
    if (!c->IsActiveAndEnabled()) continue;
    if (auto* s = dynamic_cast<Sprite*>(c)) {
      out.push_back({s->depth, seq++, Kind::Sprite, c});
    } else if (auto* t = dynamic_cast<TextWidget*>(c)) {
      out.push_back({t->depth, seq++, Kind::Text, c});
    } else if (auto* m = dynamic_cast<MeshRenderer*>(c)) {
      out.push_back({m->sortingOrder, seq++, Kind::Mesh, c});
    } else if (dynamic_cast<ParticleSystem*>(c)) {
      auto* r = o->GetComponent<ParticleSystemRenderer>();
      // A disabled renderer hides the particles, whereas a missing one still draws them at order
      // 0.
      if (r && !r->IsActiveAndEnabled()) continue;
      out.push_back({r ? r->sortingOrder : 0, seq++, Kind::Particles, c});
    }
  }
  for (GameObject* child : o->Children()) Collect(child, out, seq);
}

// Keeps the part of a convex polygon where n·p + d >= 0.
Poly Clip(const Poly& in, Vec2 n, float d) {
  // Walks the edges from a to b, keeping each inside corner and adding a point wherever an edge
  // crosses the line. An empty polygon stays empty, so clips can be chained.
  Poly out;
  const size_t count = in.size();
  for (size_t i = 0; i < count; ++i) {
    const LocalVertex& a = in[i];
    const LocalVertex& b = in[(i + 1) % count];
    const float da = n.x * a.position.x + n.y * a.position.y + d;
    const float db = n.x * b.position.x + n.y * b.position.y + d;
    if (da >= 0) out.push_back(a);
    if ((da >= 0) != (db >= 0)) {
      // The signed distances give the crossing: da = 3 and db = -1 put it at 0.75 of the edge. The
      // uv uses the same share, so the picture is cut off and not squeezed.
      const float t = da / (da - db);
      out.push_back({a.position + (b.position - a.position) * t, a.uv + (b.uv - a.uv) * t});
    }
  }
  return out.size() >= 3 ? out : Poly{};
}

Poly Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  // y up in the widget, v down in the picture: the bottom edge samples v0 (larger v).
  return {{{x0, y0}, {u0, v0}}, {{x1, y0}, {u1, v0}}, {{x1, y1}, {u1, v1}}, {{x0, y1}, {u0, v1}}};
}

// The sprite's quads before any fill: nine for a sliced picture with borders (the borders kept
// unstretched, shrunk where the sprite is smaller than they are), else one for the whole sprite.
std::vector<Poly> SpriteQuads(const Sprite& s, const Image* pic) {
  const float hw = s.width * 0.5f, hh = s.height * 0.5f;
  std::vector<Poly> polys;
  const ImageBorder b = pic ? pic->border : ImageBorder{};
  if (!(s.type == SpriteType::Sliced && pic && (b.left || b.right || b.top || b.bottom))) {
    polys.push_back(Quad(-hw, -hh, hw, hh, 0, 1, 1, 0));
    return polys;
  }
  float l = b.left, r = b.right, bo = b.bottom, t = b.top;
  // Both borders shrink by one factor so that they just meet: 20 + 20 on a width of 30 gives k =
  // 0.75 and 15 each.
  if (l + r > s.width) {
    const float k = s.width / (l + r);
    l *= k;
    r *= k;
  }
  if (bo + t > s.height) {
    const float k = s.height / (bo + t);
    bo *= k;
    t *= k;
  }
  const float xs[4] = {-hw, -hw + l, hw - r, hw};
  const float ys[4] = {-hh, -hh + bo, hh - t, hh};
  // The picture is cut at the original borders, not the shrunken ones, so a squeezed corner still
  // shows its whole border. The v values fall as ys rises.
  const float us[4] = {0, b.left / float(pic->Width()), 1 - b.right / float(pic->Width()), 1};
  const float vs[4] = {1, 1 - b.bottom / float(pic->Height()), b.top / float(pic->Height()), 0};
  // Cells without area are skipped, such as the left column when that border is 0.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      if (xs[i + 1] > xs[i] && ys[j + 1] > ys[j])
        polys.push_back(Quad(xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1]));
  return polys;
}

// A radial fill: wedges of at most a quarter turn are convex, so each is the base polygons cut by
// two half-planes through the centre.
std::vector<Poly> RadialFill(const Sprite& s, const std::vector<Poly>& polys) {
  std::vector<Poly> out;
  // A fill of 0.6 is 216 degrees, made of wedges 0-90, 90-180 and 180-216. The small margin in the
  // loop keeps rounding from adding a sliver, and a fill of 0 gives no wedge.
  const float total = s.fillAmount * 2 * kPi;
  for (float a0 = 0; a0 < total - 1e-6f; a0 += kPi / 2) {
    const float a1 = std::min(total, a0 + kPi / 2);
    const float sx = s.invertFill ? -1.0f : 1.0f;
    // Angles start at the top and run clockwise, or anticlockwise when inverted through the
    // mirrored x. n0 keeps what lies past the wedge's start and n1 what lies before its end.
    const Vec2 d0{sx * std::sin(a0), std::cos(a0)}, d1{sx * std::sin(a1), std::cos(a1)};
    Vec2 n0{d0.y, -d0.x}, n1{-d1.y, d1.x};
    // Mirroring swaps the sides of both lines, so the normals are turned round to face into the
    // wedge again.
    if (s.invertFill) {
      n0 = {-n0.x, -n0.y};
      n1 = {-n1.x, -n1.y};
    }
    for (const Poly& p : polys) {
      Poly q = Clip(Clip(p, n0, 0), n1, 0);
      if (!q.empty()) out.push_back(std::move(q));
    }
  }
  return out;
}

// A horizontal or vertical fill: the polygons cut at the filled share, the empty ones dropped.
std::vector<Poly> LinearFill(const Sprite& s, std::vector<Poly> polys) {
  const float hw = s.width * 0.5f, hh = s.height * 0.5f;
  const float f = s.fillAmount;
  // Cuts every polygon in place; those wholly outside become empty and are removed at the end.
  auto keep = [&](Vec2 n, float d) {
    for (Poly& p : polys) p = Clip(p, n, d);
  };
  // With a width of 100 and a fill of 0.3, the plain cut keeps x <= -20, the left 30 units, and
  // the inverted one keeps x >= 20. Vertical fills work alike from the bottom, or from the top
  // when inverted.
  if (s.fillMethod == FillMethod::Horizontal) {
    if (!s.invertFill)
      keep({-1, 0}, -hw + f * s.width);
    else
      keep({1, 0}, -(hw - f * s.width));
  } else {
    if (!s.invertFill)
      keep({0, -1}, -hh + f * s.height);
    else
      keep({0, 1}, -(hh - f * s.height));
  }
  std::vector<Poly> out;
  for (Poly& p : polys)
    if (!p.empty()) out.push_back(std::move(p));
  return out;
}

}  // namespace

// A size of zero or less yields nothing, so the helpers can count on positive extents. A fill of 1
// or more skips the cutting.
std::vector<Poly> SpritePolygons(const Sprite& s, const Image* pic) {
  if (s.width <= 0 || s.height <= 0) return {};
  std::vector<Poly> polys = SpriteQuads(s, pic);
  if (s.fillAmount >= 1) return polys;
  if (s.fillMethod == FillMethod::Radial360) return RadialFill(s, polys);
  return LinearFill(s, std::move(polys));
}

namespace {

bool Project(const CameraView& view, Vec3 world, Vec2& out) {
  const Vec3 s = view.WorldToScreenPoint(world);
  if (s.z < view.nearClip * 0.5f) return false;  // behind the camera
  out = {s.x, s.y};
  return true;
}

// Appends the polygons as triangles. One point behind the camera drops the whole object, as
// nothing is clipped against the near plane; triangles already appended go with the discarded
// item.
bool EmitPolys(const std::vector<Poly>& polys, const Transform& t, const CameraView& view, Color c, DrawItem& item) {
  const WorldPose frame = t.GetWorldPose();  // once for all of an object's points
  size_t triangles = 0;
  // Counted ahead so that the vertices need one allocation: a polygon of n corners makes n - 2
  // triangles.
  for (const Poly& p : polys)
    if (p.size() >= 3) triangles += p.size() - 2;
  item.vertices.reserve(item.vertices.size() + triangles * 3);
  std::vector<Vertex> v;
  for (const Poly& p : polys) {
    v.resize(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      if (!Project(view, frame.TransformPoint({p[i].position.x, p[i].position.y, 0}), v[i].position)) return false;
      v[i].uv = p[i].uv;
      v[i].color = c;
    }
    // A fan around the first corner, valid because the polygons are convex; a quad becomes 0-1-2
    // and 0-2-3.
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      item.vertices.push_back(v[0]);
      item.vertices.push_back(v[i]);
      item.vertices.push_back(v[i + 1]);
    }
  }
  return true;
}

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Divides half the screen's height by the world units it covers. In perspective that grows with
// depth: 300 pixels over a depth of 300 at a 90 degree view is 1 pixel a unit. The depth must not
// be zero.
float PixelsPerUnit(const CameraView& view, float depth) {
  const float halfH = view.screenSize.y * 0.5f;
  if (view.orthographic) return halfH / view.orthographicSize;
  return halfH / (depth * std::tan(view.fieldOfView * 0.5f * kDeg2Rad));
}

// The item of each kind of drawable; false when it draws nothing this frame.
bool SpriteItem(const Sprite& s, const CameraView& view, DrawItem& item) {
  // Fetched before the polygons are made, because its borders decide how a sliced sprite is
  // divided.
  if (!s.spriteName.empty()) item.image = Theme::Get(s.spriteName);
  const Color c = s.DrawColor();
  if (c.a <= 0) return false;
  return EmitPolys(SpritePolygons(s, item.image.get()), s.GetTransform(), view, c, item);
}

// A text's outline goes into the list ahead of it: the text in the outline's colour, a pixel and
// a half off in the four diagonals.
bool TextItem(const TextWidget& t, const CameraView& view, DrawItem& item, DrawList& list) {
  const Color c = t.DrawColor();
  if (t.text.empty() || c.a <= 0) return false;
  bool visible = true;
  auto world = t.WorldCorners();
  for (int i = 0; i < 4; ++i) visible = visible && Project(view, world[i], item.text.box[i]);
  // Must come before the outline, whose copies go straight into the list and would stay there
  // after a false return.
  if (!visible) return false;
  item.kind = DrawKind::Text;
  item.text.text = t.text;
  item.text.fontSize = t.fontSize;
  item.text.bold = t.bold;
  item.text.alignment = t.alignment;
  if (t.outlineColor.a > 0) {
    // The offset grows with the text: 1.5 pixels at size 20, 3 at size 40.
    const float k = 1.5f * t.fontSize / 20.0f;
    DrawItem outline = item;
    // Multiplied by the text's own alpha so that the outline fades along with it.
    outline.text.color = Color{t.outlineColor.r, t.outlineColor.g, t.outlineColor.b, t.outlineColor.a * c.a};
    for (Vec2 off : {Vec2{-k, -k}, Vec2{k, -k}, Vec2{k, k}, Vec2{-k, k}}) {
      for (int i = 0; i < 4; ++i) outline.text.box[i] = item.text.box[i] + off;
      list.items.push_back(outline);
    }
  }
  item.text.color = c;
  return true;
}

bool MeshItem(const MeshRenderer& m, const CameraView& view, DrawItem& item) {
  // An unset material draws nothing, even though its default colour is opaque white.
  if (!m.material || m.material.color.a <= 0) return false;
  if (!m.material.picture.empty()) item.image = Theme::Get(m.material.picture);
  const float hx = m.size.x * 0.5f, hy = m.size.y * 0.5f;
  std::vector<Poly> quad{Quad(-hx, -hy, hx, hy, 0, 1, 1, 0)};
  return EmitPolys(quad, m.GetTransform(), view, m.material.color, item);
}

// Each particle a square facing the screen, sized by its depth, in the renderer's picture and tint.
bool ParticlesItem(const ParticleSystem& ps, const CameraView& view, DrawItem& item) {
  auto* r = ps.GetComponent<ParticleSystemRenderer>();
  Color tint = Color::White();
  std::string pic = "glow";
  if (r && r->material) {
    tint = r->material.color;
    if (!r->material.picture.empty()) pic = r->material.picture;
  }
  item.image = Theme::Get(pic);
  const WorldPose frame = ps.GetTransform().GetWorldPose();
  for (const Particle& p : ps.Particles()) {
    const Vec3 s = view.WorldToScreenPoint(frame.TransformPoint(p.position));
    // Only this particle is left out, unlike a sprite, which vanishes whole. The test also comes
    // before the division by depth.
    if (s.z < view.nearClip * 0.5f) continue;
    // Half the side in pixels: size 24 at 2 pixels a unit reaches 24 to each side.
    const float half = ps.SizeAt(p) * PixelsPerUnit(view, s.z) * 0.5f;
    const Color c = Multiply(ps.ColorAt(p), tint);
    const Vertex bl{{s.x - half, s.y - half}, {0, 1}, c}, br{{s.x + half, s.y - half}, {1, 1}, c};
    const Vertex tr{{s.x + half, s.y + half}, {1, 0}, c}, tl{{s.x - half, s.y + half}, {0, 0}, c};
    item.vertices.insert(item.vertices.end(), {bl, br, tr, bl, tr, tl});
  }
  return !item.vertices.empty();
}

// Only text receives the list, since its outline needs items of its own besides the one returned.
bool MakeItem(const Drawable& d, const CameraView& view, DrawItem& item, DrawList& list) {
  switch (d.kind) {
    case Kind::Sprite: return SpriteItem(*static_cast<Sprite*>(d.component), view, item);
    case Kind::Text: return TextItem(*static_cast<TextWidget*>(d.component), view, item, list);
    case Kind::Mesh: return MeshItem(*static_cast<MeshRenderer*>(d.component), view, item);
    case Kind::Particles: return ParticlesItem(*static_cast<ParticleSystem*>(d.component), view, item);
  }
  return false;
}

}  // namespace

DrawList BuildDrawList() {
  DrawList list;
  Engine* engine = Engine::Current();
  // Without a current engine the result is an empty list with the default black background.
  if (!engine) return list;
  if (Camera* cam = Camera::Main()) list.clearColor = cam->backgroundColor;
  const CameraView view = Camera::MainView();

  std::vector<Drawable> all;
  int seq = 0;
  for (GameObject* root : engine->Roots()) Collect(root, all, seq);
  // Stability matters: equal orders must keep the sequence in which Collect found them.
  std::stable_sort(all.begin(), all.end(), [](const Drawable& a, const Drawable& b) { return a.order < b.order; });

  for (const Drawable& d : all) {
    DrawItem item;
    // Outlines were added during MakeItem, so the text's own item lands after them and is drawn on
    // top.
    if (MakeItem(d, view, item, list)) list.items.push_back(std::move(item));
  }
  return list;
}

}  // namespace mt
