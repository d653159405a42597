#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/audio/pcm16.h"
#include "engine/core/check.h"

namespace mt {

// One struct per command, each with only the fields it means. The ring holds them by value, so
// every alternative is trivially copyable: pushing and popping is a plain copy.
namespace cmd {
struct ResetSource {
  int32_t source;
};
struct Params {
  int32_t source;
  SourceParams params;
};
struct VoiceStart {
  int32_t source;
  int32_t voice;
  uint64_t serial;
  const ClipBuffer* buffer;
  float volumeScale;
  int64_t startFrame;  // output frame, or -1 for the next block
  int64_t clipOffset;
};
struct PlayMain : VoiceStart {};
struct PlayOneShot : VoiceStart {};
struct StopMain {
  int32_t source;
};
struct StopAll {
  int32_t source;
};
struct Pause {
  int32_t source;
  bool paused;
};
struct Rate {
  int32_t source;
  float rate;
};
struct Listener {
  bool paused;
  float volume;
};
struct Replace {
  const ClipBuffer* old;
  const ClipBuffer* fresh;
};
struct Switch {
  int32_t voice;
  uint64_t serial;
  const ClipBuffer* fresh;
  int64_t frame;  // output frame
};
struct Capture {
  bool on;
};
struct History {};
}  // namespace cmd

struct Mixer::Command {
  using Op = std::variant<cmd::ResetSource, cmd::Params, cmd::PlayMain, cmd::PlayOneShot, cmd::StopMain, cmd::StopAll,
                          cmd::Pause, cmd::Rate, cmd::Listener, cmd::Replace, cmd::Switch, cmd::Capture, cmd::History>;
  Op op;
  uint64_t seq = 0;  // set by Push; the audio side reports the last it applied
};

namespace {
// The log line of a game-side call on a source that is not in use.
std::string NotInUse(const char* operation, SourceHandle source) {
  return std::string(operation) + ": source " + std::to_string(source.slot) + " is not in use";
}

// Numbered across every mixer of the process, so a handle names one mixer's slot for one owner.
std::atomic<uint64_t> g_sourceGenerations{0};

constexpr int64_t kOne = int64_t{1} << 32;  // one frame in 32.32 fixed point
}  // namespace

// Audio-thread state of one voice.
struct Mixer::Voice {
  const ClipBuffer* buffer = nullptr;
  // Position and speed in frames as 32.32 fixed point: the loop-carried work per sample is one
  // integer add, where a floating position would chain conversions.
  // Signed: a voice played backwards may sit just before its start.
  int64_t pos = 0;
  float volumeScale = 1;
  float gain = 0, gainTarget = 0, gainStep = 0;
  int gainRamp = 0;
  int64_t step = kOne, stepTarget = kOne, stepDelta = 0;
  int stepRamp = 0;
  float rate = 1;  // the source's rate as of its last block
  int source = -1;
  uint64_t serial = 0;
  int64_t startFrame = 0;  // mix frame of its first sample
  int activeIndex = -1;
  bool main = false;
  bool fresh = true;    // takes its settings without a ramp on its first block
  bool fading = false;  // stopped: heard only for its fade-out, on its own settings
  bool loop = false;    // as of its last block
  bool fadeIn = false;  // opens with a fade (it starts inside the clip)
};

struct Mixer::Source {
  SourceParams params;
  float rate = 1;
  bool paused = false;
  int mainVoice = -1;
};

namespace {

// Frames from `pos` on (at most `limit`) whose four taps ipos - 1 .. ipos + 2 all lie in [0, lim).
int InteriorRun(int64_t pos, int64_t step, int64_t lim, int limit) {
  const int64_t lo = kOne, hi = ((lim - 2) << 32) - 1;
  if (lim < 4 || pos < lo || pos > hi) return 0;
  if (step > 0) return static_cast<int>(std::min<int64_t>(limit, (hi - pos) / step + 1));
  if (step < 0) return static_cast<int>(std::min<int64_t>(limit, (pos - lo) / -step + 1));
  return limit;
}

}  // namespace

Mixer::Mixer(int sampleRate, int voiceCount, int sourceCount, size_t commandCapacity)
    : sampleRate_(sampleRate > 0 ? sampleRate : 48000),
      voiceCount_(std::max(1, voiceCount)),
      sourceCount_(std::max(1, sourceCount)),
      commands_(std::make_unique<SpscQueue<Command>>(commandCapacity)),
      shared_(voiceCount_),
      voiceSerial_(voiceCount_),
      voiceBuffer_(voiceCount_),
      sourceGeneration_(sourceCount_),
      pending_(std::make_unique<std::deque<Command>>()),
      voices_(voiceCount_),
      sources_(sourceCount_),
      active_(voiceCount_),
      late_(kMaxLateStarts),
      lateSaved_(kMaxLateStarts),
      switches_(kMaxPendingSwitches),
      mix_(std::make_unique<float[]>(2 * kMaxChunk)),
      rampPos_(std::make_unique<int64_t[]>(kMaxChunk)),
      rampGain_(std::make_unique<float[]>(kMaxChunk)),
      limiter_(std::make_unique<MasterLimiter>(sampleRate_)) {
  latencyFrames_ = limiter_->DelayFrames();
  fadeFrames_ = std::max(1, static_cast<int>(std::lround(kFadeSeconds * sampleRate_)));
  freeVoices_.reserve(static_cast<size_t>(voiceCount_));
  for (int v = voiceCount_ - 1; v >= 0; --v) freeVoices_.push_back(v);
  freeSources_.reserve(static_cast<size_t>(sourceCount_));
  for (int s = sourceCount_ - 1; s >= 0; --s) freeSources_.push_back(s);
}

Mixer::~Mixer() = default;

// ---------------------------------------------------------------- game thread

template <class Op>
void Mixer::Push(const Op& op) {
  static_assert(std::is_trivially_copyable_v<Command>, "commands cross the ring by plain copy");
  Command cmd{Command::Op{op}, nextSeq_++};
  // Keep the order: once something waits, everything after it waits too.
  if (pending_->empty() && commands_->TryPush(cmd)) return;
  pending_->push_back(cmd);
}

bool Mixer::IsLive(SourceHandle source) const {
  return source.slot >= 0 && source.slot < sourceCount_ && source.generation != 0 &&
         sourceGeneration_[source.slot] == source.generation;
}

SourceHandle Mixer::CreateSource() {
  if (freeSources_.empty()) return {};
  const int s = freeSources_.back();
  freeSources_.pop_back();
  sourceGeneration_[s] = ++g_sourceGenerations;
  Push(cmd::ResetSource{s});
  return {s, sourceGeneration_[s]};
}

void Mixer::DestroySource(SourceHandle source) {
  if (!MT_CHECK(IsLive(source), NotInUse("DestroySource", source))) return;
  StopAll(source);
  sourceGeneration_[source.slot] = 0;
  freeSources_.push_back(source.slot);
}

SourceParams Mixer::Sanitized(SourceParams params) {
  params.volume = std::isnan(params.volume) ? 0.0f : std::clamp(params.volume, 0.0f, 1.0f);
  params.pitch = std::isnan(params.pitch) ? 1.0f : std::clamp(params.pitch, 0.0f, kMaxPitch);
  return params;
}

void Mixer::SetParams(SourceHandle source, const SourceParams& params) {
  if (!MT_CHECK(IsLive(source), NotInUse("SetParams", source))) return;
  Push(cmd::Params{source.slot, Sanitized(params)});
}

VoiceHandle Mixer::StartVoice(SourceHandle source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale,
                              bool main, const PlayOptions& options) {
  if (!MT_CHECK(IsLive(source), NotInUse(main ? "PlayMain" : "PlayOneShot", source))) return {};
  if (!buffer || buffer->frames <= 0) return {};
  if (freeVoices_.empty()) {
    ++droppedPlays_;
    return {};
  }
  int v = freeVoices_.back();
  freeVoices_.pop_back();
  ++busyVoices_;
  const uint64_t serial = nextSerial_++;
  voiceSerial_[v] = serial;
  const cmd::VoiceStart start{source.slot,
                              v,
                              serial,
                              buffer.get(),
                              std::max(0.0f, std::isfinite(volumeScale) ? volumeScale : 0.0f),
                              options.startFrame,
                              std::max<int64_t>(0, options.clipOffset)};
  voiceBuffer_[v] = std::move(buffer);
  if (main)
    Push(cmd::PlayMain{start});
  else
    Push(cmd::PlayOneShot{start});
  return {v, serial};
}

VoiceHandle Mixer::PlayMain(SourceHandle source, std::shared_ptr<const ClipBuffer> buffer, const PlayOptions& options) {
  return StartVoice(source, std::move(buffer), 1.0f, true, options);
}

VoiceHandle Mixer::PlayOneShot(SourceHandle source, std::shared_ptr<const ClipBuffer> buffer, float volumeScale,
                               const PlayOptions& options) {
  return StartVoice(source, std::move(buffer), volumeScale, false, options);
}

void Mixer::StopMain(SourceHandle source) {
  if (MT_CHECK(IsLive(source), NotInUse("StopMain", source))) Push(cmd::StopMain{source.slot});
}

void Mixer::StopAll(SourceHandle source) {
  if (MT_CHECK(IsLive(source), NotInUse("StopAll", source))) Push(cmd::StopAll{source.slot});
}

void Mixer::SetPaused(SourceHandle source, bool paused) {
  if (MT_CHECK(IsLive(source), NotInUse("SetPaused", source))) Push(cmd::Pause{source.slot, paused});
}

float Mixer::SanitizedRate(float rate) { return std::isnan(rate) ? 1.0f : std::clamp(rate, -kMaxPitch, kMaxPitch); }

void Mixer::SetRate(SourceHandle source, float rate) {
  if (MT_CHECK(IsLive(source), NotInUse("SetRate", source))) Push(cmd::Rate{source.slot, SanitizedRate(rate)});
}

void Mixer::SetListener(bool paused, float volume) {
  Push(cmd::Listener{paused, std::max(0.0f, std::isfinite(volume) ? volume : 0.0f)});
}

void Mixer::SetKernelPath(mixk::Path path) {
  // The path asked for, or the fastest this processor has when it has not that one (paths go slow to fast).
  path_ = std::min(path, mixk::BestPath(),
                   [](mixk::Path a, mixk::Path b) { return static_cast<int>(a) < static_cast<int>(b); });
}

void Mixer::ReplaceBuffer(const std::shared_ptr<const ClipBuffer>& old,
                          const std::shared_ptr<const ClipBuffer>& fresh) {
  if (!old || !fresh || old == fresh) return;
  bool used = false;
  for (int v = 0; v < voiceCount_; ++v)
    if (voiceSerial_[v] && voiceBuffer_[v] == old) {
      voiceBuffer_[v] = fresh;
      used = true;
    }
  if (!used) return;  // no voice plays it: nothing on the audio side refers to it
  Push(cmd::Replace{old.get(), fresh.get()});
  graveyard_.push_back({old, nextSeq_ - 1});
}

void Mixer::SwitchVoiceAt(VoiceHandle h, std::shared_ptr<const ClipBuffer> fresh, int64_t frame) {
  if (!h.Valid() || h.voice >= voiceCount_ || voiceSerial_[h.voice] != h.serial) return;
  if (!fresh || fresh->frames <= 0 || fresh == voiceBuffer_[h.voice]) return;
  Push(cmd::Switch{h.voice, h.serial, fresh.get(), frame});
  // The old data is read until the switch, the new from then on: the slot keeps the new one, the
  // graveyard the old until the output is past the frame.
  graveyard_.push_back({std::move(voiceBuffer_[h.voice]), nextSeq_ - 1, frame});
  voiceBuffer_[h.voice] = std::move(fresh);
}

void Mixer::FreeSamples::operator()(int16_t* p) const { std::free(p); }

void Mixer::EnableHistory(int frames) {
  if (history_ || frames <= 0) return;
  historyFrames_ = frames;
  historyCapacity_ = static_cast<int64_t>(frames) + kMaxChunk;
  history_.reset(static_cast<int16_t*>(std::calloc(2 * static_cast<size_t>(historyCapacity_), sizeof(int16_t))));
  if (!history_) {
    historyFrames_ = historyCapacity_ = 0;
    return;
  }
  Push(cmd::History{});  // the audio side takes the ring up once it sees this
}

int64_t Mixer::CopyHistory(int16_t* dst, int64_t frames, int64_t* firstFrame) const {
  if (firstFrame) *firstFrame = 0;
  if (!history_ || frames <= 0) return 0;
  const int64_t end = historyEnd_.load(std::memory_order_acquire);
  int64_t n = std::min({frames, historyFrames_, end - historyStart_.load(std::memory_order_relaxed)});
  int64_t first = end - n;
  for (int64_t k = 0; k < n; ++k) {
    const size_t at = 2 * static_cast<size_t>((first + k) % historyCapacity_);
    dst[2 * k] = std::atomic_ref<int16_t>(history_[at]).load(std::memory_order_relaxed);
    dst[2 * k + 1] = std::atomic_ref<int16_t>(history_[at + 1]).load(std::memory_order_relaxed);
  }
  // Whatever the audio side began to overwrite while we copied is left out.
  std::atomic_thread_fence(std::memory_order_acquire);
  const int64_t lost = historyBegun_.load(std::memory_order_relaxed) - historyCapacity_ - first;
  if (lost > 0) {
    n = std::max<int64_t>(0, n - lost);
    std::memmove(dst, dst + 2 * std::min(lost, end - first), sizeof(int16_t) * 2 * static_cast<size_t>(n));
    first += lost;
  }
  if (firstFrame) *firstFrame = first;
  return n;
}

void Mixer::StartCapture(int ringFrames) {
  if (!captureData_) {
    const int frames = ringFrames > 0 ? ringFrames : static_cast<int>(kCaptureSeconds * sampleRate_);
    captureData_ = std::make_unique<SpscQueue<float>>(2 * static_cast<size_t>(frames));
    captureBlocks_ = std::make_unique<SpscQueue<CaptureBlock>>(static_cast<size_t>(frames) / 16 + 16);
  }
  Push(cmd::Capture{true});
}

void Mixer::StopCapture() {
  if (!captureData_) return;
  Push(cmd::Capture{false});
}

int64_t Mixer::ReadCapture(std::vector<float>& out) {
  out.clear();
  if (!captureData_) return -1;
  int64_t first = -1;
  for (;;) {
    CaptureBlock b = captureHeld_;
    if (b.frames == 0 && !captureBlocks_->TryPop(b)) break;
    if (first >= 0 && b.firstFrame != first + static_cast<int64_t>(out.size() / 2)) {
      captureHeld_ = b;  // after a gap: the next call starts here
      break;
    }
    captureHeld_ = {};
    if (first < 0) first = b.firstFrame;
    const size_t at = out.size();
    out.resize(at + 2 * static_cast<size_t>(b.frames));
    captureData_->PopSome(out.data() + at, 2 * static_cast<size_t>(b.frames));
  }
  return first;
}

bool Mixer::IsVoicePlaying(VoiceHandle h) const {
  if (!h.Valid() || h.voice >= voiceCount_ || voiceSerial_[h.voice] != h.serial) return false;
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
    if (!serial || shared_[v].releasedSerial.load(std::memory_order_acquire) != serial) continue;
    voiceSerial_[v] = 0;
    voiceBuffer_[v].reset();
    freeVoices_.push_back(v);
    --busyVoices_;
  }
  const uint64_t done = processedSeq_.load(std::memory_order_acquire);
  const int64_t rendered = RenderedFrames();
  std::erase_if(graveyard_, [done, rendered](const Retired& r) { return r.seq <= done && rendered >= r.untilFrame; });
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
  // After the whole batch, so late voices start on the settings sent with them.
  if (lateCount_ > 0) StartLate();
}

void Mixer::StartLate() {
  int most = 0;
  for (int k = 0; k < lateCount_; ++k) most = std::max(most, late_[k].frames);
  std::memset(mix_.get(), 0, sizeof(float) * 2 * static_cast<size_t>(most));
  // Each voice's first frames are mixed as if this block began `most` frames earlier, so they end
  // where the delay line ends.
  const int64_t block = mixFrame_;
  mixFrame_ = block - most;
  bool ended[kMaxLateStarts] = {};
  for (int k = 0; k < lateCount_; ++k) {
    const LateStart& l = late_[k];
    Voice& v = voices_[l.voice];
    if (v.activeIndex < 0 || v.serial != l.serial || v.fading) continue;  // stopped in the same batch
    lateSaved_[k] = v;
    v.startFrame = block - l.frames;
    ended[k] = MixVoice(v, most);
  }
  mixFrame_ = block;
  const float gain = masterGain_ < 0 ? listenerVolume_ * kHeadroom : masterGain_;
  float* m = mix_.get();
  for (int i = 0; i < 2 * most; ++i) m[i] *= gain;
  const bool taken = limiter_->AddToLookAhead(m, most);
  for (int k = 0; k < lateCount_; ++k) {
    const LateStart& l = late_[k];
    Voice& v = voices_[l.voice];
    if (v.activeIndex < 0 || v.serial != l.serial || v.fading) continue;
    if (!taken) {
      v = lateSaved_[k];
      v.startFrame = block;
    } else if (ended[k]) {
      FinishVoice(l.voice);
    }
  }
  lateCount_ = 0;
}

void Mixer::StartVoiceAudio(const cmd::VoiceStart& c, bool main) {
  Source& s = sources_[c.source];
  if (main && s.mainVoice >= 0) StopVoice(s.mainVoice);
  Voice& v = voices_[c.voice];
  v = Voice{};
  v.buffer = c.buffer;
  v.volumeScale = c.volumeScale;
  v.source = c.source;
  v.serial = c.serial;
  v.main = main;
  // Scheduled on the output clock; the mix runs latencyFrames_ ahead of what is heard. A start that
  // the mix has passed but the output has not yet reached is mixed into the look-ahead.
  const int64_t mixStart = c.startFrame - latencyFrames_;
  v.startFrame = c.startFrame < 0 ? mixFrame_ : std::max(mixFrame_, mixStart);
  if (c.startFrame >= 0 && mixStart < mixFrame_ && lateCount_ < kMaxLateStarts)
    late_[lateCount_++] = {c.voice, c.serial,
                           static_cast<int>(std::min<int64_t>(latencyFrames_, mixFrame_ - mixStart))};
  const int64_t len = c.buffer->frames;
  const bool loop = main && s.params.loop;
  const int64_t offset = loop ? c.clipOffset % len : std::min(c.clipOffset, len);
  v.pos = offset << 32;
  v.loop = loop;
  v.fadeIn = offset > 0;  // opening inside the clip would be a step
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
  if (!v.fading) Detach(index);
  v.buffer = nullptr;
  shared_[index].releasedSerial.store(v.serial, std::memory_order_release);
}

void Mixer::Detach(int index) {
  const Voice& v = voices_[index];
  if (v.main && sources_[v.source].mainVoice == index) sources_[v.source].mainVoice = -1;
  shared_[index].position.store(0, std::memory_order_relaxed);
  shared_[index].doneSerial.store(v.serial, std::memory_order_release);
}

void Mixer::StopVoice(int index) {
  Voice& v = voices_[index];
  if (v.activeIndex < 0 || v.fading) return;
  const Source& s = sources_[v.source];
  const bool heard = !v.fresh && !s.paused && !(listenerPaused_ && !s.params.ignoreListenerPause) &&
                     (v.gain != 0.0f || v.gainRamp > 0);
  if (!heard) {
    FinishVoice(index);
    return;
  }
  // Over for the game at once; the audio fades out on the voice's own settings, then lets go.
  Detach(index);
  v.fading = true;
  v.gainTarget = 0;
  v.gainRamp = fadeFrames_;
  v.gainStep = -v.gain / static_cast<float>(fadeFrames_);
}

void Mixer::Apply(const Command& c) {
  std::visit([this](const auto& op) { Apply(op); }, c.op);
}

void Mixer::Apply(const cmd::ResetSource& c) { sources_[c.source] = Source{}; }

void Mixer::Apply(const cmd::Params& c) { sources_[c.source].params = c.params; }

void Mixer::Apply(const cmd::PlayMain& c) { StartVoiceAudio(c, true); }

void Mixer::Apply(const cmd::PlayOneShot& c) { StartVoiceAudio(c, false); }

void Mixer::Apply(const cmd::StopMain& c) {
  if (sources_[c.source].mainVoice >= 0) StopVoice(sources_[c.source].mainVoice);
}

void Mixer::Apply(const cmd::StopAll& c) {
  for (int k = activeCount_ - 1; k >= 0; --k) {
    const int v = active_[k];
    if (voices_[v].source == c.source) StopVoice(v);
  }
}

void Mixer::Apply(const cmd::Pause& c) { sources_[c.source].paused = c.paused; }

void Mixer::Apply(const cmd::Rate& c) { sources_[c.source].rate = c.rate; }

void Mixer::Apply(const cmd::Listener& c) {
  listenerPaused_ = c.paused;
  listenerVolume_ = c.volume;
}

void Mixer::Apply(const cmd::Replace& c) {
  for (int k = 0; k < activeCount_; ++k) {
    Voice& v = voices_[active_[k]];
    if (v.buffer != c.old) continue;
    v.buffer = c.fresh;
    if ((v.pos >> 32) >= c.fresh->frames) v.pos = 0;
  }
}

void Mixer::Apply(const cmd::Switch& c) {
  if (switchCount_ == kMaxPendingSwitches) {
    SwitchNow(c.voice, c.serial, c.fresh);
    return;
  }
  switches_[switchCount_++] = {c.voice, c.serial, c.fresh, c.frame - latencyFrames_};
}

void Mixer::SwitchNow(int voice, uint64_t serial, const ClipBuffer* fresh) {
  Voice& v = voices_[voice];
  if (v.activeIndex < 0 || v.serial != serial || !v.buffer) return;  // ended, or the slot plays another
  const int64_t from = v.buffer->frames, to = fresh->frames;
  // The same share of the clip: 32.32 positions times a length need more than 64 bits.
  v.pos = static_cast<int64_t>(static_cast<__int128>(v.pos) * to / from);
  v.buffer = fresh;
}

int Mixer::ApplyDueSwitches(int limit) {
  int nearest = limit;
  for (int k = 0; k < switchCount_;) {
    const PendingSwitch& s = switches_[k];
    if (s.mixFrame <= mixFrame_) {
      SwitchNow(s.voice, s.serial, s.fresh);
      switches_[k] = switches_[--switchCount_];
      continue;
    }
    nearest = static_cast<int>(std::min<int64_t>(nearest, s.mixFrame - mixFrame_));
    ++k;
  }
  return nearest;
}

void Mixer::Apply(const cmd::Capture& c) { capturing_ = c.on; }

void Mixer::Apply(const cmd::History&) {
  historyRing_ = history_.get();
  historyStart_.store(outFrame_, std::memory_order_relaxed);
  historyEnd_.store(outFrame_, std::memory_order_release);
}

void Mixer::Render(float* out, int frames) {
  ProcessCommands();
  int done = 0;
  while (done < frames) {
    // A chunk ends where a voice is due to switch over, so it switches on its own frame.
    int n = std::min(kMaxChunk, frames - done);
    if (switchCount_ > 0) n = ApplyDueSwitches(n);
    renderLeft_ = frames - done;
    RenderChunk(out + 2 * static_cast<size_t>(done), n);
    mixFrame_ += n;
    done += n;
  }
  renderedFrames_.store(renderedFrames_.load(std::memory_order_relaxed) + frames, std::memory_order_release);
  for (int k = 0; k < activeCount_; ++k) {
    const int v = active_[k];
    if (!voices_[v].fading)
      shared_[v].position.store(std::max<int64_t>(0, voices_[v].pos >> 32), std::memory_order_relaxed);
  }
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
  // The master gain: a new listener volume ramps over kGainRampFrames; the first block takes it.
  const float target = listenerVolume_ * kHeadroom;
  if (masterGain_ < 0) masterGain_ = masterTarget_ = target;
  if (target != masterTarget_) {
    masterTarget_ = target;
    masterRamp_ = kGainRampFrames;
    masterStep_ = (target - masterGain_) / static_cast<float>(kGainRampFrames);
  }
  int i = 0;
  for (; i < frames && masterRamp_ > 0; ++i) {
    masterGain_ = --masterRamp_ == 0 ? masterTarget_ : masterGain_ + masterStep_;
    out[2 * i] = m[2 * i] * masterGain_;
    out[2 * i + 1] = m[2 * i + 1] * masterGain_;
  }
  const float gain = masterGain_;
  for (int k = 2 * i; k < 2 * frames; ++k) out[k] = m[k] * gain;
  limiter_->Process(out, frames);
  Tap(out, frames);
}

void Mixer::Tap(const float* out, int frames) {
  const int64_t first = outFrame_;
  outFrame_ += frames;
  if (historyRing_) {
    historyBegun_.store(first + frames, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int k = 0; k < frames; ++k) {
      const size_t at = 2 * static_cast<size_t>((first + k) % historyCapacity_);
      std::atomic_ref<int16_t>(historyRing_[at]).store(ToPcm16(out[2 * k]), std::memory_order_relaxed);
      std::atomic_ref<int16_t>(historyRing_[at + 1]).store(ToPcm16(out[2 * k + 1]), std::memory_order_relaxed);
    }
    historyEnd_.store(first + frames, std::memory_order_release);
  }
  if (capturing_) {
    const size_t values = 2 * static_cast<size_t>(frames);
    // The block goes in whole or not at all, so the game side can always tell where it belongs.
    if (captureData_->FreeSpace() >= values && captureBlocks_->FreeSpace() >= 1) {
      captureData_->PushSome(out, values);
      captureBlocks_->TryPush({first, frames});
    } else {
      captureDropped_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    }
  }
}

bool Mixer::MixVoice(Voice& v, int frames) {
  if (v.fading) {
    // The fade's last frames: then the voice is over.
    const int n = std::min(frames, v.gainRamp);
    const bool ended = MixVoiceAs(v, v.loop, 0, n);
    return ended || v.gainRamp == 0;
  }
  const Source& s = sources_[v.source];
  if (v.startFrame >= mixFrame_ + frames) return false;  // its block is still to come
  if (s.paused || (listenerPaused_ && !s.params.ignoreListenerPause)) return false;
  const int from = static_cast<int>(std::max<int64_t>(0, v.startFrame - mixFrame_));
  // A voice held still (rate 0) is silent where it stands.
  const float gainTarget = s.params.mute || s.rate == 0.0f ? 0.0f : s.params.volume * v.volumeScale;
  const int64_t stepTarget = std::llround(static_cast<double>(v.buffer->frequency) / sampleRate_ * s.params.pitch *
                                          static_cast<double>(s.rate) * kOne);
  const bool loop = v.main && s.params.loop;
  v.loop = loop;
  if (v.fresh) {
    v.fresh = false;
    v.step = v.stepTarget = stepTarget;
    v.rate = s.rate;
    v.gain = v.gainTarget = gainTarget;
    if (loop || v.fadeIn) {
      // A loop (or a start inside a clip) opens with a short fade instead of a step.
      v.gain = 0;
      v.gainRamp = fadeFrames_;
      v.gainStep = gainTarget / static_cast<float>(fadeFrames_);
    }
  }
  if (gainTarget != v.gainTarget) {
    v.gainTarget = gainTarget;
    v.gainRamp = kGainRampFrames;
    v.gainStep = (gainTarget - v.gain) / kGainRampFrames;
  }
  if (stepTarget != v.stepTarget) {
    // A new rate (a turntable's, every block) ramps across the rest of this Render call; a new
    // pitch over kPitchRampFrames. Either way the last ramp step lands on the target.
    const int ramp = s.rate != v.rate ? std::max(1, renderLeft_ - from) : kPitchRampFrames;
    v.rate = s.rate;
    v.stepTarget = stepTarget;
    v.stepRamp = ramp;
    v.stepDelta = (stepTarget - v.step) / ramp;
  }
  if (v.pos >= v.buffer->frames << 32) {
    if (!loop) return true;  // started past its end
    v.pos %= v.buffer->frames << 32;
  }
  return MixVoiceAs(v, loop, from, frames);
}

bool Mixer::MixVoiceAs(Voice& v, bool loop, int from, int frames) {
  const bool mono = v.buffer->MixChannels() == 1;
  if (v.buffer->Is16())
    return mono ? MixVoiceChannels<1, int16_t>(v, loop, from, frames)
                : MixVoiceChannels<2, int16_t>(v, loop, from, frames);
  return mono ? MixVoiceChannels<1, float>(v, loop, from, frames) : MixVoiceChannels<2, float>(v, loop, from, frames);
}

template <int kChannels, class Sample>
bool Mixer::MixVoiceChannels(Voice& v, bool loop, int from, int frames) {
  const ClipBuffer& b = *v.buffer;
  const Sample* d;
  if constexpr (std::is_same_v<Sample, int16_t>)
    d = b.MixData16();
  else
    d = b.MixData();
  using Run = std::conditional_t<std::is_same_v<Sample, int16_t>, mixk::Run16, mixk::Run>;
  const int64_t len = b.frames;
  const int64_t lim = std::min(len, b.validFrames.load(std::memory_order_acquire));
  float* m = mix_.get();
  // Everything the loop touches lives in locals, so stores into the mix need no reloads.
  int64_t pos = v.pos;
  float g = v.gain;
  const float gTarget = v.gainTarget, gStep = v.gainStep;
  int gRamp = v.gainRamp;
  int64_t step = v.step;
  const int64_t sTarget = v.stepTarget, sDelta = v.stepDelta;
  int sRamp = v.stepRamp;
  const int64_t end = len << 32;
  // Where a voice that does not loop waits when played back past its start: every tap reads
  // silence there, and the way back in is as smooth as a start.
  constexpr int64_t kHold = -2 * kOne;
  int j = from;

  // Reads one tap; outside the readable frames a loop wraps and anything else is silence.
  auto tap = [&](int64_t i, int c) -> float {
    if (loop) {
      i %= len;
      if (i < 0) i += len;
    }
    return (i >= 0 && i < lim) ? mixk::ToFloat(d[i * kChannels + c]) : 0.0f;
  };

  // Whole frames at unit speed: a straight copy (the interpolation would give the same values).
  if ((pos & 0xffffffff) == 0 && pos >= 0 && step == kOne && sRamp == 0 && gRamp == 0) {
    while (j < frames) {
      const int64_t ipos = static_cast<int64_t>(pos >> 32);
      const int64_t run = std::min<int64_t>(frames - j, lim - ipos);
      if (run <= 0) break;
      mixk::Copy(path_, kChannels, d + ipos * kChannels, g, m + 2 * j, static_cast<int>(run));
      j += static_cast<int>(run);
      pos += run << 32;
      if (pos >= end) {
        if (!loop) return Store(v, pos, g, gRamp, step, sRamp, true);
        pos %= end;
      }
    }
  }

  // After a move: loops wrap both ways, a voice that does not loop ends past its end and waits
  // before its start. True when it has ended.
  auto settle = [&]() -> bool {
    if (pos >= end) {
      if (!loop) return true;
      pos %= end;
    } else if (pos < 0) {
      if (loop) {
        pos %= end;
        if (pos < 0) pos += end;
      } else if (pos < kHold) {
        pos = kHold;
      }
    }
    return false;
  };

  // One frame on: the ramps take their step, then the position moves.
  auto advance = [&] {
    if (gRamp > 0) {
      g += gStep;
      if (--gRamp == 0) g = gTarget;
    }
    if (sRamp > 0) {
      step += sDelta;
      if (--sRamp == 0) step = sTarget;
    }
    pos += step;
  };

  const bool silent = g == 0.0f && gRamp == 0;  // muted or at volume 0: only the position moves
  if (silent && sRamp == 0 && j < frames) {
    pos += (frames - j) * step;
    return Store(v, pos, g, gRamp, step, sRamp, settle());
  }
  while (j < frames) {
    // The interior of the block: a run with every tap inside the data and nothing ramping goes
    // through the vector kernel in one piece.
    if (!silent && gRamp == 0 && sRamp == 0) {
      const int run = InteriorRun(pos, step, lim, frames - j);
      if (run >= kMinKernelRun) {
        mixk::Interpolate(path_, kChannels, Run{d, pos, step, g, m + 2 * j, run});
        j += run;
        pos += run * step;
        if (settle()) return Store(v, pos, g, gRamp, step, sRamp, true);
        continue;
      }
    }
    // While gain or speed ramp: exact positions and gains worked out frame by frame (cheap
    // integer steps), then the interior they cover interpolated by the kernel in one piece.
    if (!silent && (gRamp > 0 || sRamp > 0)) {
      int64_t* listedPos = rampPos_.get();
      float* listedGain = rampGain_.get();
      int n = 0;
      bool over = false;
      while (j + n < frames) {
        const int64_t ipos = pos >> 32;
        if (ipos < 1 || ipos + 2 >= lim) break;
        listedPos[n] = pos;
        listedGain[n] = g;
        ++n;
        advance();
        if (pos >= end || pos < 0) {
          over = settle();
          break;
        }
        if (gRamp == 0 && sRamp == 0) break;  // steady from here: the run above takes it
      }
      if (n > 0) {
        mixk::InterpolateListed(path_, kChannels, d, listedPos, listedGain, m + 2 * j, n);
        j += n;
        if (over) return Store(v, pos, g, gRamp, step, sRamp, true);
        continue;
      }
    }
    if (!silent) {
      const int64_t ipos = pos >> 32;
      const float t = mixk::Frac(pos);
      float l, r;
      if (ipos >= 1 && ipos + 2 < lim) {
        const Sample* p = d + (ipos - 1) * kChannels;
        auto x = [p](int i) { return mixk::ToFloat(p[i]); };
        l = mixk::Hermite(x(0), x(kChannels), x(2 * kChannels), x(3 * kChannels), t);
        r = kChannels == 2 ? mixk::Hermite(x(1), x(kChannels + 1), x(2 * kChannels + 1), x(3 * kChannels + 1), t) : l;
      } else {
        l = mixk::Hermite(tap(ipos - 1, 0), tap(ipos, 0), tap(ipos + 1, 0), tap(ipos + 2, 0), t);
        r = kChannels == 2 ? mixk::Hermite(tap(ipos - 1, 1), tap(ipos, 1), tap(ipos + 1, 1), tap(ipos + 2, 1), t) : l;
      }
      m[2 * j] += l * g;
      m[2 * j + 1] += r * g;
    }
    advance();
    ++j;
    if (settle()) return Store(v, pos, g, gRamp, step, sRamp, true);
  }
  return Store(v, pos, g, gRamp, step, sRamp, false);
}

bool Mixer::Store(Voice& v, int64_t pos, float g, int gRamp, int64_t step, int sRamp, bool ended) {
  v.pos = pos;
  v.gain = g;
  v.gainRamp = gRamp;
  v.step = step;
  v.stepRamp = sRamp;
  return ended;
}

}  // namespace mt
