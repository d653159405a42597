#pragma once
// The turntable disc: it spins by itself, a single finger on it holds it still or drags it
// forwards and backwards, and a drag plays the console's scratch sounds.
#include <string>

#include "app/instruments/game_dj.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

namespace musictoy {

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
  // Vinyl: the disc carries the playing song itself. Its rate follows the disc (forwards, backwards,
  // held still) instead of the scratch sounds, and is back to normal at rest.
  bool vinyl = false;
  // The fastest the song is dragged, either way, in times its normal speed.
  static constexpr float kMaxVinylRate = 4;

  const char* ClassName() const override { return "Scratch"; }
  void Start() override;
  void Update() override;

  void ScratchSound();
  void SetVinyl(bool on);
  // The song's rate under the disc: sign × moveSpeed, within ±kMaxVinylRate.
  float VinylRate() const;

  void OnDisable() override;

 private:
  void MovingDisc();
  void CalculateSign();
  // Applies the vinyl rate to the main loop voice; once the song turns at its own speed again,
  // the player's transport is set to where the song now is, so beats that join keep to it.
  void DriveSong();

  float delay = 0;
  float spd = 0;
  int lastSign = 1;
  int lastLastSign = 0;
  std::string direction;
  std::string lastDireciton;
  bool canChange = false;
  mt::Ref<GameDJ> GS;
  mt::Ref<AudioPlayer> AS;
  // Frames to wait, after the song came back to its own speed, before the transport is set to it
  // (the mixer ramps a change across one block); -1 when nothing is to be set.
  int realignIn_ = -1;
  mt::DecorativeStep idleSpin_;
};

}  // namespace musictoy
