#include "app/rhythm/offset_calibration.h"

#include <string>

#include "app/rhythm/audio_offset.h"
#include "app/sound/sound_player.h"
#include "engine/core/time.h"
#include "engine/input/input.h"

void OffsetCalibration::Begin() {
  running_ = true;
  startAt_ = mt::Time::RealtimeSinceStartup() + leadIn;
  nextBeat_ = 0;
  beatTimes_.clear();
  taps_.clear();
  beatTimes_.reserve(static_cast<size_t>(beats));
  taps_.reserve(static_cast<size_t>(beats) * 2);
  if (status) status->SetText("Get ready: tap on every click (" + std::to_string(beats) + " clicks)");
}

void OffsetCalibration::OnPress(bool isPressed) {
  if (!isPressed || !running_) return;
  taps_.push_back(mt::Input::CurrentEventTime());
}

void OffsetCalibration::Update() {
  if (!running_) return;
  const double now = mt::Time::RealtimeSinceStartup();
  if (nextBeat_ < beats && now >= startAt_ + nextBeat_ * static_cast<double>(beatSeconds)) {
    if (SoundPlayer* player = SoundPlayer::Instance.Get()) player->PlaySound(clickClip);
    beatTimes_.push_back(now);  // the click goes out with this frame's sound
    ++nextBeat_;
    if (status) status->SetText("Tap along: click " + std::to_string(nextBeat_) + " of " + std::to_string(beats));
  }
  if (nextBeat_ >= beats && now >= startAt_ + beats * static_cast<double>(beatSeconds)) Finish();
}

void OffsetCalibration::Finish() {
  running_ = false;
  int ms = 0;
  if (!AudioOffset::Estimate(beatTimes_, taps_, beatSeconds, minTaps, ms)) {
    if (status) status->SetText("Too few taps on the clicks; the offset stays. Try again?");
    return;
  }
  const int stored = AudioOffset::Store(ms);
  if (status) status->SetText("Offset set to " + std::to_string(stored) + " ms");
  onStored.Run();
}
