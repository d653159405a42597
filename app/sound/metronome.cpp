#include "app/sound/metronome.h"

#include <algorithm>

#include "engine/audio/audio_engine.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

void Metronome::Awake() {
  if (!key.empty()) on_ = mt::PlayerPrefs::GetInt(key, 0) != 0;
}

void Metronome::SetOn(bool on) {
  on_ = on;
  if (!key.empty()) mt::PlayerPrefs::SetInt(key, on ? 1 : 0);
  if (on) return;
  CancelScheduled();
  if (countFrom_ >= 0) FinishCountIn(-1);
}

bool Metronome::CountIn(std::function<void(int64_t)> then) {
  SoundService* service = player.Get();
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  mt::AudioSource* v = voice.Get();
  if (!on_ || countFrom_ >= 0 || !service || !service->transport || !mixer || !v) return false;
  const Transport& transport = *service->transport;
  const int64_t first = SoundService::NextStartFrame();
  then_ = std::move(then);
  countBeat_ = transport.BeatFrames();
  if (transport.IsRunning()) {
    // The loops' clicks count the bar in: it begins on their next downbeat.
    countFrom_ = transport.NextDownbeat(first);
    countAnchor_ = transport.Anchor();
    countBeat_ = transport.BeatFramesAt(countFrom_);
    ownClicks_ = false;
    return true;
  }
  countFrom_ = first;
  ownClicks_ = true;
  for (int k = 0; k < transport.BeatsPerBar(); ++k)
    v->PlayOneShot(k == 0 ? accentClip : beatClip, k == 0 ? 1.0f : kBeatVolume, {countFrom_ + k * countBeat_, 0});
  scheduled_ = true;
  return true;
}

bool Metronome::CountsOnTheLoops(const Transport& transport) const {
  return !ownClicks_ && transport.IsRunning() && transport.Anchor() == countAnchor_;
}

int64_t Metronome::CountInDownbeat(const Transport& transport) const {
  // Over the loops, the bar after the counted one on their grid (at a tempo that changes at the
  // counted bar, its length); with its own clicks, the bar they make.
  if (CountsOnTheLoops(transport)) return transport.BeatFrame(transport.BeatAt(countFrom_) + transport.BeatsPerBar());
  return countFrom_ + transport.BeatsPerBar() * countBeat_;
}

int Metronome::CountInBeat() const {
  const SoundService* service = player.Get();
  const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (countFrom_ < 0 || !service || !service->transport || !mixer) return 0;
  const Transport& transport = *service->transport;
  const int64_t now = mixer->RenderedFrames();
  const int64_t heard = now - countFrom_;
  if (heard < -countBeat_ / 4) return -1;  // waiting for the loops' next bar
  int64_t beat = 0;
  if (heard > 0)
    beat = CountsOnTheLoops(transport) ? transport.BeatAt(now) - transport.BeatAt(countFrom_) : heard / countBeat_;
  return static_cast<int>(std::clamp<int64_t>(beat, 0, transport.BeatsPerBar() - 1)) + 1;
}

void Metronome::FinishCountIn(int64_t downbeat) {
  if (downbeat < 0) countFrom_ = -1;  // otherwise the count shows until the downbeat is heard
  std::function<void(int64_t)> then = std::move(then_);
  then_ = nullptr;
  if (then) then(downbeat);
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
  if (countFrom_ >= 0 && transport && mixer) {
    // What follows is told ahead, so that it can start on the downbeat's own frame.
    const int64_t downbeat = CountInDownbeat(*transport);
    const auto ahead = static_cast<int64_t>(kAheadSeconds * mixer->SampleRate());
    if (then_ && SoundService::NextStartFrame() + ahead >= downbeat) FinishCountIn(downbeat);
    if (!then_ && mixer->RenderedFrames() >= downbeat) countFrom_ = -1;
  }
  if (!on_ || !transport || !transport->IsRunning() || !mixer || !v) {
    // A count-in with no loops running has its own clicks.
    if (countFrom_ < 0) CancelScheduled();
    return;
  }
  const int64_t first = SoundService::NextStartFrame();
  if (transport->Anchor() != anchor_) {
    // A new run of loops: its own count of beats, from the first one still to come (a count-in's
    // own clicks ring on).
    if (countFrom_ < 0) CancelScheduled();
    anchor_ = transport->Anchor();
    nextBeat_ = first <= anchor_ ? 0 : transport->FirstBeatFrom(first);
  }
  // Beats are the transport's, across its tempo changes (each set far enough ahead that no click
  // is scheduled past it yet: LoopTempo).
  const int64_t horizon = first + static_cast<int64_t>(kAheadSeconds * mixer->SampleRate());
  for (int64_t frame = transport->BeatFrame(nextBeat_); frame < horizon; frame = transport->BeatFrame(nextBeat_)) {
    if (frame >= first) {
      const bool downbeat = nextBeat_ % transport->BeatsPerBar() == 0;
      v->PlayOneShot(downbeat ? accentClip : beatClip, downbeat ? 1.0f : kBeatVolume, {frame, 0});
      scheduled_ = true;
    }
    ++nextBeat_;
  }
}

}  // namespace musictoy
