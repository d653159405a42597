#pragma once
// Audio clips: a name and a block of sample data, channels interleaved frame by frame. The
// samples are floats, or 16-bit integers for a clip decoded from a 16-bit file at the output rate
// (each value v stands for the float v / 32768, which is what the decoder's float reading gives,
// so both forms play the same); the mixer reads either form, every other reader sees floats.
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

#include "engine/audio/mix_kernels.h"

namespace mt {

// Interleaved samples in `frames` frames of `channels` channels (both non-negative).
inline size_t SampleCount(int64_t frames, int channels) {
  return static_cast<size_t>(frames) * static_cast<size_t>(channels);
}

struct ClipBuffer {
  std::vector<float> data;     // interleaved, `channels` values per frame (empty for a 16-bit buffer)
  std::vector<int16_t> pcm16;  // the same for a 16-bit buffer, which has one or two channels
  std::vector<float> stereo;   // for more than two channels: the stereo downmix the mixer plays
  int channels = 1;
  int64_t frames = 0;
  int frequency = 44100;
  // Frames a reader may use: `frames` for finished data; grows while a capture fills the buffer.
  std::atomic<int64_t> validFrames{0};

  // Whether the samples are held as 16-bit integers (MixData16) rather than floats (MixData).
  bool Is16() const { return !pcm16.empty(); }
  const float* MixData() const { return stereo.empty() ? data.data() : stereo.data(); }
  const int16_t* MixData16() const { return pcm16.data(); }
  int MixChannels() const { return stereo.empty() ? channels : 2; }
  // Interleaved values held (either form); zero for silence that holds no samples.
  size_t Values() const { return Is16() ? pcm16.size() : data.size(); }
  // Interleaved value `i` as a float, whichever form holds it.
  float Value(size_t i) const { return Is16() ? mixk::ToFloat(pcm16[i]) : data[i]; }
  // Copies `count` values from value `at` as floats.
  void CopyValues(size_t at, size_t count, float* out) const;

  // A finished buffer over `data` (its size must be a multiple of channels).
  static std::shared_ptr<ClipBuffer> Make(std::vector<float> data, int channels, int frequency);
  // A finished 16-bit buffer over `pcm` (one or two channels; its size a multiple of channels).
  static std::shared_ptr<ClipBuffer> Make16(std::vector<int16_t> pcm, int channels, int frequency);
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
  // A clip over 16-bit samples (interleaved, one or two channels), each value v standing for v / 32768.
  static std::shared_ptr<AudioClip> FromPcm16(std::string name, std::vector<int16_t> interleaved, int channels,
                                              int frequency);

  // A clip over a finished buffer made elsewhere (a loop stretched on a worker thread), taken as
  // it is: no copy. Null with a warning for an empty one.
  static std::shared_ptr<AudioClip> FromBuffer(std::string name, std::shared_ptr<ClipBuffer> buffer);

  // `load` gives the samples (null when the file turns out unusable; it reports why itself), or
  // NotYet() when the file's bytes have not arrived (the web page fetches the pack as screens ask
  // for it): the clip then stays deferred and plays silence of its length; a later ask decodes it,
  // and voices that started on the silence go on with the samples from where they are.
  using Loader = std::function<std::shared_ptr<ClipBuffer>()>;
  static const std::shared_ptr<ClipBuffer>& NotYet();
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
