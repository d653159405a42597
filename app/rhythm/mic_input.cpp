/*
 * Measures microphone loudness for the blow mode. OnEnable picks a device and makes sure it
 * records; Update then publishes the level in the static MicLoudness, which GameHero reads.
 */
#include "app/rhythm/mic_input.h"

#include "app/shell/small_behaviours.h"
#include "engine/audio/microphone.h"

namespace musictoy {

std::string MicInput::DumpInfo() const { return "device=\"" + _device + "\" level=" + std::to_string(MicLoudness); }

void MicInput::OnEnable() {
  InitMic();
  if (_device.empty()) return;  // no microphone: the level stays 0
  // The window is read from a running recording; without one there would be nothing to read.
  if (!mt::Microphone::IsRecording(_device))
    mt::Microphone::Start(_device, true, kOwnCaptureSeconds, kOwnCaptureFrequency);
  _isInitialized = true;
}

void MicInput::InitMic() {
  // A device once chosen is kept, so enabling again does not switch to another.
  if (_device.empty()) {
    const std::vector<std::string> devices = mt::Microphone::Devices();
    if (!devices.empty()) _device = devices.front();
  }
  if (iosFix) iPhoneSpeaker::ForceToSpeaker();
}

void MicInput::Update() { MicLoudness = LevelMax(); }

void MicInput::OnDisable() { StopMicrophone(); }

void MicInput::OnDestroy() { StopMicrophone(); }

void MicInput::StopMicrophone() {
  if (!_device.empty()) mt::Microphone::End(_device);
}

float MicInput::LevelMax() {
  window_.assign(static_cast<size_t>(_sampleWindow), 0.0f);
  const int position = mt::Microphone::GetPosition("");
  // At position 1000 the window starts at 871 and covers samples 871 to 998. A position below 129
  // has no full window behind it and gives 0.
  const int start = position - (_sampleWindow + 1);
  if (start < 0) return 0;
  if (mt::AudioClipPtr clip = mt::Microphone::GetClip(""); clip && start < clip->Samples())
    clip->GetData(window_.data(), start, window_.size());
  float level = 0;
  for (float v : window_)
    if (level < v * v) level = v * v;
  return level;
}

}  // namespace musictoy
