#include "app/instruments/scratch.h"

#include <algorithm>

#include "engine/audio/audio_engine.h"
#include "engine/core/time.h"
#include "engine/input/camera.h"
#include "engine/input/physics.h"
#include "engine/input/screen.h"

namespace musictoy {

void Scratch::Start() {
  GS = GameDJ::Instance;
  AS = AudioPlayer::Instance;
  if (AudioPlayer* player = AS.Get())
    if (mt::AudioSource* oneShots = player->oneShotSoundsSource.Get()) oneShots->ignoreListenerPause = true;
  moveSpeed = 1;
  sign = 1;
  lastSign = 1;
}

void Scratch::Update() {
  if (delay > 0) delay -= mt::Time::DeltaTime();
  MovingDisc();
  if (vinyl || realignIn_ >= 0) DriveSong();
  if (!vinyl) ScratchSound();
}

void Scratch::OnDisable() { SetVinyl(false); }

void Scratch::SetVinyl(bool on) {
  if (vinyl == on) return;
  vinyl = on;
  if (!on) DriveSong();  // the song back at its own speed
}

float Scratch::VinylRate() const {
  return std::clamp(static_cast<float>(sign) * moveSpeed, -kMaxVinylRate, kMaxVinylRate);
}

void Scratch::DriveSong() {
  AudioPlayer* player = AS.Get();
  mt::AudioSource* song = player ? player->loopSoundSource.Get() : nullptr;
  if (!song) return;
  const float rate = vinyl ? VinylRate() : 1.0f;
  if (rate != song->rate) {
    song->rate = rate;
    // The 2 counts down over calls: this one and the next return early, the third sets the
    // transport. Leaving normal speed before then cancels it with -1.
    realignIn_ = rate == 1.0f ? 2 : -1;
  }
  if (realignIn_ < 0 || realignIn_-- > 0) return;
  const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (!mixer || !player->transport || !song->IsPlaying() || !song->clip) return;
  // The song is heard at its own speed again: the transport starts where its first frame would
  // have been, in output frames.
  const double outPerClip = static_cast<double>(mixer->SampleRate()) / song->clip->Frequency();
  // A clip at 22050 Hz on a 44100 Hz output has ratio 2, so sample 1000 becomes output frame 2000;
  // adding 0.5 rounds to the nearest frame.
  const auto position = static_cast<int64_t>(song->TimeSamples() * outPerClip + 0.5);
  player->transport->Start(mixer->RenderedFrames() + mixer->LatencyFrames() - position);
}

void Scratch::MovingDisc() {
  const float dt = mt::Time::DeltaTime();
  const std::vector<mt::Touch>& touches = mt::Input::Touches();
  for (size_t i = 0; i < touches.size(); ++i) {
    const mt::Touch touch = touches[i];
    // Two or more fingers: nothing is handled and the disc keeps its state.
    if (mt::Input::TouchCount() != 1) continue;
    mt::RaycastHit hit;
    if (mt::Physics::Raycast(mt::Camera::MainView().ScreenPointToRay(touch.position), kRayLength, hit))
      canChange = hit.Tag() == kDiscTag;
    switch (touch.phase) {
      case mt::TouchPhase::Began:
      case mt::TouchPhase::Canceled: break;
      case mt::TouchPhase::Moved:
        if (!canChange) break;
        isMoving = true;
        CalculateSign();  // from the previous drag event's touch
        spd = dt > 0 ? touch.deltaPosition.Length() / dt : 0;
        moveSpeed = spd * 0.005f;
        signTouch = touch;
        break;
      case mt::TouchPhase::Stationary:
        isMoving = false;
        if (canChange) {
          sign = 0;
          moveSpeed = 0;
        } else {
          moveSpeed = 1;
          sign = 1;
        }
        break;
      case mt::TouchPhase::Ended:
        isMoving = false;
        moveSpeed = 1;
        sign = 1;
        canChange = false;
        break;
    }
  }
  // Untouched, the disc turns by itself: decoration, at its pace; a finger's drag follows every frame.
  const bool idle = !isMoving && sign == 1 && moveSpeed == 1;
  const float turned = idle ? idleSpin_.Take(dt) : dt;
  // Positive angles about the axis into the screen turn anticlockwise as seen, so +1 is clockwise.
  const float angle = 2 * speed * static_cast<float>(-sign) * moveSpeed * turned;
  GetTransform().RotateAround(GetTransform().Position(), mt::Vec3::Forward(), angle);
}

void Scratch::CalculateSign() {
  const float half = static_cast<float>(mt::Screen::width / 2);
  const mt::Vec2 p = signTouch.position, d = signTouch.deltaPosition;
  // Just the vertical motion counts: the same move turns the disc one way on the right half and
  // the other way on the left.
  if (p.x - half > 0)
    sign = p.y < p.y + d.y ? -1 : 1;
  else
    sign = p.y >= p.y + d.y ? -1 : 1;
}

void Scratch::ScratchSound() {
  if (!isMoving || delay > 0) return;
  const int s = sign;
  if (s == 0) return;
  GameDJ* gs = GS.Get();
  AudioPlayer* player = AS.Get();
  auto play = [&] {
    if (!gs || !player) return;
    const size_t index = s > 0 ? 0 : 2;
    if (index < gs->scratchSounds.size()) player->PlaySound(gs->scratchSounds[index]);
  };
  // After a turn to backwards, with lastLastSign still 1, sounds come at about 0, 0.6 and 0.9 s:
  // the pass at 0.3 s is silent and just records the direction. Forwards, that silent pass waits 1
  // s instead.
  if (lastSign != s) {
    lastSign = s;
    play();
    delay = 0.3f;
  } else if (lastLastSign != s) {
    lastLastSign = s;
    delay = s == -1 ? 0.3f : 1.0f;
  } else {
    play();
    delay = 0.3f;
  }
}

}  // namespace musictoy
