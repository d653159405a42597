#pragma once
// The microphone: captures into an AudioClip that fills while the capture runs.
//
// Start allocates the whole clip (length × frequency frames, mono) at once; the capture is its
// single writer and publishes how far it got through an atomic (see audio_clip.h), so GetData
// and playback of a clip being filled cost no copies. A non-looping capture stops by itself when
// the clip is full (IsRecording turns false, GetPosition reads 0); a looping one wraps and
// overwrites from the start. End stops a capture; the clip keeps its full length, silent after
// the last captured frame. An empty device name means the default device, the first of Devices();
// a capture started under either name is the same capture.
//
// Sources:
// - A scripted source (SetScriptedSource, the app's --mic FILE) is the one device
//   "Scripted microphone". Each capture hears the file from its start (mixed down to mono,
//   resampled to the capture's frequency, silence after its end), advanced by the engine's frames:
//   a capture started during frame k or between frames k and k+1 holds after frame k+n exactly
//   round(n × frequency / fps) frames (frames of 1/fps seconds), written in the AfterFrame phase
//   of the engine that is current at Start.
//   An empty path gives a device that hears silence.
// - Otherwise, with the audio engine on the Sdl backend, the system's recording devices through
//   SDL2 (float mono at the requested frequency, converted by SDL).
// - Otherwise there is no device: Devices() is empty and Start logs
//   "Microphone: there is no recording device" and returns null.
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace mt {

class Microphone {
 public:
  static constexpr const char* kScriptedDeviceName = "Scripted microphone";

  static std::vector<std::string> Devices();
  // Null with a warning when there is no such device, it can't be opened, or the length (1 to
  // 3600 seconds) or frequency is out of range. A capture running on the device is ended first.
  static AudioClipPtr Start(const std::string& device, bool loop, int lengthSec, int frequency);
  static void End(const std::string& device);
  static bool IsRecording(const std::string& device);
  // Frames written into the clip (modulo its length when looping); 0 when not recording.
  static int GetPosition(const std::string& device);
  // The clip of the capture running on the device (also after a non-looping one filled, until it
  // is ended), or null.
  static AudioClipPtr GetClip(const std::string& device);

  // Why the latest capture of a device hears nothing although it started. On the desktop a device
  // that cannot be had fails Start itself (None here). In a browser the page asks the user for the
  // microphone after the capture has started, and the answer comes later: Denied (the user or the
  // browser's settings refused it), Missing (the browser found no microphone) or Failed (it could
  // not be opened); None while the question is open and once it was allowed.
  enum class Refusal { None, Denied, Missing, Failed };
  static Refusal LatestRefusal();

  // Headless input: a sound file the microphone hears, or "" for silence.
  static void SetScriptedSource(const std::string& path);
  // Headless: the answer LatestRefusal gives while the scripted device is in use, as a browser's
  // would come (what the screens say about a refused microphone, tested without a browser).
  static void SetScriptedRefusal(Refusal refusal);
  // Back to no scripted device (ends a scripted capture, forgets the scripted refusal).
  static void RemoveScriptedSource();
  static bool HasScriptedSource();
};

}  // namespace mt
