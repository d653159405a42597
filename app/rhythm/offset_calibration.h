#pragma once
// The tap-along that measures the audio offset: a steady click after a short lead-in; the player
// taps (presses this object) on each click; the median delay of the taps becomes the stored offset.
#include <vector>

#include "app/sound/sound_service.h"
#include "engine/core/callback_list.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/label.h"

namespace musictoy {

class OffsetCalibration : public mt::Behaviour {
 public:
  AudioClipPtr clickClip;
  int beats = 8;
  float beatSeconds = 0.6f;
  float leadIn = 1.0f;
  int minTaps = 4;
  mt::Ref<mt::Label> status;
  mt::CallbackList onStored;  // the offset changed

  const char* ClassName() const override { return "OffsetCalibration"; }
  void Begin();
  void Update() override;
  void OnPress(bool isPressed) override;
  bool running() const { return running_; }

 private:
  void Finish();
  bool running_ = false;
  double startAt_ = 0;
  int nextBeat_ = 0;
  std::vector<double> beatTimes_;
  std::vector<double> taps_;
};

}  // namespace musictoy
