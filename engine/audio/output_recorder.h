#pragma once
// Writes the output mix to a 16-bit WAV file (libsndfile). The offline renderer writes straight
// from the game thread; a device thread instead copies each block into a preallocated lock-free
// ring (PushFromAudio) and the game thread drains it into the file once a frame, so the audio
// thread never touches the file.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/spsc_queue.h"

struct sf_private_tag;

namespace mt {

class OutputRecorder {
 public:
  OutputRecorder(int sampleRate, double ringSeconds);
  ~OutputRecorder();

  // Game thread.
  bool Open(const std::string& path);
  void Close();  // drains what is left, closes the file
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  void Write(const float* stereo, int frames);  // offline: straight into the file
  void Drain();                                 // device: the ring into the file

  // Audio thread: never blocks; frames that find the ring full are counted and lost.
  void PushFromAudio(const float* stereo, int frames);

 private:
  int sampleRate_;
  sf_private_tag* file_ = nullptr;
  std::string path_;
  std::atomic<bool> active_{false};
  SpscQueue<float> ring_;
  std::vector<float> scratch_;
  std::atomic<uint64_t> dropped_{0};
  uint64_t droppedReported_ = 0;
  bool writeFailed_ = false;  // warned once per file

  void CheckWritten(int64_t written, int64_t wanted);
};

}  // namespace mt
