/*
 * Moves a linear factor between 0 and 1, eases it and hands the result to the subclass's Apply.
 * Each Update uses up the delay, advances the factor by the frame's share of the duration, then
 * samples it. Play leaves the factor alone, so a tween reversed midway turns back from where it
 * stands.
 */
#include "engine/ui/tween.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/widget.h"

namespace mt {

float Tweener::Ease(float f) const {
  switch (method) {
    case TweenMethod::Linear: return f;
    case TweenMethod::EaseIn: return f * f;
    case TweenMethod::EaseOut: return 1 - (1 - f) * (1 - f);
    // The halves meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875.
    case TweenMethod::EaseInOut: return f < 0.5f ? 2 * f * f : 1 - 2 * (1 - f) * (1 - f);
  }
  return f;
}

void Tweener::Play(bool forward) {
  direction_ = forward ? 1.0f : -1.0f;
  delayArmed_ = true;
  SetEnabled(true);
}

void Tweener::ResetToBeginning() {
  factor_ = direction_ < 0 ? 1.0f : 0.0f;
  delayArmed_ = true;
  Sample(factor_);
}

void Tweener::Sample(float factor) {
  factor = factor < 0 ? 0 : (factor > 1 ? 1 : factor);
  Apply(Ease(factor));
}

bool Tweener::WaitDelay(float& dt) {
  if (delayArmed_) {
    delayArmed_ = false;
    // Read here rather than in Play, so a delay set between Play and the next Update still counts.
    delayLeft_ = delay;
  }
  if (delayLeft_ > 0) {
    delayLeft_ -= dt;
    if (delayLeft_ > 0) return true;
    // The overshoot moves the tween in this same frame: 0.1 left and a dt of 0.25 leave 0.15.
    dt = -delayLeft_;
    delayLeft_ = 0;
  }
  return false;
}

bool Tweener::Advance(double step, double eps) {
  factor_ += step * direction_;
  switch (style) {
    case TweenStyle::Once:
      if (factor_ >= 1 - eps && direction_ > 0) {
        factor_ = 1;
        return true;
      }
      // Without the direction test, a forward tween still at 0 after a zero time step would end at
      // once.
      if (factor_ <= eps && direction_ < 0) {
        factor_ = 0;
        return true;
      }
      break;
    case TweenStyle::Loop:
      if (factor_ > 1) factor_ -= std::floor(factor_);
      // The floor of a negative factor is below it, so -0.25 wraps to 0.75.
      if (factor_ < 0) factor_ -= std::floor(factor_);
      break;
    case TweenStyle::PingPong:
      if (factor_ > 1) {
        // 1.2 reflects to 0.8; a step too long for one reflection is clamped below.
        factor_ = 2 - factor_;
        direction_ = -direction_;
      } else if (factor_ < 0) {
        factor_ = -factor_;
        direction_ = -direction_;
      }
      factor_ = factor_ < 0 ? 0 : (factor_ > 1 ? 1 : factor_);
      break;
  }
  return false;
}

void Tweener::Update() {
  float dt = ignoreTimeScale ? Time::UnscaledDeltaTime() : Time::DeltaTime();
  if (WaitDelay(dt)) return;
  // A zero duration finishes on the first frame, even at time scale 0.
  const double step = duration > 0 ? static_cast<double>(dt) / duration : 2.0;
  // As with the engine's timed waits, an end due "exactly now" must not slip a frame.
  const double eps = duration > 0 ? 1e-6 / duration : 0;
  const bool finished = Advance(step, eps);
  Sample(static_cast<float>(factor_));
  if (finished) {
    SetEnabled(false);
    onFinished.Run();
  }
}

void TweenPosition::Apply(float t) {
  Vec3 p = Mix(from, to, t);
  if (worldSpace)
    GetTransform().SetPosition(p);
  else
    GetTransform().localPosition = p;
}

void TweenScale::Apply(float t) { GetTransform().localScale = Mix(from, to, t); }

void TweenAlpha::Apply(float t) {
  if (auto* w = GetComponent<Widget>()) w->alpha = Mix(from, to, t);
}

void TweenColor::Apply(float t) {
  if (auto* w = GetComponent<Widget>())
    w->color = {Mix(from.r, to.r, t), Mix(from.g, to.g, t), Mix(from.b, to.b, t), Mix(from.a, to.a, t)};
}

}  // namespace mt
