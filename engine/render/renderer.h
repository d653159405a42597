#pragma once
// Renderers draw with a material in the same order as widgets: a renderer's sortingOrder counts
// like a widget's depth (higher on top; ties in hierarchy order).
#include "engine/core/component.h"
#include "engine/render/material.h"

namespace mt {

class Renderer : public Behaviour {
 public:
  Material material;
  int sortingOrder = 0;
  const char* ClassName() const override { return "Renderer"; }
  std::string DumpInfo() const override;
};

// A flat quad of `size` world units centred on its object, facing along the object's z axis.
class MeshRenderer : public Renderer {
 public:
  Vec2 size{100, 100};
  const char* ClassName() const override { return "MeshRenderer"; }
};

// Draws the particles of the ParticleSystem on the same object with its material (the picture
// "glow" when the material has none).
class ParticleSystemRenderer : public Renderer {
 public:
  const char* ClassName() const override { return "ParticleSystemRenderer"; }
};

}  // namespace mt
