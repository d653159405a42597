/*
 * Runs one calibration round: Begin clears both time lists, Update plays the clicks and notes
 * their times, OnPress gathers tap times, and Finish turns the two lists into an offset. Taps
 * outside a running round are dropped.
 */
#include "app/rhythm/offset_calibration.h"

#include <string>

#include "app/rhythm/audio_offset.h"
#include "app/sound/sound_player.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/platform/translation.h"

namespace musictoy {

void OffsetCalibration::Begin() {
  running_ = true;
  startAt_ = mt::Time::RealtimeSinceStartup() + leadIn;
  nextBeat_ = 0;
  beatTimes_.clear();
  taps_.clear();
  beatTimes_.reserve(static_cast<size_t>(beats));
  taps_.reserve(static_cast<size_t>(beats) * 2);
  if (status) status->SetText(mt::Tr("Get ready: tap on every click ({0} clicks)", {std::to_string(beats)}));
}

void OffsetCalibration::OnPress(bool isPressed) {
  if (!isPressed || !running_) return;
  taps_.push_back(mt::Input::CurrentEventTime());
}

void OffsetCalibration::Update() {
  if (!running_) return;
  const double now = mt::Time::RealtimeSinceStartup();
  // Due times count from startAt_, not from the previous click, so a late frame doesn't delay the
  // clicks after it: at 0.6 s a beat, the third is due at startAt_ + 1.2.
  if (nextBeat_ < beats && now >= startAt_ + nextBeat_ * static_cast<double>(beatSeconds)) {
    if (SoundPlayer* player = SoundPlayer::Instance.Get()) player->PlaySound(clickClip);
    beatTimes_.push_back(now);  // the click goes out with this frame's sound
    ++nextBeat_;
    if (status)
      status->SetText(mt::Tr("Tap along: click {0} of {1}", {std::to_string(nextBeat_), std::to_string(beats)}));
  }
  // One more beat passes after the last click so that late taps on it still count: with 8 beats
  // the round ends at 4.8 s, the last click being due at 4.2.
  if (nextBeat_ >= beats && now >= startAt_ + beats * static_cast<double>(beatSeconds)) Finish();
}

void OffsetCalibration::Finish() {
  running_ = false;
  int ms = 0;
  if (!AudioOffset::Estimate(beatTimes_, taps_, beatSeconds, minTaps, ms)) {
    if (status) status->SetText(mt::Tr("Too few taps on the clicks; the offset stays. Try again?"));
    return;
  }
  const int stored = AudioOffset::Store(ms);
  if (status) status->SetText(mt::Tr("Offset set to {0} ms", {std::to_string(stored)}));
  onStored.Run();
}

}  // namespace musictoy
