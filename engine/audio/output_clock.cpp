#include "engine/audio/output_clock.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace mt {

OutputClock::OutputClock(int nominalRate)
    : nominalRate_(nominalRate), ring_(kHistoryStamps), history_(kHistoryStamps), rate_(nominalRate) {
  rates_.reserve(kFitStamps);
}

void OutputClock::Stamp(double wall, int64_t frame, int frames) {
  if (wall <= 0) return;  // no wall clock installed yet
  ring_.TryPush({wall, frame, frames});
}

void OutputClock::Update() {
  BlockStamp s;
  bool any = false;
  while (ring_.TryPop(s)) {
    history_[next_] = s;
    next_ = (next_ + 1) % history_.size();
    count_ = std::min(count_ + 1, history_.size());
    any = true;
  }
  if (any) Refit();
}

void OutputClock::Add(const BlockStamp& stamp) {
  history_[next_] = stamp;
  next_ = (next_ + 1) % history_.size();
  count_ = std::min(count_ + 1, history_.size());
  Refit();
}

void OutputClock::Refit() {
  const size_t n = std::min<size_t>(count_, kFitStamps);
  const size_t size = history_.size();
  auto at = [&](size_t back) -> const BlockStamp& { return history_[(next_ + size - 1 - back) % size]; };
  // The rate is the median of the recent blocks' own rates: a callback that runs late stretches one
  // interval (and shortens none on a device that never catches up), so the median ignores it.
  rate_ = nominalRate_;
  rates_.clear();
  for (size_t i = 0; i + 1 < n; ++i) {
    const BlockStamp& later = at(i);
    const BlockStamp& earlier = at(i + 1);
    const double dt = later.wall - earlier.wall;
    if (dt > 0 && later.frame > earlier.frame) rates_.push_back(static_cast<double>(later.frame - earlier.frame) / dt);
  }
  if (rates_.size() >= 8) {
    const auto middle = rates_.begin() + static_cast<std::ptrdiff_t>(rates_.size() / 2);
    std::nth_element(rates_.begin(), middle, rates_.end());
    rate_ = std::clamp(rates_[rates_.size() / 2], nominalRate_ * 0.5, nominalRate_ * 2.0);
  }
  // The line goes through the earliest-running of the last few blocks: a late one is not taken as
  // the output's pace, and a device that has slipped is followed within a block or two.
  base_ = INFINITY;
  for (size_t i = 0; i < std::min<size_t>(n, kAnchorStamps); ++i)
    base_ = std::min(base_, at(i).wall - static_cast<double>(at(i).frame) / rate_);
}

int64_t OutputClock::FrameAt(double wall) const {
  if (count_ == 0) return -1;
  return static_cast<int64_t>(std::floor((wall - base_) * rate_ + 1e-6));  // rounding error is not a frame
}

double OutputClock::WallAt(int64_t frame) const { return base_ + static_cast<double>(frame) / rate_; }

const BlockStamp* OutputClock::FirstBlockFrom(double wall) const {
  const size_t size = history_.size();
  const BlockStamp* found = nullptr;
  for (size_t i = 0; i < count_; ++i) {  // newest first
    const BlockStamp& s = history_[(next_ + size - 1 - i) % size];
    if (s.wall < wall) break;
    found = &s;
  }
  return found;
}

const BlockStamp* OutputClock::BlockHolding(int64_t frame) const {
  const size_t size = history_.size();
  for (size_t i = 0; i < count_; ++i) {
    const BlockStamp& s = history_[(next_ + size - 1 - i) % size];
    if (frame >= s.frame && frame < s.frame + s.frames) return &s;
    if (s.frame + s.frames <= frame) break;
  }
  return nullptr;
}

}  // namespace mt
