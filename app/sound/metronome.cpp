#include "app/sound/metronome.h"

#include "engine/audio/audio_engine.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

void Metronome::Awake() {
  if (!key.empty()) on_ = mt::PlayerPrefs::GetInt(key, 0) != 0;
}

void Metronome::SetOn(bool on) {
  on_ = on;
  if (!key.empty()) mt::PlayerPrefs::SetInt(key, on ? 1 : 0);
  if (!on) CancelScheduled();
}

void Metronome::CancelScheduled() {
  anchor_ = -1;
  if (!scheduled_) return;
  scheduled_ = false;
  // One-shots ring on through Stop; a source that is disabled silences all of its voices.
  if (mt::AudioSource* v = voice.Get()) {
    v->SetEnabled(false);
    v->SetEnabled(true);
  }
}

void Metronome::Update() {
  SoundService* service = player.Get();
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  mt::AudioSource* v = voice.Get();
  const Transport* transport = service && service->transport ? &*service->transport : nullptr;
  if (!on_ || !transport || !transport->IsRunning() || !mixer || !v) {
    CancelScheduled();
    return;
  }
  const int64_t beat = transport->BeatFrames();
  if (beat <= 0) return;
  const int64_t first = SoundService::NextStartFrame();
  if (transport->Anchor() != anchor_) {
    // A new run of loops: its own count of beats, from the first one still to come.
    CancelScheduled();
    anchor_ = transport->Anchor();
    nextBeat_ = first <= anchor_ ? 0 : (first - anchor_ + beat - 1) / beat;
  }
  const int64_t horizon = first + static_cast<int64_t>(kAheadSeconds * mixer->SampleRate());
  for (int64_t frame = anchor_ + nextBeat_ * beat; frame < horizon; frame = anchor_ + nextBeat_ * beat) {
    if (frame >= first) {
      const bool downbeat = nextBeat_ % transport->BeatsPerBar() == 0;
      v->PlayOneShot(downbeat ? accentClip : beatClip, downbeat ? 1.0f : kBeatVolume, {frame, 0});
      scheduled_ = true;
    }
    ++nextBeat_;
  }
}

}  // namespace musictoy
