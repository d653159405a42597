#include "app/recording/record_system.h"

#include <algorithm>
#include <cmath>

#include "app/recording/save_wav.h"
#include "app/recording/toast.h"
#include "app/shell/small_behaviours.h"
#include "engine/audio/microphone.h"
#include "engine/core/log.h"

std::string RecordSystem::DumpInfo() const {
  const char* state = recording_ ? "recording"
                      : !HasRecording() ? "empty"
                      : voice_ && voice_->isPlaying() ? "playing"
                      : isPlayStarted ? "paused"
                                      : "recorded";
  return std::string("state=") + state + " seconds=" + std::to_string(RecordedSeconds());
}

void RecordSystem::Awake() {
  Instance = this;
  voice_ = GetComponent<mt::AudioSource>();
  levelWindow_.resize(kLevelWindow);
}

void RecordSystem::Start() {
  ActiveButtons(false);
  if (iosFix)
    for (const auto& o : deactivateOnIOS)
      if (o) o->SetActive(false);
}

void RecordSystem::Update() { TrackCapture(); }

void RecordSystem::OnDestroy() {
  // A capture of a screen that is gone would run on with nobody to stop it.
  if (recording_ && mt::Microphone::GetClip("") == capture_) mt::Microphone::End("");
}

void RecordSystem::Show(const mt::Ref<mt::Sprite>& w, bool on) {
  if (w) w->gameObject()->SetActive(on);
}

void RecordSystem::Show(const mt::Ref<mt::Button>& b, bool on) {
  if (b) b->gameObject()->SetActive(on);
}

void RecordSystem::ActiveButtons(bool value) {
  if (startPlayButton) startPlayButton->isEnabled = value;
  if (stopPlayButton) stopPlayButton->isEnabled = value;
}

void RecordSystem::StartRecord() {
  if (mt::Microphone::Devices().empty()) {
    mt::Log::Warning("Recorder: there is no microphone to record from");
    MakeToast("There is no microphone to record from");
    return;
  }
  ClearRecordedSound();
  capture_ = mt::Microphone::Start("", false, kRecordSeconds, kRecordFrequency);
  if (!capture_) {
    MakeToast("The microphone could not be opened");
    return;
  }
  recordClip = capture_;
  recording_ = true;
  captured_ = 0;
  level_ = 0;
  if (iosFix) iPhoneSpeaker::ForceToSpeaker();
  Show(startRecordButton, false);
  Show(stopRecordButton, true);
}

void RecordSystem::TrackCapture() {
  if (!recording_ || !capture_) return;
  if (mt::Microphone::GetClip("") != capture_) {  // ended by someone else: it holds what it had
    level_ = 0;
    return;
  }
  captured_ = mt::Microphone::IsRecording("") ? mt::Microphone::GetPosition("") : capture_->samples();
  const int64_t n = std::min<int64_t>(kLevelWindow, captured_);
  float peak = 0;
  if (n > 0 && capture_->GetData(levelWindow_.data(), static_cast<int>(captured_ - n), static_cast<size_t>(n)))
    for (int64_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(levelWindow_[i]));
  level_ = peak;
}

mt::AudioClipPtr RecordSystem::CapturedSoFar() const {
  if (!capture_ || captured_ <= 0) return nullptr;
  std::vector<float> data(static_cast<size_t>(captured_) * capture_->channels());
  capture_->GetData(data.data(), 0, data.size());
  return mt::AudioClip::FromSamples("Recording", std::move(data), capture_->channels(), capture_->frequency());
}

void RecordSystem::StopRecord() {
  if (recording_) {
    TrackCapture();
    if (mt::Microphone::GetClip("") == capture_) mt::Microphone::End("");
    // The recording is what was captured, not the capture's full length.
    if (recordClip == capture_) recordClip = CapturedSoFar();
    capture_.reset();
    recording_ = false;
    level_ = 0;
  }
  Show(startRecordButton, true);
  Show(stopRecordButton, false);
  ActiveButtons(true);
}

void RecordSystem::ClearRecordedSound() {
  ActiveButtons(false);
  StopPlayRecordedClip();
  isPlayStarted = false;
  recordClip.reset();
  if (voice_) voice_->Stop();
  Show(startPlayButton, true);
  Show(stopPlayButton, false);
}

void RecordSystem::PlayRecordedClip() {
  if (HasRecording() && voice_) {
    if (!isPlayStarted) {
      voice_->clip = recordClip;
      voice_->Play();
      isPlayStarted = true;
    } else {
      voice_->Play();
    }
    Show(startPlayButton, false);
    Show(stopPlayButton, true);
  }
  if (StopDJTrack) StopDJTrack();
}

void RecordSystem::StopPlayRecordedClip() {
  if (voice_) voice_->Pause();
  Show(startPlayButton, true);
  Show(stopPlayButton, false);
}

void RecordSystem::SaveRecordedClipToDisk() {
  if (!HasRecording()) return;
  // While it records, the file gets what has been captured up to now.
  const mt::AudioClipPtr clip = recording_ && recordClip == capture_ ? (TrackCapture(), CapturedSoFar()) : recordClip;
  if (!clip) return;
  if (SaveWav::Save(fileNamePrefix, clip)) ClearRecordedSound();
}

float RecordSystem::RecordedSeconds() const {
  if (recording_) return static_cast<float>(static_cast<double>(captured_) / kRecordFrequency);
  return HasRecording() ? recordClip->length() : 0.0f;
}

void RecordSystem::MakeToast(const std::string& message) {
  if (!toastTemplate) return;
  mt::GameObject* o = mt::Instantiate(toastTemplate, nullptr);
  if (!o) return;
  o->transform.localRotation = mt::Quat();
  if (Toast* toast = o->GetComponent<Toast>()) toast->SetText(message);
}
