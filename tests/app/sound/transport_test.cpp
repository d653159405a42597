#include "app/sound/transport.h"

#include <gtest/gtest.h>

namespace {

TEST(Transport, ClipOffsetIsTheReferenceLoopsPositionInTheNewLoopsCycle) {
  struct Case {
    int64_t reference, at, loopFrames;
    int clipRate, outputRate;
    int64_t offset;
  };
  const Case cases[] = {
      {0, 29600, 12000, 48000, 48000, 5600},
      {1000, 1000, 12000, 48000, 48000, 0},
      {0, 48000, 168000, 44100, 48000, 44100},        // one second of output is 44100 clip frames
      {0, 48000 * 4, 168000, 44100, 48000, 8400},     // four seconds: one 2-bar loop at 126 BPM and a bit
      {0, 1, 168000, 44100, 48000, 1},                // 0.92 of a frame rounds to 1
      {0, 48000LL * 3600, 168000, 44100, 48000, (44100LL * 3600) % 168000},  // an hour in, still exact
      {500, 100, 12000, 48000, 48000, 0},             // a start before the reference
      {0, 100, 0, 48000, 48000, 0},                   // an empty loop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at));
    EXPECT_EQ(Transport::ClipOffset(c.reference, c.at, c.loopFrames, c.clipRate, c.outputRate), c.offset);
  }
}

}  // namespace
