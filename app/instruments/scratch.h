#pragma once
// The turntable disc: it spins by itself, a single finger on it holds it still or drags it
// forwards and backwards, and a drag plays the console's scratch sounds.
#include <string>

#include "app/instruments/game_dj.h"
#include "engine/input/input.h"

class Scratch : public mt::Behaviour {
 public:
  static constexpr const char* kDiscTag = "Disc";
  static constexpr float kRayLength = 100;

  // Gain of the turning speed: degrees a second at rest are 2 × speed.
  float speed = 90;
  // 1 at rest, 0 while held, the finger's speed × 0.005 while dragged.
  float moveSpeed = 1;
  int sign = 1;
  bool isMoving = false;
  // The touch of the last drag event.
  mt::Touch signTouch{};

  const char* ClassName() const override { return "Scratch"; }
  void Start() override;
  void Update() override;

  void ScratchSound();

 private:
  void MovingDisc();
  void CalculateSign();

  float delay = 0;
  float spd = 0;
  int lastSign = 1;
  int lastLastSign = 0;
  std::string direction;
  std::string lastDireciton;
  bool canChange = false;
  mt::Ref<GameDJ> GS;
  mt::Ref<AudioPlayer> AS;
};
