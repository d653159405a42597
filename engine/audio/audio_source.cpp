/*
 * Maps a scene object's plain fields and play calls onto a source slot in the mixer. EnsureSlot
 * creates the slot on demand and registers the source, after which AudioEngine calls Sync once a
 * frame to send changed settings. The playing_ and paused_ flags hold the game's view, which
 * IsPlaying checks against the mixer's voice. Handles from an earlier mixer count as dead through
 * Live, so the source survives a restart of the output.
 */
#include "engine/audio/audio_source.h"

#include <cstdio>

#include "engine/audio/audio_engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace mt {
namespace {

// A play with no start frame of its own, made while an input event is delivered, is timed from it.
PlayOptions Timed(PlayOptions options) {
  // Only the start frame is taken over, so the caller's other options stay. Outside an input event
  // it remains the default, the next block.
  if (options.startFrame < 0) options.startFrame = AudioEngine::EventPlayOptions().startFrame;
  return options;
}

}  // namespace

AudioSource::~AudioSource() { Release(); }

Mixer* AudioSource::EnsureSlot() {
  Mixer* mixer = AudioEngine::GetMixer();
  if (!mixer) return nullptr;
  AudioEngine::EnsureAttached();
  if (mixer->IsLive(source_)) return mixer;
  // A slot from an earlier run of the audio engine is gone with it.
  main_ = {};
  source_ = mixer->CreateSource();
  if (!source_.Valid()) {
    Log::Warning("AudioSource on '" + (GetGameObject() ? GetGameObject()->name : std::string()) +
                 "' has no voice: every mixer source is in use");
    return nullptr;
  }
  // A new slot is taken to hold default settings, so the next Sync sends just what differs from
  // them.
  sent_ = SourceParams{};
  sentRate_ = 1;
  AudioEngine::Register(this);
  return mixer;
}

Mixer* AudioSource::Live() const {
  Mixer* mixer = AudioEngine::GetMixer();
  return mixer && mixer->IsLive(source_) ? mixer : nullptr;
}

void AudioSource::Sync() {
  Mixer* mixer = Live();
  if (!mixer) return;
  SourceParams p;
  p.volume = volume;
  p.pitch = pitch;
  p.mute = mute;
  p.loop = loop;
  p.ignoreListenerPause = ignoreListenerPause;
  // Compared as the mixer plays them, so an out-of-range or NaN field is not sent again every frame.
  p = Mixer::Sanitized(p);
  if (const float r = Mixer::SanitizedRate(rate); r != sentRate_) {
    mixer->SetRate(source_, r);
    sentRate_ = r;
  }
  if (p == sent_) return;
  mixer->SetParams(source_, p);
  sent_ = p;
}

// Clears the handles and flags even when no slot is live, so a second call, as from OnDestroy and
// then the destructor, does nothing more.
void AudioSource::Release() {
  if (Mixer* mixer = Live()) {
    mixer->DestroySource(source_);
    AudioEngine::Unregister(this);
  }
  source_ = {};
  main_ = {};
  playing_ = false;
  paused_ = false;
}

bool AudioSource::Usable(const char* what) {
  if (IsActiveAndEnabled()) return true;
  Log::Warning(std::string("Can not ") + what + " a disabled audio source" +
               (GetGameObject() ? " ('" + GetGameObject()->name + "')" : std::string()));
  return false;
}

void AudioSource::Play(const PlayOptions& options) {
  if (!Usable("play")) return;
  Mixer* mixer = EnsureSlot();
  // Resumes only if the held voice still exists, or if there is no output at all. Otherwise, as
  // when Stop was called during the pause, Play goes on to start the clip afresh.
  if (paused_ && playing_ && (!mixer || mixer->IsVoicePlaying(main_))) {
    UnPause();
    return;
  }
  if (!clip) return;
  mainClip_ = clip;
  // Set before the mixer check, so that without an output IsPlaying still reports true.
  playing_ = true;
  const bool wasPaused = paused_;
  paused_ = false;
  if (!mixer) return;
  // Settings go first, so the new voice doesn't start with last frame's volume or pitch.
  Sync();
  // The pause is held by the mixer's source, not the voice, so a new voice would stay silent
  // unless it is lifted here.
  if (wasPaused) mixer->SetPaused(source_, false);
  main_ = mixer->PlayMain(source_, clip->Buffer(), Timed(options));
  if (!main_.Valid()) {
    playing_ = false;
    Log::Warning("Every voice is busy: '" + clip->Name() + "' was not played");
  }
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale, const PlayOptions& options) {
  if (!oneShot) {
    Log::Warning("PlayOneShot was called with a null AudioClip");
    return;
  }
  if (!Usable("play")) return;
  Mixer* mixer = EnsureSlot();
  if (!mixer) return;
  Sync();
  if (!mixer->PlayOneShot(source_, oneShot->Buffer(), volumeScale, Timed(options)).Valid())
    Log::Warning("Every voice is busy: the one-shot '" + oneShot->Name() + "' was dropped");
}

void AudioSource::Stop() {
  playing_ = false;
  main_ = {};
  if (Mixer* mixer = Live()) mixer->StopMain(source_);
}

bool AudioSource::SwitchClipAt(const AudioClipPtr& fresh, int64_t frame) {
  if (!fresh) return false;
  // Happens even when nothing plays; mainClip_ changes only once the voice is really switched, as
  // GetTime depends on it.
  clip = fresh;
  Mixer* mixer = Live();
  if (!playing_ || !mixer || !mixer->IsVoicePlaying(main_)) return false;
  mixer->SwitchVoiceAt(main_, fresh->Buffer(), frame);
  mainClip_ = fresh;
  return true;
}

void AudioSource::Pause() {
  if (paused_) return;
  paused_ = true;
  // Creates a slot if there is none, so one-shots started during the pause are held as well.
  if (Mixer* mixer = EnsureSlot()) {
    Sync();
    mixer->SetPaused(source_, true);
  }
}

void AudioSource::UnPause() {
  if (!paused_) return;
  paused_ = false;
  if (Mixer* mixer = EnsureSlot()) {
    Sync();
    mixer->SetPaused(source_, false);
  }
}

bool AudioSource::IsPlaying() const {
  if (!playing_ || paused_) return false;
  if (!AudioEngine::GetMixer()) return true;  // no output: the clip is as good as playing
  const Mixer* mixer = Live();
  // playing_ isn't cleared when a clip runs out; the mixer's answer is what ends it here.
  return mixer && mixer->IsVoicePlaying(main_);
}

int AudioSource::TimeSamples() const {
  const Mixer* mixer = Live();
  if (!playing_ || !mixer) return 0;
  return static_cast<int>(mixer->VoicePosition(main_));
}

float AudioSource::GetTime() const {
  if (!mainClip_) return 0;
  // Divided in double because a float can't hold every frame count above 16,777,216. Frame 22050
  // of a 44100 Hz clip gives 0.5 s.
  return static_cast<float>(static_cast<double>(TimeSamples()) / mainClip_->Frequency());
}

void AudioSource::OnDisable() {
  playing_ = false;
  paused_ = false;
  main_ = {};
  // Unlike Release this keeps the slot, so it also lifts the mixer's pause to match paused_ for
  // the next play.
  if (Mixer* mixer = Live()) {
    mixer->StopAll(source_);
    mixer->SetPaused(source_, false);
  }
}

void AudioSource::OnDestroy() { Release(); }

std::string AudioSource::DumpInfo() const {
  std::string s = "clip=" + (clip ? clip->Name() : std::string("none"));
  // A pause with no main clip under way reads as stopped.
  s += IsPlaying() ? " playing" : (paused_ && playing_ ? " paused" : " stopped");
  if (loop) s += " loop";
  if (mute) s += " mute";
  char buf[64];
  std::snprintf(buf, sizeof buf, " volume=%.2f pitch=%.2f", volume, pitch);
  return s + buf;
}

}  // namespace mt
