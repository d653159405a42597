#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mt {

struct Mixer::Command {
  enum class Type : uint8_t {
    ResetSource,
    Params,
    PlayMain,
    PlayOneShot,
    StopMain,
    StopAll,
    Pause,
    Listener,
    Replace,
  };
  Type type = Type::Params;
  int32_t source = -1;
  int32_t voice = -1;
  uint64_t serial = 0;
  uint64_t seq = 0;
  const ClipBuffer* buffer = nullptr;
  const ClipBuffer* fresh = nullptr;
  SourceParams params;
  float value = 0;
  bool flag = false;
  int64_t startFrame = -1;
  int64_t clipOffset = 0;
};

namespace {
constexpr int64_t kOne = int64_t{1} << 32;  // one frame in 32.32 fixed point
constexpr float kFracScale = 1.0f / 4294967296.0f;
}  // namespace

// Audio-thread state of one voice.
struct Mixer::Voice {
  const ClipBuffer* buffer = nullptr;
  // Position and speed in frames as 32.32 fixed point: the loop-carried work per sample is one
  // integer add, where a floating position would chain conversions.
  uint64_t pos = 0;
  float volumeScale = 1;
  float gain = 0, gainTarget = 0, gainStep = 0;
  int gainRamp = 0;
  int64_t step = kOne, stepTarget = kOne, stepDelta = 0;
  int stepRamp = 0;
  int source = -1;
  uint64_t serial = 0;
  int64_t startFrame = 0;  // mix frame of its first sample
  int activeIndex = -1;
  bool main = false;
  bool fresh = true;  // takes its settings without a ramp on its first block
};

struct Mixer::Source {
  SourceParams params;
  bool paused = false;
  int mainVoice = -1;
};

namespace {

inline float Hermite(float x0, float x1, float x2, float x3, float t) {
  const float c1 = 0.5f * (x2 - x0);
  const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
  const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
  return ((c3 * t + c2) * t + c1) * t + x1;
}

}  // namespace

Mixer::Mixer(int sampleRate, int voiceCount, int sourceCount, size_t commandCapacity)
    : sampleRate_(sampleRate > 0 ? sampleRate : 48000),
      voiceCount_(std::max(1, voiceCount)),
      sourceCount_(std::max(1, sourceCount)),
      commands_(std::make_unique<SpscQueue<Command>>(commandCapacity)),
      shared_(std::make_unique<VoiceShared[]>(voiceCount_)),
      voiceSerial_(voiceCount_, 0),
      voiceBuffer_(voiceCount_),
      sourceUsed_(sourceCount_, 0),
      pending_(std::make_unique<std::deque<Command>>()),
      voices_(std::make_unique<Voice[]>(voiceCount_)),
      sources_(std::make_unique<Source[]>(sourceCount_)),
      active_(std::make_unique<int[]>(voiceCount_)),
      mix_(std::make_unique<float[]>(2 * kMaxChunk)) {
  freeVoices_.reserve(voiceCount_);
  for (int v = voiceCount_ - 1; v >= 0; --v) freeVoices_.push_back(v);
  freeSources_.reserve(sourceCount_);
  for (int s = sourceCount_ - 1; s >= 0; --s) freeSources_.push_back(s);
}

Mixer::~Mixer() = default;

// ---------------------------------------------------------------- game thread

void Mixer::Push(const Command& c) {
  Command cmd = c;
  cmd.seq = nextSeq_++;
  // Keep the order: once something waits, everything after it waits too.
  if (pending_->empty() && commands_->TryPush(cmd)) return;
  pending_->push_back(cmd);
}

bool Mixer::ValidSource(int source) const {
  return source >= 0 && source < sourceCount_ && sourceUsed_[source];
}

int Mixer::CreateSource() {
  if (freeSources_.empty()) return -1;
  int s = freeSources_.back();
  freeSources_.pop_back();
  sourceUsed_[s] = 1;
  Command c;
  c.type = Command::Type::ResetSource;
  c.source = s;
  Push(c);
  return s;
}

void Mixer::DestroySource(int source) {
  if (!ValidSource(source)) return;
  StopAll(source);
  sourceUsed_[source] = 0;
  freeSources_.push_back(source);
}

SourceParams Mixer::Sanitized(SourceParams params) {
  params.volume = std::isnan(params.volume) ? 0.0f : std::clamp(params.volume, 0.0f, 1.0f);
  params.pitch = std::isnan(params.pitch) ? 1.0f : std::clamp(params.pitch, 0.0f, kMaxPitch);
  return params;
}

void Mixer::SetParams(int source, const SourceParams& params) {
  if (!ValidSource(source)) return;
  Command c;
  c.type = Command::Type::Params;
  c.source = source;
  c.params = Sanitized(params);
  Push(c);
}

VoiceHandle Mixer::StartVoice(int source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale, bool main,
                              const PlayOptions& options) {
  if (!ValidSource(source) || !buffer || buffer->frames <= 0) return {};
  if (freeVoices_.empty()) {
    ++droppedPlays_;
    return {};
  }
  int v = freeVoices_.back();
  freeVoices_.pop_back();
  ++busyVoices_;
  const uint64_t serial = nextSerial_++;
  voiceSerial_[v] = serial;
  Command c;
  c.type = main ? Command::Type::PlayMain : Command::Type::PlayOneShot;
  c.source = source;
  c.voice = v;
  c.serial = serial;
  c.buffer = buffer.get();
  c.value = std::max(0.0f, std::isfinite(volumeScale) ? volumeScale : 0.0f);
  c.startFrame = options.startFrame;
  c.clipOffset = std::max<int64_t>(0, options.clipOffset);
  voiceBuffer_[v] = std::move(buffer);
  Push(c);
  return {v, serial};
}

VoiceHandle Mixer::PlayMain(int source, std::shared_ptr<const ClipBuffer> buffer, const PlayOptions& options) {
  return StartVoice(source, std::move(buffer), 1.0f, true, options);
}

VoiceHandle Mixer::PlayOneShot(int source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale,
                               const PlayOptions& options) {
  return StartVoice(source, std::move(buffer), volumeScale, false, options);
}

void Mixer::StopMain(int source) {
  if (!ValidSource(source)) return;
  Command c;
  c.type = Command::Type::StopMain;
  c.source = source;
  Push(c);
}

void Mixer::StopAll(int source) {
  if (!ValidSource(source)) return;
  Command c;
  c.type = Command::Type::StopAll;
  c.source = source;
  Push(c);
}

void Mixer::SetPaused(int source, bool paused) {
  if (!ValidSource(source)) return;
  Command c;
  c.type = Command::Type::Pause;
  c.source = source;
  c.flag = paused;
  Push(c);
}

void Mixer::SetListener(bool paused, float volume) {
  Command c;
  c.type = Command::Type::Listener;
  c.flag = paused;
  c.value = std::max(0.0f, std::isfinite(volume) ? volume : 0.0f);
  Push(c);
}

void Mixer::ReplaceBuffer(const std::shared_ptr<const ClipBuffer>& old, const std::shared_ptr<const ClipBuffer>& fresh) {
  if (!old || !fresh || old == fresh) return;
  bool used = false;
  for (int v = 0; v < voiceCount_; ++v)
    if (voiceSerial_[v] && voiceBuffer_[v] == old) {
      voiceBuffer_[v] = fresh;
      used = true;
    }
  if (!used) return;  // no voice plays it: nothing on the audio side refers to it
  Command c;
  c.type = Command::Type::Replace;
  c.buffer = old.get();
  c.fresh = fresh.get();
  Push(c);
  graveyard_.push_back({old, nextSeq_ - 1});
}

bool Mixer::IsVoicePlaying(VoiceHandle h) const {
  if (!h.valid() || h.voice >= voiceCount_ || voiceSerial_[h.voice] != h.serial) return false;
  return shared_[h.voice].doneSerial.load(std::memory_order_acquire) != h.serial;
}

int64_t Mixer::VoicePosition(VoiceHandle h) const {
  if (!IsVoicePlaying(h)) return 0;
  const VoiceShared& s = shared_[h.voice];
  if (s.startedSerial.load(std::memory_order_acquire) != h.serial) return 0;
  return s.position.load(std::memory_order_relaxed);
}

void Mixer::Collect() {
  while (!pending_->empty() && commands_->TryPush(pending_->front())) pending_->pop_front();
  for (int v = 0; v < voiceCount_; ++v) {
    const uint64_t serial = voiceSerial_[v];
    if (!serial || shared_[v].doneSerial.load(std::memory_order_acquire) != serial) continue;
    voiceSerial_[v] = 0;
    voiceBuffer_[v].reset();
    freeVoices_.push_back(v);
    --busyVoices_;
  }
  const uint64_t done = processedSeq_.load(std::memory_order_acquire);
  std::erase_if(graveyard_, [done](const Retired& r) { return r.seq <= done; });
}

// ---------------------------------------------------------------- audio thread

void Mixer::ProcessCommands() {
  Command c;
  uint64_t last = 0;
  while (commands_->TryPop(c)) {
    Apply(c);
    last = c.seq;
  }
  if (last) processedSeq_.store(last, std::memory_order_release);
}

void Mixer::StartVoiceAudio(const Command& c, bool main) {
  Source& s = sources_[c.source];
  if (main && s.mainVoice >= 0) FinishVoice(s.mainVoice);
  Voice& v = voices_[c.voice];
  v = Voice{};
  v.buffer = c.buffer;
  v.volumeScale = c.value;
  v.source = c.source;
  v.serial = c.serial;
  v.main = main;
  // Scheduled on the output clock; the mix runs latencyFrames_ ahead of what is heard.
  v.startFrame = c.startFrame < 0 ? mixFrame_ : std::max(mixFrame_, c.startFrame - latencyFrames_);
  const int64_t len = c.buffer->frames;
  const bool loop = main && s.params.loop;
  const int64_t offset = loop ? c.clipOffset % len : std::min(c.clipOffset, len);
  v.pos = static_cast<uint64_t>(offset) << 32;
  v.activeIndex = activeCount_;
  active_[activeCount_++] = c.voice;
  if (main) s.mainVoice = c.voice;
  VoiceShared& sh = shared_[c.voice];
  sh.position.store(0, std::memory_order_relaxed);
  sh.startedSerial.store(c.serial, std::memory_order_release);
}

void Mixer::FinishVoice(int index) {
  Voice& v = voices_[index];
  if (v.activeIndex < 0) return;
  // Swap-remove from the active list.
  const int last = active_[activeCount_ - 1];
  active_[v.activeIndex] = last;
  voices_[last].activeIndex = v.activeIndex;
  --activeCount_;
  v.activeIndex = -1;
  if (v.main && sources_[v.source].mainVoice == index) sources_[v.source].mainVoice = -1;
  shared_[index].position.store(0, std::memory_order_relaxed);
  shared_[index].doneSerial.store(v.serial, std::memory_order_release);
  v.buffer = nullptr;
}

void Mixer::Apply(const Command& c) {
  switch (c.type) {
    case Command::Type::ResetSource:
      sources_[c.source] = Source{};
      break;
    case Command::Type::Params:
      sources_[c.source].params = c.params;
      break;
    case Command::Type::PlayMain:
      StartVoiceAudio(c, true);
      break;
    case Command::Type::PlayOneShot:
      StartVoiceAudio(c, false);
      break;
    case Command::Type::StopMain:
      if (sources_[c.source].mainVoice >= 0) FinishVoice(sources_[c.source].mainVoice);
      break;
    case Command::Type::StopAll:
      for (int k = activeCount_ - 1; k >= 0; --k) {
        const int v = active_[k];
        if (voices_[v].source == c.source) FinishVoice(v);
      }
      break;
    case Command::Type::Pause:
      sources_[c.source].paused = c.flag;
      break;
    case Command::Type::Listener:
      listenerPaused_ = c.flag;
      listenerVolume_ = c.value;
      break;
    case Command::Type::Replace:
      for (int k = 0; k < activeCount_; ++k) {
        Voice& v = voices_[active_[k]];
        if (v.buffer != c.buffer) continue;
        v.buffer = c.fresh;
        if (static_cast<int64_t>(v.pos >> 32) >= c.fresh->frames) v.pos = 0;
      }
      break;
  }
}

void Mixer::Render(float* out, int frames) {
  ProcessCommands();
  int done = 0;
  while (done < frames) {
    const int n = std::min(kMaxChunk, frames - done);
    RenderChunk(out + 2 * static_cast<size_t>(done), n);
    mixFrame_ += n;
    done += n;
  }
  renderedFrames_.store(renderedFrames_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
  for (int k = 0; k < activeCount_; ++k) {
    const int v = active_[k];
    shared_[v].position.store(static_cast<int64_t>(voices_[v].pos >> 32), std::memory_order_relaxed);
  }
}

float Mixer::SoftClip(float x) {
  const float a = std::fabs(x);
  if (!(a > kSoftClipKnee)) return x;
  const float room = 1.0f - kSoftClipKnee;
  return std::copysign(kSoftClipKnee + room * std::tanh((a - kSoftClipKnee) / room), x);
}

void Mixer::RenderChunk(float* out, int frames) {
  std::memset(mix_.get(), 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  for (int k = 0; k < activeCount_;) {
    const int index = active_[k];
    if (MixVoice(voices_[index], frames))
      FinishVoice(index);  // the last active voice moved into slot k
    else
      ++k;
  }
  const float* m = mix_.get();
  const float gain = listenerVolume_;
  for (int i = 0; i < 2 * frames; ++i) out[i] = SoftClip(m[i] * gain);
}

bool Mixer::MixVoice(Voice& v, int frames) {
  const Source& s = sources_[v.source];
  if (v.startFrame >= mixFrame_ + frames) return false;  // its block is still to come
  if (s.paused || (listenerPaused_ && !s.params.ignoreListenerPause)) return false;
  const int from = static_cast<int>(std::max<int64_t>(0, v.startFrame - mixFrame_));
  const float gainTarget = s.params.mute ? 0.0f : s.params.volume * v.volumeScale;
  const int64_t stepTarget = std::llround(static_cast<double>(v.buffer->frequency) / sampleRate_ * s.params.pitch * kOne);
  if (v.fresh) {
    v.fresh = false;
    v.gain = v.gainTarget = gainTarget;
    v.step = v.stepTarget = stepTarget;
  }
  if (gainTarget != v.gainTarget) {
    v.gainTarget = gainTarget;
    v.gainRamp = kGainRampFrames;
    v.gainStep = (gainTarget - v.gain) / kGainRampFrames;
  }
  if (stepTarget != v.stepTarget) {
    v.stepTarget = stepTarget;
    v.stepRamp = kPitchRampFrames;
    v.stepDelta = (stepTarget - v.step) / kPitchRampFrames;  // the last ramp step lands on the target
  }
  const bool loop = v.main && s.params.loop;
  if (v.pos >= static_cast<uint64_t>(v.buffer->frames) << 32) {
    if (!loop) return true;  // started past its end
    v.pos %= static_cast<uint64_t>(v.buffer->frames) << 32;
  }
  return v.buffer->MixChannels() == 1 ? MixVoiceChannels<1>(v, loop, from, frames)
                                      : MixVoiceChannels<2>(v, loop, from, frames);
}

template <int kChannels>
bool Mixer::MixVoiceChannels(Voice& v, bool loop, int from, int frames) {
  const ClipBuffer& b = *v.buffer;
  const float* d = b.MixData();
  const int64_t len = b.frames;
  const int64_t lim = std::min(len, b.validFrames.load(std::memory_order_acquire));
  float* m = mix_.get();
  // Everything the loop touches lives in locals, so stores into the mix need no reloads.
  uint64_t pos = v.pos;
  float g = v.gain;
  const float gTarget = v.gainTarget, gStep = v.gainStep;
  int gRamp = v.gainRamp;
  int64_t step = v.step;
  const int64_t sTarget = v.stepTarget, sDelta = v.stepDelta;
  int sRamp = v.stepRamp;
  const uint64_t end = static_cast<uint64_t>(len) << 32;
  bool ended = false;
  int j = from;

  // Reads one tap; outside the readable frames a loop wraps and anything else is silence.
  auto tap = [&](int64_t i, int c) -> float {
    if (loop) {
      i %= len;
      if (i < 0) i += len;
    }
    return (i >= 0 && i < lim) ? d[i * kChannels + c] : 0.0f;
  };

  // Whole frames at unit speed: a straight copy (the interpolation would give the same values).
  if ((pos & 0xffffffffu) == 0 && step == kOne && sRamp == 0 && gRamp == 0) {
    while (j < frames) {
      const int64_t ipos = static_cast<int64_t>(pos >> 32);
      const int64_t run = std::min<int64_t>(frames - j, lim - ipos);
      if (run <= 0) break;
      const float* p = d + ipos * kChannels;
      float* o = m + 2 * j;
      for (int64_t k = 0; k < run; ++k) {
        const float l = p[k * kChannels];
        const float r = kChannels == 2 ? p[k * kChannels + 1] : l;
        o[2 * k] += l * g;
        o[2 * k + 1] += r * g;
      }
      j += static_cast<int>(run);
      pos += static_cast<uint64_t>(run) << 32;
      if (pos >= end) {
        if (!loop) {
          ended = true;
          break;
        }
        pos %= end;
      }
    }
  }

  const bool silent = g == 0.0f && gRamp == 0;  // muted or at volume 0: only the position moves
  for (; j < frames && !ended; ++j) {
    if (!silent) {
      const int64_t ipos = static_cast<int64_t>(pos >> 32);
      const float t = static_cast<float>(static_cast<uint32_t>(pos)) * kFracScale;
      float l, r;
      if (ipos >= 1 && ipos + 2 < lim) {
        const float* p = d + (ipos - 1) * kChannels;
        l = Hermite(p[0], p[kChannels], p[2 * kChannels], p[3 * kChannels], t);
        r = kChannels == 2 ? Hermite(p[1], p[kChannels + 1], p[2 * kChannels + 1], p[3 * kChannels + 1], t) : l;
      } else {
        l = Hermite(tap(ipos - 1, 0), tap(ipos, 0), tap(ipos + 1, 0), tap(ipos + 2, 0), t);
        r = kChannels == 2 ? Hermite(tap(ipos - 1, 1), tap(ipos, 1), tap(ipos + 1, 1), tap(ipos + 2, 1), t) : l;
      }
      m[2 * j] += l * g;
      m[2 * j + 1] += r * g;
    }
    if (gRamp > 0) {
      g += gStep;
      if (--gRamp == 0) g = gTarget;
    }
    if (sRamp > 0) {
      step += sDelta;
      if (--sRamp == 0) step = sTarget;
    }
    pos += static_cast<uint64_t>(step);
    if (pos >= end) {
      if (!loop) {
        ended = true;
        break;
      }
      pos %= end;
    }
  }

  v.pos = pos;
  v.gain = g;
  v.gainRamp = gRamp;
  v.step = step;
  v.stepRamp = sRamp;
  return ended;
}

}  // namespace mt
