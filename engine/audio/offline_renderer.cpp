/*
 * Turns clock readings into an absolute frame target and renders the shortfall in chunks, each
 * passed to the recorder and, up to a limit, appended to memory.
 */
#include "engine/audio/offline_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/mixer.h"
#include "engine/audio/output_recorder.h"

namespace mt {

OfflineRenderer::OfflineRenderer(Mixer& mixer, OutputRecorder& recorder)
    : mixer_(mixer),
      recorder_(recorder),
      limit_(static_cast<int64_t>(mixer.SampleRate()) * 120),
      block_(2 * static_cast<size_t>(Mixer::kMaxChunk)) {}

void OfflineRenderer::RenderTo(double realtime) {
  // Rounding the total, not each step, keeps errors from adding up: at 48000 Hz, readings 1/144 s
  // apart give 333, 667, 1000.
  const int64_t target = base_ + std::llround(std::max(0.0, realtime - baseTime_) * mixer_.SampleRate());
  if (target > rendered_) Render(target - rendered_);
}

void OfflineRenderer::Render(int64_t frames) {
  while (frames > 0) {
    const int n = static_cast<int>(std::min<int64_t>(frames, Mixer::kMaxChunk));
    mixer_.Render(block_.data(), n);
    recorder_.Write(block_.data(), n);
    const int64_t kept = static_cast<int64_t>(output_.size() / 2);
    // Clamped at 0 since SetOutputLimit can lower the limit below what is already kept.
    const int64_t room = std::max<int64_t>(0, limit_ - kept);
    const int64_t keep = std::min<int64_t>(room, n);
    output_.insert(output_.end(), block_.begin(), block_.begin() + 2 * keep);
    rendered_ += n;
    frames -= n;
  }
}

void OfflineRenderer::RenderNow(int64_t frames) {
  Render(frames);
  // Shifts the target along with rendered_, so the next RenderTo still renders its full share.
  base_ += frames;
}

void OfflineRenderer::Rebase(double realtime) {
  base_ = rendered_;
  baseTime_ = realtime;
}

void OfflineRenderer::ClearOutput() {
  output_.clear();
  outputStart_ = rendered_;
}

}  // namespace mt
