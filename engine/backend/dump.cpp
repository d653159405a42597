/*
 * Turns the live scene into text. DumpScene starts Walk at each root, and Walk writes a parent's
 * line before those of its children.
 */
#include "engine/backend/dump.h"

#include <cmath>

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
  // Gathered apart from the class names so that it can follow the closing bracket.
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
    // lround takes halves away from zero: 10.5 gives 11.
    Rect r = w->ScreenRect();
    line += " rect=" + std::to_string(std::lround(r.x)) + "," + std::to_string(std::lround(r.y)) + "," +
            std::to_string(std::lround(r.width)) + "," + std::to_string(std::lround(r.height));
  }
  return line;
}

std::vector<std::string> DumpScene(const Engine& engine) {
  std::vector<std::string> out;
  for (GameObject* r : engine.Roots()) Walk(*r, out);
  return out;
}

}  // namespace mt
