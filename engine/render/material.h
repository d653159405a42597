#pragma once
// What a renderer draws with: a colour, optionally tinting a theme picture. A default-made
// material is empty (no material set); any material made with a name or colour is set.
#include <string>

#include "engine/core/math.h"

namespace mt {

struct Material {
  Material() = default;
  Material(std::string n, Color c, std::string pic = {})
      : name(std::move(n)), color(c), picture(std::move(pic)), set_(true) {}
  static Material Colored(Color c) { return Material("", c); }

  std::string name;
  Color color = Color::White();
  std::string picture;  // theme picture; empty: a plain colour

  explicit operator bool() const { return set_; }
  bool operator==(const Material&) const = default;

 private:
  bool set_ = false;
};

}  // namespace mt
