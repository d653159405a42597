/*
 * Builds audio clips over blocks of samples, and reads, writes and late-decodes those blocks.
 * Factories that take raw samples check the sizes first, then pass them to Make or Make16, which
 * cut them to whole frames and mark them readable. A deferred clip starts on a header buffer with
 * a length but no samples; GetData and SetData run its loader first, and Adopt swaps in the
 * result. Both Adopt and SetData replace buffer_ before telling the mixer, handing it the old
 * buffer so that it can tell which voices to move.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer.h"
#include "engine/core/log.h"

namespace mt {

// Rounds down to whole frames: 7 values in 2 channels give 3 frames, and the resize drops the
// seventh value. UpdateDownmix reads data, frames and channels, so it runs once all three are set.
std::shared_ptr<ClipBuffer> ClipBuffer::Make(std::vector<float> data, int channels, int frequency) {
  auto b = std::make_shared<ClipBuffer>();
  b->channels = std::max(1, channels);
  b->frequency = frequency;
  b->frames = static_cast<int64_t>(data.size() / static_cast<size_t>(b->channels));
  data.resize(SampleCount(b->frames, b->channels));
  b->data = std::move(data);
  // The release store pairs with the acquire load in GetData: a reader that sees this count also
  // sees the samples written before it.
  b->validFrames.store(b->frames, std::memory_order_release);
  b->UpdateDownmix();
  return b;
}

// Channels stop at two because UpdateDownmix reads only the float data, so a wider 16-bit buffer
// would have no stereo form.
std::shared_ptr<ClipBuffer> ClipBuffer::Make16(std::vector<int16_t> pcm, int channels, int frequency) {
  auto b = std::make_shared<ClipBuffer>();
  b->channels = std::clamp(channels, 1, 2);
  b->frequency = frequency;
  b->frames = static_cast<int64_t>(pcm.size() / static_cast<size_t>(b->channels));
  pcm.resize(SampleCount(b->frames, b->channels));
  b->pcm16 = std::move(pcm);
  b->validFrames.store(b->frames, std::memory_order_release);
  return b;
}

// Checks no bounds: the caller keeps at + count within Values().
void ClipBuffer::CopyValues(size_t at, size_t count, float* out) const {
  if (count == 0) return;  // a clip holding no samples yet has no data to point at
  if (!Is16()) {
    std::memcpy(out, data.data() + at, count * sizeof(float));
    return;
  }
  const int16_t* in = pcm16.data() + at;
  for (size_t i = 0; i < count; ++i) out[i] = mixk::ToFloat(in[i]);
}

// Must run again after each change to data, or the mixer keeps the old downmix. An empty stereo
// vector is what makes MixData and MixChannels fall back to the plain samples.
void ClipBuffer::UpdateDownmix() {
  if (channels <= 2) {
    stereo.clear();
    return;
  }
  // Channel 0 goes left, 1 right, the rest half to each side; scaled so a full-scale input stays
  // within full scale.
  stereo.assign(static_cast<size_t>(frames) * 2, 0.0f);
  // With six channels the scale is 1 / (1 + 0.5 * 4) = 1/3. If every input is 1, shared is 2 and
  // each side gets (1 + 2) / 3 = 1.
  const float scale = 1.0f / (1.0f + 0.5f * static_cast<float>(channels - 2));
  for (int64_t f = 0; f < frames; ++f) {
    const float* in = &data[SampleCount(f, channels)];
    float shared = 0;
    for (int c = 2; c < channels; ++c) shared += 0.5f * in[c];
    const size_t at = SampleCount(f, 2);
    stereo[at] = (in[0] + shared) * scale;
    stereo[at + 1] = (in[1] + shared) * scale;
  }
}

std::shared_ptr<AudioClip> AudioClip::Deferred(std::string name, int64_t frames, int channels, int frequency,
                                               Loader load) {
  auto header = std::make_shared<ClipBuffer>();
  header->channels = std::max(1, channels);
  // At least one frame, so that offset 0 is inside the clip for GetData and SetData. validFrames
  // stays 0, which makes every read silent.
  header->frames = std::max<int64_t>(1, frames);
  header->frequency = frequency;
  auto clip = std::make_shared<AudioClip>(Key{}, std::move(name), std::move(header), false, false);
  clip->load_ = std::move(load);
  return clip;
}

// Compared by pointer, never by content. It differs from null, which Adopt takes as a final
// failure.
const std::shared_ptr<ClipBuffer>& AudioClip::NotYet() {
  static const std::shared_ptr<ClipBuffer> marker = std::make_shared<ClipBuffer>();
  return marker;
}

void AudioClip::Adopt(std::shared_ptr<ClipBuffer> decoded) const {
  if (decoded == NotYet()) return;  // still deferred: the header's silence plays meanwhile
  // Cleared before the result is checked, so a failed decode also counts as loaded and is not
  // tried again.
  load_ = nullptr;
  const ClipBuffer& header = *buffer_;
  // Anything but samples of exactly the listed shape leaves the header in place: silence of the
  // promised length, which every holder of the clip can play.
  if (decoded && decoded->channels == header.channels && decoded->frequency == header.frequency &&
      decoded->frames == header.frames) {
    // After the exchange, old is this function's own reference, so a use count above 1 means
    // someone else still holds the header.
    std::shared_ptr<const ClipBuffer> old = std::exchange(buffer_, std::move(decoded));
    // Voices that started on the header's silence (a clip played before its bytes had come) go on
    // with the samples from where they are.
    if (old.use_count() > 1)
      if (Mixer* mixer = AudioEngine::GetMixer()) mixer->ReplaceBuffer(old, buffer_);
  }
}

AudioClip::AudioClip(Key, std::string name, std::shared_ptr<ClipBuffer> buffer, bool is3D, bool stream)
    : name_(std::move(name)), buffer_(std::move(buffer)), is3D_(is3D), stream_(stream) {}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthSamples, int channels, int frequency,
                                             bool is3D, bool stream) {
  // Must come before SampleCount, whose cast to size_t would turn a negative length into a huge
  // allocation.
  if (lengthSamples <= 0 || channels <= 0 || frequency <= 0) {
    Log::Warning("AudioClip '" + name + "' couldn't be created: length, channels and frequency must be positive");
    return nullptr;
  }
  std::vector<float> data(SampleCount(lengthSamples, channels), 0.0f);
  return std::make_shared<AudioClip>(Key{}, std::move(name), ClipBuffer::Make(std::move(data), channels, frequency),
                                     is3D, stream);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> interleaved, int channels,
                                                  int frequency) {
  // Asks for at least one whole frame. The sign of channels is tested first because the cast would
  // make a negative count enormous.
  if (channels <= 0 || frequency <= 0 || interleaved.size() < static_cast<size_t>(channels)) {
    Log::Warning("AudioClip '" + name + "' couldn't be created: it has no samples");
    return nullptr;
  }
  return std::make_shared<AudioClip>(Key{}, std::move(name),
                                     ClipBuffer::Make(std::move(interleaved), channels, frequency), false, false);
}

std::shared_ptr<AudioClip> AudioClip::FromBuffer(std::string name, std::shared_ptr<ClipBuffer> buffer) {
  if (!buffer || buffer->frames <= 0 || buffer->channels <= 0 || buffer->frequency <= 0) {
    Log::Warning("AudioClip '" + name + "' couldn't be created: it has no samples");
    return nullptr;
  }
  return std::make_shared<AudioClip>(Key{}, std::move(name), std::move(buffer), false, false);
}

std::shared_ptr<AudioClip> AudioClip::FromPcm16(std::string name, std::vector<int16_t> interleaved, int channels,
                                                int frequency) {
  // More than two channels are refused here, since Make16 would clamp the count and split the
  // values into the wrong frames.
  if (channels <= 0 || channels > 2 || frequency <= 0 || interleaved.size() < static_cast<size_t>(channels)) {
    Log::Warning("AudioClip '" + name + "' couldn't be created: it has no samples of one or two channels");
    return nullptr;
  }
  return std::make_shared<AudioClip>(Key{}, std::move(name),
                                     ClipBuffer::Make16(std::move(interleaved), channels, frequency), false, false);
}

bool AudioClip::GetData(float* out, int frameOffset, size_t count) const {
  EnsureLoaded();
  const ClipBuffer& b = *buffer_;
  if (frameOffset < 0 || frameOffset >= b.frames || (!out && count > 0)) {
    Log::Warning("AudioClip '" + name_ + "': GetData offset " + std::to_string(frameOffset) + " is outside the clip");
    return false;
  }
  const size_t total = SampleCount(b.frames, b.channels);
  // Read once, so the whole call works from one count even if a capture is adding frames.
  const size_t valid = SampleCount(std::min(b.frames, b.validFrames.load(std::memory_order_acquire)), b.channels);
  // Runs up to the end of the clip: the written part copied, the rest silent.
  size_t at = SampleCount(frameOffset, b.channels);
  while (count > 0) {
    // The offset check leaves at below total, so each run is at least 1 and the loop ends. Take 20
    // values with 12 valid, at = 8 and count = 16: the first run is 12 (4 copied, 8 silent), then
    // at wraps to 0 and the last 4 are copied.
    const size_t run = std::min(count, total - at);
    const size_t copied = at < valid ? std::min(run, valid - at) : 0;
    if (copied) b.CopyValues(at, copied, out);
    std::fill(out + copied, out + run, 0.0f);
    out += run;
    count -= run;
    at += run;
    if (at == total) at = 0;
  }
  return true;
}

bool AudioClip::SetData(const float* in, int frameOffset, size_t count) {
  if (capturing_) {
    Log::Warning("AudioClip '" + name_ + "': SetData refused while the microphone records into it");
    return false;
  }
  // Decoding may replace buffer_, so it comes before the checks and the write that use it.
  EnsureLoaded();
  if (frameOffset < 0 || frameOffset >= buffer_->frames || (!in && count > 0)) {
    Log::Warning("AudioClip '" + name_ + "': SetData offset " + std::to_string(frameOffset) + " is outside the clip");
    return false;
  }
  // Needs a vector of the clip's full size, as wrapping goes by data.size(). In a mono clip of 4
  // frames, 3 values from offset 3 land at 3, 0 and 1.
  auto write = [&](std::vector<float>& data) {
    size_t at = SampleCount(frameOffset, buffer_->channels);
    for (size_t i = 0; i < count; ++i) {
      data[at] = in[i];
      if (++at == data.size()) at = 0;
    }
  };
  const size_t full = SampleCount(buffer_->frames, buffer_->channels);
  // The size test fails for a 16-bit buffer and for a deferred header, whose float data is empty.
  if (buffer_.use_count() == 1 && buffer_->data.size() == full) {
    write(buffer_->data);
    buffer_->UpdateDownmix();
    return true;
  }
  // Shared with the mixer (a voice holds it) or anyone else, silence that holds no samples, or
  // 16-bit samples (written values keep every bit of a float, so the clip becomes a float one):
  // write a whole float copy and publish that.
  std::vector<float> copy(full, 0.0f);
  // Values() is 0 for a header without samples, so nothing is copied and the zeros stand as its
  // silence.
  buffer_->CopyValues(0, std::min(full, buffer_->Values()), copy.data());
  write(copy);
  // Keeps the replaced buffer alive past the assignment, since ReplaceBuffer needs it to match
  // voices.
  std::shared_ptr<const ClipBuffer> old = buffer_;
  buffer_ = ClipBuffer::Make(std::move(copy), buffer_->channels, buffer_->frequency);
  if (Mixer* mixer = AudioEngine::GetMixer()) mixer->ReplaceBuffer(old, buffer_);
  return true;
}

}  // namespace mt
