#pragma once
// Tweens: a value moved from `from` to `to` over `duration` seconds of game time (they halt while
// the time scale is 0 unless `ignoreTimeScale`). An enabled tween plays; it starts playing forward
// on its first frame, so a tween meant to wait for a PlayForward is created disabled. Playing
// once, it lands exactly on `to` (forward) or `from` (backward), disables itself and then runs
// `onFinished` once, so a finished handler may start it again.
#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace mt {

class Widget;

enum class TweenStyle { Once, Loop, PingPong };
enum class TweenMethod { Linear, EaseIn, EaseOut, EaseInOut };

class Tweener : public Behaviour {
 public:
  float duration = 1;
  float delay = 0;  // seconds before the tween moves, after each Play
  TweenStyle style = TweenStyle::Once;
  TweenMethod method = TweenMethod::Linear;
  bool ignoreTimeScale = false;
  CallbackList onFinished;

  const char* ClassName() const override { return "Tweener"; }
  void Update() override;

  void PlayForward() { Play(true); }
  void PlayReverse() { Play(false); }
  void Play(bool forward);
  void Toggle() { Play(direction_ < 0); }
  // Back to the start of the current direction (0 forward, 1 backward), applied at once.
  void ResetToBeginning();
  // Applies the value for a factor in 0..1 (0 = from, 1 = to).
  void Sample(float factor);

  float TweenFactor() const { return static_cast<float>(factor_); }
  bool IsForward() const { return direction_ > 0; }

 protected:
  // `t` is the eased factor; t == 0 and t == 1 must give `from` and `to` exactly.
  virtual void Apply(float t) = 0;
  static float Mix(float a, float b, float t) { return a * (1 - t) + b * t; }
  static Vec3 Mix(Vec3 a, Vec3 b, float t) { return {Mix(a.x, b.x, t), Mix(a.y, b.y, t), Mix(a.z, b.z, t)}; }

 private:
  float Ease(float f) const;
  // Counts down the delay armed by Play; true while it lasts, else `dt` is what is left of the frame.
  bool WaitDelay(float& dt);
  // Moves the factor by `step` in the style's way; true when a Once tween reached its end.
  bool Advance(double step, double eps);
  double factor_ = 0;  // summed in double: frame times must add up to the duration exactly
  float direction_ = 1;
  float delayLeft_ = 0;
  bool delayArmed_ = true;
};

// Moves the object's local position (or world position with `worldSpace`).
class TweenPosition : public Tweener {
 public:
  Vec3 from, to;
  bool worldSpace = false;
  const char* ClassName() const override { return "TweenPosition"; }

 protected:
  void Apply(float t) override;
};

class TweenScale : public Tweener {
 public:
  Vec3 from = Vec3::One(), to = Vec3::One();
  const char* ClassName() const override { return "TweenScale"; }

 protected:
  void Apply(float t) override;
};

// Fades the alpha of the object's first widget.
class TweenAlpha : public Tweener {
 public:
  float from = 1, to = 1;
  const char* ClassName() const override { return "TweenAlpha"; }

 protected:
  void Apply(float t) override;
};

// Moves the colour of the object's first widget.
class TweenColor : public Tweener {
 public:
  Color from = Color::White(), to = Color::White();
  const char* ClassName() const override { return "TweenColor"; }

 protected:
  void Apply(float t) override;
};

}  // namespace mt
