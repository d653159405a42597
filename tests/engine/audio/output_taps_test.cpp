// The mixer's output taps: the history ring (as the 16-bit samples a recording saves) and the
// capture stream hold exactly what Render handed out, frame for frame, with the right frame numbers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/pcm16.h"

namespace mt {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 256;

// A mixer playing a stereo loop and some scheduled one-shots: output that differs in every frame.
std::unique_ptr<Mixer> Playing() {
  auto m = std::make_unique<Mixer>(kRate);
  std::vector<float> d(2 * 3001);
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = 0.4f * static_cast<float>(std::sin(0.0123 * static_cast<double>(i) + (i % 2)));
  const SourceHandle loop = m->CreateSource();
  SourceParams p;
  p.loop = true;
  m->SetParams(loop, p);
  m->PlayMain(loop, ClipBuffer::Make(d, 2, 44100));
  const SourceHandle hits = m->CreateSource();
  for (int k = 0; k < 20; ++k) {
    PlayOptions at;
    at.startFrame = 1000 + 1777 * k;
    m->PlayOneShot(hits, ClipBuffer::Make(std::vector<float>(300, 0.3f), 1, kRate), 1.0f, at);
  }
  return m;
}

// Renders `blocks` blocks, appending them to `tape`.
void Render(Mixer& m, int blocks, std::vector<float>& tape) {
  std::vector<float> out(2 * kBlock);
  for (int b = 0; b < blocks; ++b) {
    m.Render(out.data(), kBlock);
    tape.insert(tape.end(), out.begin(), out.end());
  }
}

TEST(OutputTapsTest, HistoryHoldsTheLastFramesOfTheOutputSampleForSample) {
  auto m = Playing();
  std::vector<float> tape;
  Render(*m, 3, tape);  // before the history is on
  m->EnableHistory(4000);
  EXPECT_EQ(m->HistoryFrames(), 4000);
  std::vector<int16_t> got(2 * 5000);
  int64_t first = -1;
  EXPECT_EQ(m->CopyHistory(got.data(), 100, &first), 0);  // nothing rendered since

  Render(*m, 4, tape);  // 1024 frames into the history
  EXPECT_EQ(m->CopyHistory(got.data(), 5000, &first), 4 * kBlock);
  EXPECT_EQ(first, 3 * kBlock);
  for (int i = 0; i < 2 * 4 * kBlock; ++i) ASSERT_EQ(got[i], ToPcm16(tape[2 * 3 * kBlock + i])) << i;

  Render(*m, 40, tape);  // far more than the ring holds
  const int64_t rendered = m->RenderedFrames();
  EXPECT_EQ(m->CopyHistory(got.data(), 5000, &first), 4000);
  EXPECT_EQ(first, rendered - 4000);
  for (int i = 0; i < 2 * 4000; ++i) ASSERT_EQ(got[i], ToPcm16(tape[2 * first + i])) << i;
  EXPECT_EQ(m->CopyHistory(got.data(), 10, &first), 10);  // the most recent ten
  EXPECT_EQ(first, rendered - 10);
  EXPECT_EQ(got[19], ToPcm16(tape.back()));
}

TEST(OutputTapsTest, HistoryCopiesStayConsistentWhileTheAudioThreadRenders) {
  // The same deterministic output, rendered once here and once on a thread of its own, which
  // renders on until the copies here have been checked (or the reference runs out).
  constexpr int kBlocks = 4000;
  auto reference = Playing();
  std::vector<float> tape;
  Render(*reference, kBlocks, tape);

  auto live = Playing();
  live->EnableHistory(2048);
  std::atomic<int> copies{0};
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> out(2 * kBlock);
    live->Render(out.data(), kBlock);
    // On a loaded machine this thread could render the whole reference before the reader is ever
    // scheduled; it waits (a bounded while) for the reader's first copy, then both run together.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (copies == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    for (int b = 1; b < kBlocks && copies < 300; ++b) live->Render(out.data(), kBlock);
    done = true;
  });
  std::vector<int16_t> got(2 * 2048);
  int64_t wrongAt = -1;
  int checked = 0;
  while (!done && wrongAt < 0) {
    int64_t first = 0;
    const int64_t n = live->CopyHistory(got.data(), 2048, &first);
    for (int64_t i = 0; i < 2 * n && wrongAt < 0; ++i)
      if (got[i] != ToPcm16(tape[2 * first + i])) wrongAt = 2 * first + i;
    if (n > 0) copies = ++checked;
  }
  copies = 1 << 20;  // lets the audio thread stop
  audio.join();
  EXPECT_EQ(wrongAt, -1) << "a copied value differs from the output";
  EXPECT_GT(checked, 0);
}

TEST(OutputTapsTest, TheCaptureStreamIsTheOutputFromTheBlockAfterStartUntilStop) {
  auto m = Playing();
  std::vector<float> tape, captured, part;
  Render(*m, 2, tape);
  std::vector<float> got;
  EXPECT_EQ(m->ReadCapture(got), -1);  // nothing started
  m->StartCapture();
  int64_t first = -1;
  for (int round = 0; round < 12; ++round) {
    Render(*m, 1 + round % 3, tape);
    const int64_t at = m->ReadCapture(part);
    if (at < 0) continue;
    if (first < 0) first = at;
    ASSERT_EQ(at, first + static_cast<int64_t>(captured.size() / 2));  // unbroken
    captured.insert(captured.end(), part.begin(), part.end());
  }
  m->StopCapture();
  Render(*m, 2, tape);  // the stop is applied with the first of these
  const int64_t at = m->ReadCapture(part);
  EXPECT_EQ(at, -1);
  EXPECT_EQ(first, 2 * kBlock);
  ASSERT_EQ(captured.size(), tape.size() - 2 * 2 * kBlock - 2 * 2 * kBlock);
  for (size_t i = 0; i < captured.size(); ++i) ASSERT_EQ(captured[i], tape[2 * first + i]) << i;
  EXPECT_EQ(m->CaptureDroppedFrames(), 0u);
}

TEST(OutputTapsTest, AFullCaptureRingDropsWholeBlocksCountsThemAndTheNextReadSaysWhere) {
  auto m = Playing();
  std::vector<float> tape, part;
  m->StartCapture(2 * kBlock);  // room for two blocks
  Render(*m, 5, tape);          // three of them find it full
  EXPECT_EQ(m->CaptureDroppedFrames(), 3u * kBlock);
  EXPECT_EQ(m->ReadCapture(part), 0);
  ASSERT_EQ(part.size(), 2u * 2 * kBlock);
  for (size_t i = 0; i < part.size(); ++i) ASSERT_EQ(part[i], tape[i]) << i;
  Render(*m, 1, tape);
  EXPECT_EQ(m->ReadCapture(part), 5 * kBlock);  // after the gap
  for (size_t i = 0; i < part.size(); ++i) ASSERT_EQ(part[i], tape[2 * 5 * kBlock + i]) << i;
}

}  // namespace
}  // namespace mt
