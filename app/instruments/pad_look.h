#pragma once
// The two looks of a pad (default and active) and the ways of showing them, chosen anew at each
// change by what the pad's object carries: a renderer (materials), a sprite widget with an active
// picture (sprite swap; launchpad pads only), or a sprite widget without one (tint).
#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"
#include "engine/ui/sprite.h"

namespace musictoy {

template <class Pad>
constexpr bool kHasSpriteSwap = requires(Pad p) {
  p.activeSprite;
};

template <class Pad>
bool UsesSpriteSwap(const Pad& pad) {
  if constexpr (kHasSpriteSwap<Pad>)
    return !pad.activeSprite.empty();
  else
    return false;
}

// First frame: take the default material from the renderer, or show the default picture, or
// remember the widget's colour as the default tint.
template <class Pad>
void InitPadLook(Pad& pad) {
  pad.curSprite = pad.GetGameObject()->template GetComponent<mt::Sprite>();
  if (auto* r = pad.GetGameObject()->template GetComponent<mt::Renderer>()) {
    if (!pad.defaultMaterial) pad.defaultMaterial = r->material;
  } else if (mt::Sprite* s = pad.curSprite.Get()) {
    if (UsesSpriteSwap(pad)) {
      if constexpr (kHasSpriteSwap<Pad>) s->SetSprite(pad.defaultSprite);
    } else {
      pad.startColor = s->color;
    }
  }
}

// The sprite part of the look: what StopLoopSound resets (a material stays as it is).
template <class Pad>
void ShowSpriteLook(Pad& pad, bool active) {
  mt::Sprite* s = pad.curSprite.Get();
  if (!s) return;
  if (UsesSpriteSwap(pad)) {
    if constexpr (kHasSpriteSwap<Pad>) s->SetSprite(active ? pad.activeSprite : pad.defaultSprite);
  } else {
    s->color = active ? mt::Color::White() : pad.startColor;
  }
}

template <class Pad>
void ShowPadLook(Pad& pad, bool active) {
  if (auto* r = pad.GetGameObject()->template GetComponent<mt::Renderer>()) {
    r->material = active ? pad.activeMaterial : pad.defaultMaterial;
    return;
  }
  ShowSpriteLook(pad, active);
}

}  // namespace musictoy
