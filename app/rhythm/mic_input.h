#pragma once
// The rhythm game's microphone meter. Every frame it publishes in MicLoudness the peak of the
// squared amplitudes of the last window of samples of the default microphone's running recording
// (0 = silence, 1 = full scale): no smoothing, no decibels. When it is enabled and nothing records
// on its device it starts a looping capture of its own, so the level follows the microphone; on
// disable and destroy it ends the recording of its device, whoever started it.
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace musictoy {

class MicInput : public mt::Behaviour {
 public:
  static inline float MicLoudness = 0;
  bool iosFix = true;

  // Length of the meter's own looping capture; a window needs only its last 129 samples.
  static constexpr int kOwnCaptureSeconds = 1;
  static constexpr int kOwnCaptureFrequency = 44100;

  const char* ClassName() const override { return "MicInput"; }
  std::string DumpInfo() const override;
  void OnEnable() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  const std::string& device() const { return _device; }
  bool isInitialized() const { return _isInitialized; }

 private:
  void InitMic();
  void StopMicrophone();
  float LevelMax();

  std::string _device;
  int _sampleWindow = 128;
  bool _isInitialized = false;
  std::vector<float> window_;  // kept between frames so a frame allocates nothing
};

}  // namespace musictoy
