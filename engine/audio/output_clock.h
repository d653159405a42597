#pragma once
// Where the output stands in wall time. The audio thread stamps every block it renders (the wall
// time at the start of its callback and the block's first output frame) into a lock-free ring;
// the game thread reads the stamps and fits a line through them: the rate from the recent blocks,
// the offset from the earliest-running of the last few (a callback may run late, never early). Event times then map to
// output frames, so a press can be heard a fixed time after it happened rather than at whatever block comes next.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/spsc_queue.h"

namespace mt {

struct BlockStamp {
  double wall = 0;    // seconds on Time's wall clock when the block's callback began
  int64_t frame = 0;  // its first output frame
  int frames = 0;
};

class OutputClock {
 public:
  static constexpr int kFitStamps = 64;       // stamps the rate is measured over
  static constexpr int kAnchorStamps = 2;     // latest stamps the line is placed by
  static constexpr int kHistoryStamps = 512;  // stamps kept for looking up blocks

  explicit OutputClock(int nominalRate);

  // ---- audio thread ----
  // No lock, no allocation; a stamp that finds the ring full is dropped.
  void Stamp(double wall, int64_t frame, int frames);

  // ---- game thread ----
  // Takes the stamps the audio thread has made since the last call.
  void Update();
  // Adds one stamp directly (what Update does with each; tests feed a fake clock through it).
  void Add(const BlockStamp& stamp);
  bool HasFit() const { return count_ > 0; }
  // Output frames per wall second as fitted (the nominal rate until two stamps are apart).
  double Rate() const { return rate_; }
  // The output frame due at wall time `wall`; -1 before the first stamp.
  int64_t FrameAt(double wall) const;
  double WallAt(int64_t frame) const;
  // The first stamp, among those kept, of a block that began at or after wall time `wall`.
  const BlockStamp* FirstBlockFrom(double wall) const;
  // The kept stamp of the block that holds `frame`.
  const BlockStamp* BlockHolding(int64_t frame) const;

 private:
  void Refit();

  const int nominalRate_;
  SpscQueue<BlockStamp> ring_;
  std::vector<double> rates_;        // scratch of Refit
  std::vector<BlockStamp> history_;  // ring of kHistoryStamps, oldest overwritten
  size_t next_ = 0;
  size_t count_ = 0;
  double rate_;
  double base_ = 0;  // wall time of output frame 0 on the fitted line
};

}  // namespace mt
