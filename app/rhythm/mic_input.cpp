#include "app/rhythm/mic_input.h"

#include "app/shell/small_behaviours.h"
#include "engine/audio/microphone.h"

namespace musictoy {

namespace {
// A capture's clip is full once it has been written to its end (a looping one has then wrapped).
bool Wrapped(const mt::AudioClip& clip) {
  return clip.Buffer()->validFrames.load(std::memory_order_acquire) >= clip.Samples();
}
}  // namespace

std::string MicInput::DumpInfo() const {
  const bool recording = !_device.empty() && mt::Microphone::IsRecording(_device);
  return "device=\"" + _device + "\" level=" + std::to_string(MicLoudness) + " recording=" + (recording ? "yes" : "no");
}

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

void MicInput::OnDisable() {
  StopMicrophone();
  MicLoudness = 0;  // nothing is heard while the meter is off
}

void MicInput::OnDestroy() { StopMicrophone(); }

void MicInput::StopMicrophone() {
  if (!_device.empty()) mt::Microphone::End(_device);
}

float MicInput::LevelMax() {
  window_.assign(static_cast<size_t>(_sampleWindow), 0.0f);
  const int position = mt::Microphone::GetPosition("");
  int start = position - (_sampleWindow + 1);
  mt::AudioClipPtr clip = mt::Microphone::GetClip("");
  // Once a looping capture has wrapped, the window just after the wrap runs on from the clip's
  // end, so a steady sound never reads as a frame of silence.
  if (start < 0 && clip && mt::Microphone::IsRecording("") && Wrapped(*clip)) start += clip->Samples();
  if (start < 0) return 0;
  if (clip && start < clip->Samples()) clip->GetData(window_.data(), start, window_.size());
  float level = 0;
  for (float v : window_)
    if (level < v * v) level = v * v;
  return level;
}

}  // namespace musictoy
