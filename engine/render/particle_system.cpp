/*
 * Runs an emitter in small fixed-limit steps. Update and Simulate both go through Advance, which
 * cuts the time into pieces for Step; Step moves and retires the live particles, then pays off the
 * emission owed through Emit. Stopping only ends the emission half of Step, so existing particles
 * continue to age.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"

namespace mt {
namespace {

// Long advances are cut into steps no longer than this, so that a hand-made Simulate(2) gives
// the same particles as two seconds of frames.
constexpr float kMaxStep = 1.0f / 60.0f;

float Mix(float a, float b, float t) { return a * (1 - t) + b * t; }

}  // namespace

std::string ParticleSystem::DumpInfo() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "particles=%d%s", ParticleCount(), playing_ ? " playing" : "");
  return buf;
}

void ParticleSystem::Awake() {
  if (playOnAwake) playing_ = true;
}

void ParticleSystem::Update() { Advance(Time::DeltaTime()); }

void ParticleSystem::Play() { playing_ = true; }

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::Clear() {
  particles_.clear();
  emitDebt_ = 0;
}

void ParticleSystem::Simulate(float seconds, bool withChildren, bool restart) {
  if (restart) {
    Clear();
    time_ = 0;
    playing_ = true;
  }
  Advance(seconds);
  if (!withChildren) return;
  // Children are advanced without recursion, so a system deeper down is not advanced again by each
  // one above it.
  for (ParticleSystem* ps : GetGameObject()->GetComponentsInChildren<ParticleSystem>())
    if (ps != this) ps->Simulate(seconds, false, restart);
}

void ParticleSystem::Advance(float seconds) {
  // Kept in double so that many subtractions add little error; a remainder up to 1e-7, zero or
  // negative time takes no step.
  double left = seconds;
  while (left > 1e-7) {
    const double dt = std::min<double>(left, kMaxStep);
    Step(static_cast<float>(dt));
    left -= dt;
  }
}

void ParticleSystem::Step(float dt) {
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  // Expired particles go before emission, which frees their places under maxParticles.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
  if (!playing_) return;
  time_ += dt;
  if (time_ >= duration) {
    if (loop) {
      // The overshoot is kept: 5.01 s into a 5 s cycle becomes 0.01. The lower bound avoids fmod
      // by zero.
      time_ = std::fmod(time_, std::max(duration, 1e-3f));
    } else {
      playing_ = false;
      return;
    }
  }
  // Fractions carry over between steps: 30 a second at 1/60 s adds 0.5, so every second step emits
  // one.
  emitDebt_ += static_cast<double>(emissionRate) * dt;
  while (emitDebt_ >= 1 - 1e-6) {  // thirty a second must give exactly thirty in a second
    emitDebt_ -= 1;
    Emit();
  }
}

void ParticleSystem::Emit() {
  // The caller has already paid the debt, so a full system skips particles instead of saving them
  // for a later burst.
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  Particle p;
  const float base = std::atan2(direction.y, direction.x);
  const float a = base + Random::Range(-0.5f, 0.5f) * spreadAngle * kDeg2Rad;
  const Vec3 dir{std::cos(a), std::sin(a), 0};
  if (emitRadius > 0) {
    // The square root spreads particles evenly over the disc's area; a plain factor would crowd
    // the centre.
    const float r = emitRadius * std::sqrt(Random::Value());
    const float t = Random::Range(0.0f, 2 * kPi);
    p.position = {r * std::cos(t), r * std::sin(t), 0};
  }
  p.velocity = dir * startSpeed;
  // Kept above zero because ColorAt and SizeAt divide by it.
  p.lifetime = std::max(startLifetime, 1e-3f);
  particles_.push_back(p);
}

Color ParticleSystem::ColorAt(const Particle& p) const {
  const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  return {Mix(startColor.r, endColor.r, t), Mix(startColor.g, endColor.g, t), Mix(startColor.b, endColor.b, t),
          Mix(startColor.a, endColor.a, t)};
}

float ParticleSystem::SizeAt(const Particle& p) const {
  const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  return startSize * Mix(1, endSizeFactor, t);
}

}  // namespace mt
