#include "app/sound/sound_service.h"

#include <cmath>
#include <filesystem>

#include "engine/audio/audio_engine.h"
#include "engine/audio/resources.h"
#include "engine/core/log.h"
#include "engine/core/time.h"

namespace musictoy {

void SoundService::GetAllSounds() {
  std::vector<AudioClipPtr> clips = mt::Resources::LoadAll("Sounds");
  if (clips.empty()) {
    mt::Log::Warning("Can't find sounds in dir _assets/Resources/Sounds_!");
    const std::string& folder = mt::Resources::SoundsDir();
    std::error_code ec;
    const bool exists = std::filesystem::is_directory(folder, ec);
    mt::Log::Warning("The sound folder searched was '" + folder + "'" +
                     (exists ? ", which holds no sound clip" : ", which does not exist"));
    return;
  }
  // The loader already keeps one clip per name; emplace keeps the first if it ever did not.
  for (const AudioClipPtr& clip : clips)
    if (clip) sounds.emplace(clip->Name(), clip);
}

AudioClipPtr SoundService::LibraryClip(const AudioClipPtr& clip) const {
  if (!clip) {
    mt::Log::Warning("Audioclip not attached to script");
    return nullptr;
  }
  auto it = sounds.find(clip->Name());
  if (it == sounds.end()) {
    mt::Log::Warning("Can't find audioclip with name : " + clip->Name());
    return nullptr;
  }
  return it->second;
}

void SoundService::PlaySound(const AudioClipPtr& clip, float volume) {
  AudioClipPtr found = LibraryClip(clip);
  if (!found) return;
  if (mt::AudioSource* voice = oneShotSoundsSource.Get()) voice->PlayOneShot(found, volume);
}

mt::AudioSource* SoundService::StartLoop(const AudioClipPtr& clip, float delay, const std::string& postfix) {
  AudioClipPtr found = LibraryClip(clip);
  if (!found) return nullptr;
  if (delay != 0.0f) {
    // Delayed loops always start on the main loop voice; the postfix is not kept.
    delayedLoopClip = clip;
    delayedLoopPlay = delay;
    canStop = true;
    return nullptr;
  }
  if (!postfix.empty()) return CreateLoopVoice(found, postfix);
  mt::AudioSource* main = loopSoundSource.Get();
  if (!main || main->IsPlaying()) return nullptr;  // a running main loop is never replaced
  main->clip = found;
  main->loop = true;
  mt::PlayOptions start;
  if (transport && mt::AudioEngine::GetMixer()) {
    // The main loop leads: from its beginning (when its press is heard), and the loops that join
    // keep to it.
    start.startFrame = mt::AudioEngine::EventPlayOptions().startFrame;
    if (start.startFrame < 0) start.startFrame = NextStartFrame();
    transport->Start(start.startFrame);
  }
  main->Play(start);
  return nullptr;
}

mt::AudioSource* SoundService::CreateLoopVoice(const AudioClipPtr& clip, const std::string& postfix) {
  // One loop object per postfix: a second start of a running postfix replaces the old loop, so
  // the map never loses track of a voice that is still sounding.
  StopLoopSound(postfix);
  const int64_t startFrame = LoopStartFrame();
  AudioClipPtr play = clip;
  const LoopChange* change = nullptr;
  if (auto it = loopChanges.find(clip->Name()); it != loopChanges.end() && it->second.after) {
    const bool startsRun = !transport || NothingLoops() || !transport->IsRunning();
    const bool before = !startsRun && startFrame >= 0 && startFrame < it->second.from && it->second.before;
    play = before ? it->second.before : it->second.after;
    if (before) change = &it->second;
  }
  const mt::PlayOptions start = LoopStart(play, startFrame);
  mt::GameObject* obj = mt::GameObject::Create("LoopSoundObject_" + postfix, GetGameObject());
  auto* voice = obj->AddComponent<mt::AudioSource>();
  voice->clip = play;
  voice->loop = true;
  voice->Play(start);
  if (change) voice->SwitchClipAt(change->after, change->from);
  loopObjectsList[postfix] = obj;
  return voice;
}

int64_t SoundService::LoopStartFrame() {
  if (!mt::AudioEngine::GetMixer()) return -1;
  const int64_t frame = mt::AudioEngine::EventPlayOptions().startFrame;
  return frame >= 0 ? frame : NextStartFrame();
}

mt::PlayOptions SoundService::LoopStart(const AudioClipPtr& clip, int64_t startFrame) {
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (!transport || !mixer || !clip || startFrame < 0) return {};
  // A press starts its loop when its one-shots would start (a fixed time after the event); other
  // plays take the first frame sure to be met.
  if (NothingLoops() || !transport->IsRunning()) {
    transport->Start(startFrame);
    return {startFrame, 0};
  }
  // The transport counts output frames; the clip's own rate may differ.
  const double outPerClip = static_cast<double>(mixer->SampleRate()) / clip->Frequency();
  const auto loopFrames = static_cast<int64_t>(std::llround(clip->Samples() * outPerClip));
  const int64_t offset = transport->ClipOffsetFor(startFrame, loopFrames);
  return {startFrame, static_cast<int64_t>(std::llround(static_cast<double>(offset) / outPerClip))};
}

int64_t SoundService::NextStartFrame() {
  const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (!mixer) return -1;
  // Headless, the block rendered after this frame; on a device, one block later, as the audio
  // thread may render one meanwhile.
  int64_t frame = mixer->RenderedFrames() + mixer->LatencyFrames();
  if (mt::AudioEngine::Backend() != mt::AudioBackend::Headless) frame += mt::AudioEngine::BufferFrames();
  return frame;
}

bool SoundService::NothingLoops() const {
  const mt::AudioSource* main = loopSoundSource.Get();
  return loopObjectsList.empty() && !(main && main->IsPlaying());
}

void SoundService::StopLoopSound(const std::string& postfix) {
  if (postfix.empty()) {
    if (mt::AudioSource* main = loopSoundSource.Get()) {
      main->Stop();
      main->loop = false;
      main->clip = nullptr;
    }
    if (canStop) StopDelayedSound();
    if (transport && NothingLoops()) transport->Stop();
    return;
  }
  auto it = loopObjectsList.find(postfix);
  if (it == loopObjectsList.end()) return;
  if (mt::GameObject* obj = it->second.Get()) {
    // Silence at once; the object itself goes at the end of the frame.
    if (auto* voice = obj->GetComponent<mt::AudioSource>()) voice->Stop();
    mt::GameObject::Destroy(obj);
  }
  loopObjectsList.erase(it);
  if (transport && NothingLoops()) transport->Stop();
}

void SoundService::StopDelayedSound() {
  delayedLoopClip = nullptr;
  canStop = false;
  delayedLoopPlay = 0;
}

void SoundService::MuteSounds(bool flag) {
  for (auto& voice : sources)
    if (voice) voice->mute = flag;
}

void SoundService::SetLoopPitch(float value) {
  if (loopSoundSource) loopSoundSource->pitch = value;
}

void SoundService::SetLoopVolume(float value) {
  if (loopSoundSource) loopSoundSource->volume = value;
  for (auto& [postfix, obj] : loopObjectsList)
    if (obj)
      if (auto* voice = obj->GetComponent<mt::AudioSource>()) voice->volume = value;
}

void SoundService::Update() {
  if (!(delayedLoopPlay > 0 && canStop)) return;
  delayedLoopPlay -= mt::Time::DeltaTime();
  if (delayedLoopPlay <= 0) {
    delayedLoopPlay = 0;
    PlayDelayedLoop(delayedLoopClip);
  }
}

}  // namespace musictoy
