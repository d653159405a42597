// The sound pack the build wrote, as the app loads it: at the output's rate, and every loop of a
// screen a whole number of that screen's bars, which the screens' transports count on.
#include <gtest/gtest.h>

#include <string>

#include "app/sound/pack_tempo.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/resources.h"

namespace musictoy {

namespace {

TEST(BuiltPack, EveryClipIsAt48kHzAndEveryLoopIsWholeBarsOfItsScreen) {
  mt::Resources::SetSoundsDir(MT_SOUNDS_DIR);
  const auto clips = mt::Resources::LoadAll("Sounds");
  ASSERT_GT(clips.size(), 80u);
  struct Family {
    const char* prefix;
    pack::Tempo tempo;
    int loops = 0;
  };
  Family families[] = {{"dub_loop_", pack::kLaunchpad}, {"kit_loop_", pack::kDrumKit}, {"dj_beat_", pack::kDj}};
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip->Name());
    EXPECT_EQ(clip->Frequency(), 48000);
    EXPECT_EQ(clip->Frequency(), pack::kSampleRate);
    for (Family& f : families)
      if (clip->Name().rfind(f.prefix, 0) == 0) {
        ++f.loops;
        EXPECT_EQ(clip->Samples() % f.tempo.FramesPerBar(), 0) << clip->Samples();
      }
  }
  for (const Family& f : families) EXPECT_GT(f.loops, 0) << f.prefix;
}

}  // namespace

}  // namespace musictoy
