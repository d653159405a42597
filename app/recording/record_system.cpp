/*
 * Runs one take at a time from either the microphone or the mixer, and hands the finished clip to
 * playback or to a WAV save. StartRecord copies source into taking_, which the tracking and
 * stopping code follows from then on. Update starts a waiting microphone take and then pulls in
 * what was captured since the last call, keeping captured_ and level_ current for the display.
 * StopRecord turns the captured data into recordClip, which the play and save methods use. The
 * flag recording_ means a capture is running, while takeRunning_ means its data still counts as
 * the held recording; a save in mid-take clears only the second.
 */
#include "app/recording/record_system.h"

#include <algorithm>
#include <cmath>

#include "app/recording/save_wav.h"
#include "app/recording/toast.h"
#include "app/shell/small_behaviours.h"
#include "engine/audio/audio_engine.h"
#include "engine/audio/microphone.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"
#include "engine/platform/translation.h"

namespace musictoy {

// The order of the tests matters: recording comes first because HasRecording is already true once
// a running take has captured a frame. "paused" covers a clip that was started and is not sounding
// now.
std::string RecordSystem::DumpInfo() const {
  const char* state = recording_                      ? "recording"
                      : !HasRecording()               ? "empty"
                      : voice_ && voice_->IsPlaying() ? "playing"
                      : isPlayStarted                 ? "paused"
                                                      : "recorded";
  return std::string("state=") + state + " seconds=" + std::to_string(RecordedSeconds());
}

void RecordSystem::Awake() {
  Instance = this;
  voice_ = GetComponent<mt::AudioSource>();
  levelWindow_.resize(kLevelWindow);
  KeepLastMinute();
}

void RecordSystem::KeepLastMinute() {
  // A history that is already running is left alone, so a second recorder does not start it
  // afresh. At 48000 Hz the request is 60 * 48000 = 2880000 frames.
  if (mt::Mixer* m = mt::AudioEngine::GetMixer(); m && m->HistoryFrames() == 0)
    m->EnableHistory(kKeepSeconds * m->SampleRate());
}

void RecordSystem::Start() {
  ActiveButtons(false);
  if (iosFix)
    for (const auto& o : deactivateOnIOS)
      if (o) o->SetActive(false);
}

void RecordSystem::Update() {
  // A negative micAt_ means no start is waiting. Without a mixer there is no frame clock to wait
  // for, so the take starts at once.
  if (micAt_ >= 0)
    if (const mt::Mixer* m = mt::AudioEngine::GetMixer(); !m || m->RenderedFrames() >= micAt_) {
      // Cleared before the call because StartRecord can refuse and return ahead of its own reset;
      // the refusal would then repeat its toast on each update.
      micAt_ = -1;
      StartRecord();
    }
  TrackCapture();
}

void RecordSystem::OnDestroy() {
  // A capture of a screen that is gone would run on with nobody to stop it.
  EndCapture();
}

// Leaves captured_, capture_, mix_ and takeRunning_ as they are, since StopRecord builds the clip
// from them afterwards.
void RecordSystem::EndCapture() {
  if (!recording_) return;
  if (taking_ == RecordSource::Microphone) {
    // The device is ended only while it still fills this take's clip, so a capture started
    // elsewhere is not cut off.
    if (mt::Microphone::GetClip("") == capture_) mt::Microphone::End("");
  } else if (mt::Mixer* m = mt::AudioEngine::GetMixer()) {
    m->StopCapture();
  }
  recording_ = false;
  level_ = 0;
}

void RecordSystem::Show(const mt::Ref<mt::Sprite>& w, bool on) {
  if (w) w->GetGameObject()->SetActive(on);
}

void RecordSystem::Show(const mt::Ref<mt::Button>& b, bool on) {
  if (b) b->GetGameObject()->SetActive(on);
}

void RecordSystem::ActiveButtons(bool value) {
  if (startPlayButton) startPlayButton->reactsToInput = value;
  if (stopPlayButton) stopPlayButton->reactsToInput = value;
}

// The two refusals at the top come before anything is cleared, so they keep the held recording. A
// microphone that fails to open is found out later, when the old recording is already gone.
void RecordSystem::StartRecord() {
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (source == RecordSource::Microphone && mt::Microphone::Devices().empty()) {
    mt::Log::Warning("Recorder: there is no microphone to record from");
    MakeToast(mt::Tr("There is no microphone to record from"));
    return;
  }
  if (source == RecordSource::WhatYouHear && !mixer) {
    MakeToast(mt::Tr("There is no sound output to record"));
    return;
  }
  micAt_ = -1;
  mixFrom_ = -1;
  // Must run before taking_ is overwritten, because EndCapture uses it to tell which source to
  // stop.
  EndCapture();  // a take that runs is discarded
  ClearRecordedSound();
  captured_ = 0;
  level_ = 0;
  taking_ = source;
  if (source == RecordSource::Microphone) {
    capture_ = mt::Microphone::Start("", false, kRecordSeconds, kRecordFrequency);
    if (!capture_) {
      MakeToast(mt::Tr("The microphone could not be opened"));
      return;
    }
    // While the take runs, HasRecording goes by captured_ and not by this clip, which has the full
    // 90 second length from the start.
    recordClip = capture_;
    captureRate_ = kRecordFrequency;
  } else {
    captureRate_ = mixer->SampleRate();
    mix_.clear();
    // Room for the whole take, so that appending blocks does not reallocate: at 48000 Hz, 90 *
    // 48000 * 2 = 8640000 floats.
    mix_.reserve(static_cast<size_t>(kRecordSeconds) * captureRate_ * 2);
    while (mixer->ReadCapture(mixRead_) >= 0) {
    }  // whatever an earlier take left behind
    mixNext_ = -1;
    mixer->StartCapture();
  }
  recording_ = true;
  takeRunning_ = true;
  if (iosFix) iPhoneSpeaker::ForceToSpeaker();
  Show(startRecordButton, false);
  Show(stopRecordButton, true);
}

void RecordSystem::RecordPressed() {
  if (CountInBeat() != 0) return;  // the count on the bar says a take is coming
  // A take that would be refused is refused now, not after a bar of counting.
  const bool refused =
      source == RecordSource::Microphone ? mt::Microphone::Devices().empty() : mt::AudioEngine::GetMixer() == nullptr;
  if (refused) {
    // StartRecord meets the same condition and shows the matching message.
    StartRecord();
    return;
  }
  mt::Ref<RecordSystem> self(this);
  // With no countIn set, or when it returns false, recording starts straight away.
  if (countIn && countIn([self](int64_t frame) {
        if (self) self->StartRecordAt(frame);
      }))
    return;
  StartRecord();
}

// The two sources reach the wanted frame differently. The microphone waits for the first Update at
// or after it, while the mix starts capturing now and TrackMix cuts off what precedes the frame. A
// negative frame means start now, without cutting.
void RecordSystem::StartRecordAt(int64_t frame) {
  if (frame >= 0 && source == RecordSource::Microphone) {
    micAt_ = frame;
    return;
  }
  StartRecord();
  // Set after StartRecord, which resets mixFrom_ to -1.
  if (recording_ && taking_ == RecordSource::WhatYouHear) mixFrom_ = frame;
}

void RecordSystem::SetSource(RecordSource value) {
  if (!recording_) source = value;
}

void RecordSystem::SaveLastMinute() {
  mt::Mixer* m = mt::AudioEngine::GetMixer();
  if (!m || m->HistoryFrames() == 0) {
    MakeToast(mt::Tr("The last minute of sound is not kept"));
    return;
  }
  // The history holds the samples as the file stores them: they are saved as they are.
  std::vector<int16_t> last(static_cast<size_t>(m->HistoryFrames()) * 2);
  const int64_t n = m->CopyHistory(last.data(), m->HistoryFrames());
  // Frames of silence are no take: a screen just opened has rendered some, but nothing played.
  const auto heard = last.begin() + std::max<int64_t>(n, 0) * 2;
  if (n <= 0 || std::none_of(last.begin(), heard, [](int16_t v) { return v != 0; })) {
    MakeToast(mt::Tr("Nothing has played yet"));
    return;
  }
  // Drops the part of the buffer that was not filled, which would otherwise end the file in
  // silence.
  last.resize(static_cast<size_t>(n) * 2);
  SaveWav::Save(fileNamePrefix, mt::AudioClip::FromPcm16("Last minute", std::move(last), 2, m->SampleRate()));
}

void RecordSystem::TrackCapture() {
  if (!recording_) return;
  if (taking_ == RecordSource::Microphone)
    TrackMicrophone();
  else
    TrackMix();
}

void RecordSystem::TrackMicrophone() {
  if (!capture_) return;
  if (mt::Microphone::GetClip("") != capture_) {  // ended by someone else: it holds what it had
    level_ = 0;
    return;
  }
  // A capture that has stopped by itself has filled its clip, so the clip's full length counts
  // instead of the position.
  captured_ = mt::Microphone::IsRecording("") ? mt::Microphone::GetPosition("") : capture_->Samples();
  // Early in a take the window is shorter: 300 captured frames give 300, while 5000 give the 1024
  // from 3976 on.
  const int64_t n = std::min<int64_t>(kLevelWindow, captured_);
  float peak = 0;
  if (n > 0 && capture_->GetData(levelWindow_.data(), static_cast<int>(captured_ - n), static_cast<size_t>(n)))
    for (int64_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(levelWindow_[i]));
  level_ = peak;
}

// Drains the waiting blocks into mix_, placing each by its output frame. With mixFrom_ 1000, a
// 256-frame block at 900 loses 100 frames (200 samples), the other 156 are stored and mixNext_
// becomes 1156. If the next block then starts at 1412, 256 frames of silence go in first.
void RecordSystem::TrackMix() {
  mt::Mixer* m = mt::AudioEngine::GetMixer();
  if (!m) return;
  const size_t limit = static_cast<size_t>(kRecordSeconds) * captureRate_ * 2;
  bool heard = false;
  float peak = 0;
  for (int64_t first; (first = m->ReadCapture(mixRead_)) >= 0;) {
    heard = true;
    size_t skip = 0;  // samples of the block before the take's first frame
    if (mixFrom_ >= 0) {
      const auto frames = static_cast<int64_t>(mixRead_.size() / 2);
      // The block ends before the take begins. It still counts as heard, so the level reads 0
      // until the take's first frame.
      if (first + frames <= mixFrom_) continue;
      if (first < mixFrom_) {
        skip = static_cast<size_t>(mixFrom_ - first) * 2;
        first = mixFrom_;
      }
      if (mixNext_ < 0) mixNext_ = mixFrom_;
    }
    if (mixNext_ < 0) mixNext_ = first;
    // Blocks the audio thread had to drop stay in the recording as silence, so that what follows
    // keeps its place in time.
    if (first > mixNext_) mix_.resize(std::min(limit, mix_.size() + static_cast<size_t>(first - mixNext_) * 2), 0.0f);
    const auto from = mixRead_.begin() + static_cast<std::ptrdiff_t>(skip);
    // The padding above is capped at limit too, so this subtraction cannot wrap. Once the take is
    // full, nothing more is stored, but blocks are still drained and measured for the level.
    const size_t take = std::min(mixRead_.size() - skip, limit - mix_.size());
    mix_.insert(mix_.end(), from, from + static_cast<std::ptrdiff_t>(take));
    mixNext_ = first + static_cast<int64_t>((mixRead_.size() - skip) / 2);
    for (auto it = from; it != mixRead_.end(); ++it) peak = std::max(peak, std::abs(*it));
  }
  captured_ = static_cast<int64_t>(mix_.size() / 2);
  // When no block arrived since the last update the level stays, rather than dropping to 0.
  if (heard) level_ = peak;
}

mt::AudioClipPtr RecordSystem::CapturedSoFar() const {
  if (captured_ <= 0) return nullptr;
  // Passes mix_ without moving it, because the take may still be running and go on appending.
  if (taking_ == RecordSource::WhatYouHear) return mt::AudioClip::FromSamples("Recording", mix_, 2, captureRate_);
  if (!capture_) return nullptr;
  std::vector<float> data(static_cast<size_t>(captured_) * capture_->Channels());
  capture_->GetData(data.data(), 0, data.size());
  return mt::AudioClip::FromSamples("Recording", std::move(data), capture_->Channels(), capture_->Frequency());
}

void RecordSystem::StopRecord() {
  if (recording_) {
    // Picks up what arrived since the last Update. It has to precede EndCapture, after which
    // TrackCapture returns at once.
    TrackCapture();
    EndCapture();
    // The recording is what was captured, not the capture's full length. The output mix's take
    // becomes the clip's data as it is, without a copy.
    if (takeRunning_)
      recordClip = taking_ == RecordSource::WhatYouHear && captured_ > 0
                       ? mt::AudioClip::FromSamples("Recording", std::move(mix_), 2, captureRate_)
                       : CapturedSoFar();
    takeRunning_ = false;
    capture_.reset();
    mix_ = {};
  }
  Show(startRecordButton, true);
  Show(stopRecordButton, false);
  ActiveButtons(true);
}

// Does not end a running capture; it only stops its data from counting as the held recording.
void RecordSystem::ClearRecordedSound() {
  ActiveButtons(false);
  StopPlayRecordedClip();
  isPlayStarted = false;
  recordClip.reset();
  takeRunning_ = false;
  if (voice_) voice_->Stop();
  Show(startPlayButton, true);
  Show(stopPlayButton, false);
}

void RecordSystem::PlayRecordedClip() {
  if (recordClip && recordClip->Length() > 0 && voice_) {
    // The clip is assigned on the first play only; later plays resume the paused voice.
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
  // Tested first because calling an empty std::function throws.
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
  const mt::AudioClipPtr clip = takeRunning_ ? (TrackCapture(), CapturedSoFar()) : recordClip;
  if (!clip) return;
  // A failed save keeps the recording, so it can be tried again. After a save in mid-take the
  // capture runs on, but StopRecord keeps nothing of it.
  if (SaveWav::Save(fileNamePrefix, clip)) ClearRecordedSound();
}

float RecordSystem::RecordedSeconds() const {
  if (recording_) return static_cast<float>(static_cast<double>(captured_) / captureRate_);
  return HasRecording() ? recordClip->Length() : 0.0f;
}

void RecordSystem::MakeToast(const std::string& message) {
  if (!toastTemplate) return;
  mt::GameObject* o = mt::Instantiate(toastTemplate, nullptr);
  if (!o) return;
  o->transform.localRotation = mt::Quat();
  if (Toast* toast = o->GetComponent<Toast>()) toast->SetText(message);
}

}  // namespace musictoy
