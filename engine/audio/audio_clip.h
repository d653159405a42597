#pragma once
// Audio clips: a name and a block of float sample data, channels interleaved frame by frame.
//
// Sample data lives in a ClipBuffer that never changes once the mixer may read it. SetData copies
// the data, changes the copy and publishes it: the clip points at the new buffer at once and the
// mixer switches every voice playing the old buffer over at its next block (the old buffer is kept
// alive until the mixer has let go of it, and is freed on the game thread). A clip that is not
// shared with the mixer or a capture is changed in place, so filling a fresh clip costs no copy.
//
// A clip filled by the microphone is the exception: its buffer is allocated whole when the capture
// starts, the capture is its single writer, and `validFrames` (an atomic) says how many frames are
// written. Readers (the mixer, GetData) use frames below validFrames and read the rest as silence,
// so no 16 MB copy happens per chunk and a non-looping capture is never read while written. A
// looping capture that has wrapped overwrites its oldest frames in place; a voice playing it at
// that moment may hear old and new sound around the write position.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mt {

// Interleaved samples in `frames` frames of `channels` channels (both non-negative).
inline size_t SampleCount(int64_t frames, int channels) {
  return static_cast<size_t>(frames) * static_cast<size_t>(channels);
}

struct ClipBuffer {
  std::vector<float> data;    // interleaved, `channels` values per frame
  std::vector<float> stereo;  // for more than two channels: the stereo downmix the mixer plays
  int channels = 1;
  int64_t frames = 0;
  int frequency = 44100;
  // Frames a reader may use: `frames` for finished data; grows while a capture fills the buffer.
  std::atomic<int64_t> validFrames{0};

  const float* MixData() const { return stereo.empty() ? data.data() : stereo.data(); }
  int MixChannels() const { return stereo.empty() ? channels : 2; }

  // A finished buffer over `data` (its size must be a multiple of channels).
  static std::shared_ptr<ClipBuffer> Make(std::vector<float> data, int channels, int frequency);
  // Recomputes the stereo downmix of a buffer with more than two channels.
  void UpdateDownmix();
};

// A clip may also be deferred: its name, length, channels and frequency are known (from a file's
// header) but its samples are decoded only when first needed — LoadAudioData, or the first
// Buffer, GetData or SetData — on the thread that asks (the game thread). A clip whose decoding
// fails (or is refused) then plays silence of its length; that silence holds no samples (its
// buffer's validFrames stays 0), so a clip refused for want of memory takes none. Adopting a
// decode allocates nothing.
class AudioClip {
  struct Key {};

 public:
  // An empty (silent) clip. Null with a warning when a size is not positive.
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthSamples, int channels, int frequency,
                                           bool is3D = false, bool stream = false);
  // A clip over decoded samples (interleaved).
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                int frequency);

  // A clip over a finished buffer made elsewhere (a loop stretched on a worker thread), taken as
  // it is: no copy. Null with a warning for an empty one.
  static std::shared_ptr<AudioClip> FromBuffer(std::string name, std::shared_ptr<ClipBuffer> buffer);

  // `load` gives the samples (null when the file turns out unusable; it reports why itself).
  using Loader = std::function<std::shared_ptr<ClipBuffer>()>;
  static std::shared_ptr<AudioClip> Deferred(std::string name, int64_t frames, int channels, int frequency,
                                             Loader load);

  AudioClip(Key, std::string name, std::shared_ptr<ClipBuffer> buffer, bool is3D, bool stream);

  const std::string& Name() const { return name_; }
  int Samples() const { return static_cast<int>(buffer_->frames); }  // frames per channel
  int Channels() const { return buffer_->channels; }
  int Frequency() const { return buffer_->frequency; }
  float Length() const { return static_cast<float>(static_cast<double>(buffer_->frames) / buffer_->frequency); }
  bool Is3D() const { return is3D_; }
  bool Stream() const { return stream_; }

  // Reads `count` interleaved values starting at frame `frameOffset`, wrapping to the start of the
  // clip when the read runs past its end. False (with a warning) for an offset outside the clip.
  bool GetData(float* out, int frameOffset, size_t count) const;
  // Writes `count` interleaved values starting at frame `frameOffset`, wrapping like GetData.
  // False (with a warning) for an offset outside the clip or while the microphone fills the clip.
  bool SetData(const float* in, int frameOffset, size_t count);

  // The current sample data, for the mixer (decoded first if the clip is deferred).
  std::shared_ptr<const ClipBuffer> Buffer() const {
    EnsureLoaded();
    return buffer_;
  }
  // Decodes a deferred clip now; true once its samples are in memory.
  bool LoadAudioData() const {
    EnsureLoaded();
    return Loaded();
  }
  bool Loaded() const { return !load_; }
  bool IsCapturing() const { return capturing_; }

 private:
  friend struct ClipCaptureAccess;  // the microphone (microphone.cpp)
  friend class Resources;           // decodes several deferred clips at once
  void EnsureLoaded() const {
    if (load_) Adopt(load_());
  }
  void Adopt(std::shared_ptr<ClipBuffer> decoded) const;
  std::string name_;
  mutable std::shared_ptr<ClipBuffer> buffer_;
  mutable Loader load_;
  bool is3D_ = false;
  bool stream_ = false;
  bool capturing_ = false;  // set by the microphone while a capture writes into buffer_
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace mt
