// The render path allocates nothing: this executable counts the allocations made while Render
// (and the device-side recording push and block stamp) runs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/output_clock.h"
#include "engine/audio/output_recorder.h"
#include "tests/engine/support/alloc_count.h"

namespace mt {
namespace {

using testing::Count;
using testing::Counted;

std::shared_ptr<const ClipBuffer> Wave(int frames, int channels, int rate, double step) {
  std::vector<float> d(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < d.size(); ++i) d[i] = 0.01f * static_cast<float>(std::sin(i * step));
  return ClipBuffer::Make(std::move(d), channels, rate);
}

TEST(RenderAllocationTest, TheCounterSeesAnAllocation) {
  static int* volatile kept;  // stored where the compiler must keep it, so the pair stays
  Counted c = Count([] {
    kept = new int(1);
    delete kept;
  });
  EXPECT_EQ(c.allocations, 1);
  EXPECT_EQ(c.frees, 1);
}

TEST(RenderAllocationTest, RenderingManyVoicesWithCommandsAndSwitchesInBetweenAllocatesNothing) {
  Mixer mixer(48000);
  OutputRecorder recorder(48000, 4.0);
  OutputClock clock(48000);
  const std::filesystem::path wav =
      std::filesystem::temp_directory_path() / ("mt_alloc_" + std::to_string(::getpid()) + ".wav");
  ASSERT_TRUE(recorder.Open(wav.string()));

  const std::vector<std::shared_ptr<const ClipBuffer>> clips = {
      Wave(44100, 1, 44100, 0.03), Wave(24000, 2, 48000, 0.02), Wave(9000, 6, 22050, 0.05),
      Wave(500, 1, 44100, 0.3),  // short: ends and frees voices often
  };
  const std::shared_ptr<const ClipBuffer> stretched = Wave(28800, 2, 48000, 0.02);
  std::vector<SourceHandle> sources;
  for (int i = 0; i < 40; ++i) sources.push_back(mixer.CreateSource());
  for (size_t i = 0; i < sources.size(); ++i) {
    SourceParams p;
    p.loop = true;
    p.pitch = 0.7f + 0.02f * static_cast<float>(i);
    p.volume = 0.5f;
    p.ignoreListenerPause = i % 3 == 0;
    mixer.SetParams(sources[i], p);
    mixer.PlayMain(sources[i], clips[i % clips.size()]);
  }

  // The recorder's taps, set up on the game side before rendering.
  mixer.EnableHistory(48000);
  mixer.StartCapture();
  std::vector<float> captured;
  std::vector<int16_t> history(2 * 4800);
  std::vector<float> out(2 * 256);
  long allocations = 0, frees = 0, rendered = 0;
  int peakVoices = 0;
  for (int block = 0; block < 400; ++block) {
    // Game thread: commands of every kind between blocks.
    const SourceHandle s = sources[block % sources.size()];
    for (int k = 0; k < 4; ++k) {
      // Half of them timed to a frame inside a coming block, as presses are.
      PlayOptions timed;
      if (k % 2) timed.startFrame = mixer.RenderedFrames() + 37 * k + block % 300;
      mixer.PlayOneShot(s, clips[(block + k) % clips.size()], 0.8f, timed);
    }
    SourceParams p;
    p.loop = true;
    p.pitch = 1.0f + 0.5f * static_cast<float>(std::sin(block * 0.1));  // a turntable's pitch, every block
    p.volume = 0.3f + 0.1f * static_cast<float>(block % 5);
    p.mute = block % 17 == 0;
    mixer.SetParams(s, p);
    mixer.SetRate(sources[(block + 3) % sources.size()],
                  1.5f * static_cast<float>(std::sin(block * 0.2)));  // scratching
    if (block % 7 == 0) mixer.StopMain(sources[(block / 7) % sources.size()]);
    if (block % 11 == 0) mixer.PlayMain(sources[(block / 11) % sources.size()], clips[block % clips.size()]);
    if (block % 13 == 0) mixer.SetPaused(sources[(block / 13) % sources.size()], block % 26 == 0);
    if (block % 50 == 0) mixer.SetListener(block % 100 == 0, 0.9f);
    if (block % 19 == 0) mixer.StopAll(sources[(block / 19) % sources.size()]);
    if (block == 200) mixer.ReplaceBuffer(clips[0], Wave(44100, 1, 44100, 0.031));
    // Loops switched to stretched clips at frames to come (a tempo change at the next bar), more
    // at once than the audio side keeps waiting, so the overflow switches at once too.
    if (block % 40 == 5) {
      std::vector<VoiceHandle> loops;
      for (int k = 0; k < 70; ++k) loops.push_back(mixer.PlayMain(sources[(block + k) % sources.size()], clips[1]));
      for (int k = 0; k < 70; ++k)
        mixer.SwitchVoiceAt(loops[static_cast<size_t>(k)], stretched, mixer.RenderedFrames() + 300 + 97 * k);
    }
    peakVoices = std::max(peakVoices, mixer.BusyVoices());

    Counted c = Count([&] {
      clock.Stamp(1.0 + block * (256.0 / 48000), mixer.RenderedFrames(), 256);  // as the device does
      mixer.Render(out.data(), 256);
      recorder.PushFromAudio(out.data(), 256);
    });
    clock.Update();
    allocations += c.allocations;
    frees += c.frees;
    rendered += 256;
    mixer.Collect();
    if (block % 8 == 0) recorder.Drain();
    if (block % 5 == 0) mixer.ReadCapture(captured);
    if (block % 9 == 0) mixer.CopyHistory(history.data(), 4800);
    if (block == 300) mixer.StopCapture();
  }
  recorder.Close();
  std::filesystem::remove(wav);

  EXPECT_GT(peakVoices, 256);  // the load really had hundreds of voices at once
  EXPECT_EQ(rendered, 400 * 256);
  EXPECT_EQ(clock.FrameAt(1.0 + 399 * (256.0 / 48000)), 399 * 256);  // the stamps arrived
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(frees, 0);
}

}  // namespace
}  // namespace mt
