#pragma once
// RecordSystem: records up to 90 seconds, plays the recording back on its own voice (an
// AudioSource on the same object) and saves it as a WAV file (SaveWav). It holds at most one
// recording; recording again or saving discards it. A recording holds what was captured up to
// the stop (or up to the save, when saving while it records).
//
// States and controls: Empty (play controls disabled) -> StartRecord -> Recording (stop shown, play
// controls disabled) -> StopRecord -> Recorded (start shown, play controls enabled) ->
// PlayRecordedClip -> Playing (pause shown) -> StopPlayRecordedClip -> Paused. A save from
// Recorded, Playing or Paused goes back to Empty; StartRecord from any state goes to Recording.
//
// Playback stops the DJ console's song and beat through `StopDJTrack`, which the DJ console's code
// sets; on other screens it is empty and play only plays.
//
// Beyond the microphone, the recorder can take "what you hear": the app's own output mix, taken
// sample-exact from the mixer's capture stream (two channels at the output rate). And it can
// save the last minute of the output mix at any time, from the mixer's history ring, which
// KeepLastMinute switches on.
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/sprite.h"

namespace musictoy {

enum class RecordSource { Microphone, WhatYouHear };

class RecordSystem : public mt::Behaviour {
 public:
  static inline mt::Ref<RecordSystem> Instance;
  static inline std::function<void()> StopDJTrack;

  static constexpr int kRecordSeconds = 90;
  static constexpr int kRecordFrequency = 44100;
  // Samples the level is read from: the last 1024 captured (23 ms at 44.1 kHz).
  static constexpr int kLevelWindow = 1024;
  static constexpr int kKeepSeconds = 60;

  mt::Ref<mt::Sprite> startRecordButton;
  mt::Ref<mt::Sprite> stopRecordButton;
  mt::Ref<mt::Button> startPlayButton;
  mt::Ref<mt::Button> stopPlayButton;
  mt::Ref<mt::Button> saveButton;
  std::string fileNamePrefix;
  mt::Template toastTemplate;
  mt::AudioClipPtr recordClip;
  bool iosFix = false;
  std::vector<mt::Ref<mt::GameObject>> deactivateOnIOS;
  bool isPlayStarted = false;
  RecordSource source = RecordSource::Microphone;

  // Makes the mixer keep the last kKeepSeconds of its output (once; the first recorder does it).
  static void KeepLastMinute();

  const char* ClassName() const override { return "RecordSystem"; }
  std::string DumpInfo() const override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartRecord();
  void StopRecord();
  void PlayRecordedClip();
  void StopPlayRecordedClip();
  void SaveRecordedClipToDisk();
  void MakeToast(const std::string& message);
  // The source of the next recording; ignored while one runs.
  void SetSource(RecordSource value);
  // Saves the last minute of the output mix (less when less has played) as a WAV file.
  void SaveLastMinute();

  // For the recorder's display.
  bool IsRecording() const { return recording_; }
  // Seconds captured so far while recording, else the length of the held recording (0 for none).
  float RecordedSeconds() const;
  // Peak amplitude (0..1) of the last captured samples while recording, else 0.
  float Level() const { return level_; }
  bool HasRecording() const { return takeRunning_ ? captured_ > 0 : recordClip && recordClip->Length() > 0; }
  mt::AudioSource* voice() const { return voice_.Get(); }

 private:
  void ActiveButtons(bool value);
  void ClearRecordedSound();
  static void Show(const mt::Ref<mt::Sprite>& w, bool on);
  static void Show(const mt::Ref<mt::Button>& b, bool on);
  // Follow the running capture: how much it holds and how loud its end is.
  void TrackCapture();
  void TrackMicrophone();
  void TrackMix();
  // Ends the running capture, whatever its source; what it captured stays where it is.
  void EndCapture();
  // A clip of what the capture holds now.
  mt::AudioClipPtr CapturedSoFar() const;

  mt::Ref<mt::AudioSource> voice_;
  bool recording_ = false;
  bool takeRunning_ = false;  // the recording held is the one being captured
  RecordSource taking_ = RecordSource::Microphone;
  int captureRate_ = kRecordFrequency;
  int64_t captured_ = 0;  // frames captured so far
  float level_ = 0;
  mt::AudioClipPtr capture_;  // microphone: the clip it fills
  std::vector<float> levelWindow_;
  std::vector<float> mix_;  // what you hear: interleaved stereo, up to kRecordSeconds
  std::vector<float> mixRead_;
  int64_t mixNext_ = -1;  // the output frame the next captured block should start at
};

}  // namespace musictoy
