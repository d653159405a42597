#include "engine/backend/dump.h"

#include <cmath>
#include <cstdio>

#include "engine/ui/label.h"
#include "engine/ui/widget.h"

namespace mt {
namespace {

void Walk(const GameObject& o, std::vector<std::string>& out) {
  out.push_back(DumpLine(o));
  // Skipping a destroyed child leaves out everything below it too.
  for (GameObject* c : o.Children())
    if (!c->IsDestroyed()) Walk(*c, out);
}

}  // namespace

std::string DumpLine(const GameObject& o) {
  std::string line = o.Path() + (o.ActiveInHierarchy() ? " active" : " inactive") + " [";
  std::string info;
  bool first = true;
  for (auto& c : o.Components()) {
    if (!first) line += ' ';
    first = false;
    line += c->ClassName();
    std::string i = c->DumpInfo();
    if (!i.empty()) info += " " + i;
  }
  line += "]" + info;
  if (const Widget* w = o.GetComponent<Widget>()) {
    Rect r = w->ScreenRect();
    line += " rect=" + std::to_string(std::lround(r.x)) + "," + std::to_string(std::lround(r.y)) + "," +
            std::to_string(std::lround(r.width)) + "," + std::to_string(std::lround(r.height));
    // How it is drawn: its depth, the alpha it is drawn with, whether it takes touches, and for
    // a text its size per em and weight (what layout checks need to tell what covers what).
    char alpha[16];
    std::snprintf(alpha, sizeof alpha, "%.2f", w->DrawColor().a);
    line += " depth=" + std::to_string(w->depth) + " alpha=" + alpha;
    if (w->acceptsEvents) line += " events";
    if (const auto* t = o.GetComponent<TextWidget>()) {  // a text beside a sprite too (a face and its words)
      line += " font=" + std::to_string(t->fontSize) + (t->bold ? " bold" : "");
      if (t->alignment != TextAlignment::Center) line += t->alignment == TextAlignment::Left ? " left" : " right";
    }
  }
  return line;
}

std::vector<std::string> DumpScene(const Engine& engine) {
  std::vector<std::string> out;
  for (GameObject* r : engine.Roots()) Walk(*r, out);
  return out;
}

}  // namespace mt
