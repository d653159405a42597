#pragma once
// A note of the game mode, falling along its pad (lane), and the hit/miss popup shown on a pad.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/tween.h"

namespace musictoy {

class SoundButton;

class Point : public mt::Behaviour {
 public:
  int32_t lineNum = 0;
  int32_t min_X = 0;
  int32_t max_X = 0;

  const char* ClassName() const override { return "Point"; }
  void SetLine(int _num);
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // Judges the note for a press on `sb`; true for a hit. The note's position is taken at the
  // moment of the press (the input event's time), not at the frame that handles it.
  bool Check(SoundButton* sb);
  void GoodMiss(bool isGood, mt::Transform* _tr);
  void TweenEnd();

  bool judged() const { return wasClick; }
  // The note's local x at a moment of the game clock, from its tween's straight-line motion.
  float XAtGameTime(double gameTime) const;

 private:
  bool wasClick = false;
  double sampledAt_ = -1;  // game time of the position the tween last set
};

class GoodAndMiss : public mt::Behaviour {
 public:
  mt::Ref<mt::GameObject> good;
  mt::Ref<mt::GameObject> miss;

  const char* ClassName() const override { return "GoodAndMiss"; }
  void Init(bool isGood);
  void EndTween();
};

}  // namespace musictoy
