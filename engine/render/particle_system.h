#pragma once
// A particle emitter. Particles live in the object's local space (they move with it), start at the
// object's origin (or within `emitRadius` of it), fly off in a direction within `spreadAngle` of
// `direction`, fall with `gravity`, and fade from startColor to endColor and grow from startSize to
// startSize × endSizeFactor over their life. The engine advances every playing system by the
// frame's game time; Simulate advances one by hand. Draws through the ParticleSystemRenderer on
// its object (engine/render/renderer.h); without one, with the picture "glow" at sorting order 0.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace mt {

struct Particle {
  Vec3 position;
  Vec3 velocity;
  float age = 0;
  float lifetime = 1;
};

class ParticleSystem : public Behaviour {
 public:
  float emissionRate = 20;  // particles per second while playing
  int maxParticles = 500;
  float duration = 5;  // seconds of one emission cycle
  bool loop = true;
  bool playOnAwake = true;
  float startLifetime = 1;
  float startSpeed = 150;  // world units (canvas pixels) per second
  float startSize = 24;
  Color startColor = Color::White();
  Color endColor{1, 1, 1, 0};
  float endSizeFactor = 1;
  Vec3 gravity;  // acceleration, units per second²
  Vec3 direction = Vec3::Up();
  float spreadAngle = 360;  // degrees around `direction` in the x-y plane
  float emitRadius = 0;

  const char* ClassName() const override { return "ParticleSystem"; }
  std::string DumpInfo() const override;
  void Awake() override;
  void Update() override;

  void Play();
  // Stops emitting; live particles play out.
  void Stop();
  void Clear();
  // Advances by `seconds`: child systems too when withChildren; from a fresh start when restart.
  void Simulate(float seconds, bool withChildren = true, bool restart = false);

  bool IsPlaying() const { return playing_; }
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& Particles() const { return particles_; }
  // Seconds into the current emission cycle.
  float GetTime() const { return time_; }
  Color ColorAt(const Particle& p) const;
  float SizeAt(const Particle& p) const;

 private:
  void Advance(float seconds);
  void Step(float dt);
  void Emit();
  std::vector<Particle> particles_;
  float time_ = 0;
  double emitDebt_ = 0;
  bool playing_ = false;
};

}  // namespace mt
