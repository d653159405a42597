#pragma once
// A short-lived message: its label fades from opaque to invisible over `fadeTime` seconds of game
// time from its first frame (stopped while the game clock is), then the toast removes its object.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/label.h"

namespace musictoy {

class Toast : public mt::Behaviour {
 public:
  float fadeTime = 1.0f;
  double startTime = 0;  // game clock of the first frame
  mt::Ref<mt::Label> label;

  const char* ClassName() const override { return "Toast"; }
  void Start() override;
  void Update() override;
  // Finds the label on this object and shows `text` on it.
  void SetText(const std::string& text);
};

}  // namespace musictoy
