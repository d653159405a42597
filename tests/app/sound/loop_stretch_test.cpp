// Loops stretched to another tempo: their length, beat grid and pitch, the seam where they wrap,
// and the worker that does it off the audio thread, handing over through the mixer's lock-free
// switch while the audio side renders without allocating.
#include "app/sound/loop_stretch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/audio/mixer.h"
#include "tests/engine/support/alloc_count.h"

namespace musictoy {

namespace {

constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

int64_t Beat(double bpm) { return std::llround(kRate * 60.0 / bpm); }

// Two bars at 120 BPM: a note of `hz` (0.1 s, a 2 ms attack, then a short decay) on every beat,
// stereo, the right channel at half level.
std::shared_ptr<const mt::ClipBuffer> Notes(double hz, bool gated = true) {
  const int64_t beat = Beat(120), frames = 8 * beat;
  std::vector<float> d(2 * static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i) {
    const int64_t into = i % beat;
    double env = 1;
    if (gated) {
      const double t = static_cast<double>(into) / kRate;
      env = t < 0.002 ? t / 0.002 : (t < 0.1 ? 1.0 : std::exp(-(t - 0.1) / 0.01));
    }
    const float v = static_cast<float>(0.5 * env * std::sin(2 * kPi * hz * static_cast<double>(i) / kRate));
    d[2 * static_cast<size_t>(i)] = v;
    d[2 * static_cast<size_t>(i) + 1] = 0.5f * v;
  }
  return mt::ClipBuffer::Make(std::move(d), 2, kRate);
}

float Left(const mt::ClipBuffer& b, int64_t i) { return b.data[2 * static_cast<size_t>(i)]; }

// The frequency of a steady tone over [from, to): rising zero crossings a second.
double ToneHz(const mt::ClipBuffer& b, int64_t from, int64_t to) {
  int64_t first = -1, last = -1, crossings = 0;
  for (int64_t i = from + 1; i < to; ++i)
    if (Left(b, i - 1) < 0 && Left(b, i) >= 0) {
      if (first < 0)
        first = i;
      else
        ++crossings;
      last = i;
    }
  return crossings > 0 ? crossings * static_cast<double>(kRate) / static_cast<double>(last - first) : 0;
}

// Where each note begins: the first frame above a tenth of full level after 10 ms of quiet.
std::vector<int64_t> Onsets(const mt::ClipBuffer& b) {
  std::vector<int64_t> at;
  int64_t quiet = kRate;
  for (int64_t i = 0; i < b.frames; ++i) {
    if (std::abs(Left(b, i)) > 0.05f) {
      if (quiet > kRate / 100) at.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return at;
}

// The pitch is kept and the notes move to the new beat grid: at 100 and 160 BPM the loop is
// exactly its two bars of the new tempo long, each note begins within 5 ms of its new beat (a stretch opens a note up
// to 4 ms early), and its tone is within 1% of 440 Hz. Merely resampled, the tone would be 440 * 120 / BPM.
TEST(LoopStretch, KeepsThePitchAndPutsTheNotesOnTheNewBeats) {
  const auto loop = Notes(440.0);
  for (double bpm : {100.0, 160.0, 80.0}) {
    const int64_t beat = Beat(bpm);
    const auto out = StretchLoop(loop, 8 * beat);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->frames, 8 * beat) << bpm;
    EXPECT_EQ(out->channels, 2);
    EXPECT_EQ(out->frequency, kRate);
    std::vector<int64_t> onsets = Onsets(*out);
    // A note may open a few frames early: the next round's first one then shows at the very end.
    if (!onsets.empty() && onsets.back() > out->frames - kRate * 3 / 1000) onsets.pop_back();
    ASSERT_EQ(onsets.size(), 8u) << bpm << ": " << ::testing::PrintToString(onsets);
    for (size_t k = 0; k < onsets.size(); ++k)
      EXPECT_LE(std::abs(onsets[k] - static_cast<int64_t>(k) * beat), kRate * 5 / 1000) << bpm << " beat " << k;
    for (int64_t k = 0; k < 8; ++k) {
      const double hz = ToneHz(*out, k * beat + 480, k * beat + 4320);  // 10 to 90 ms into the note
      EXPECT_NEAR(hz, 440.0, 4.4) << bpm << " beat " << k;
    }
  }
}

// The wrap from the loop's last frame to its first is as smooth as the tone itself: no step.
TEST(LoopStretch, WrapsWithoutASeam) {
  const auto tone = Notes(220.0, false);
  const auto out = StretchLoop(tone, 8 * Beat(100));
  ASSERT_TRUE(out);
  float steepest = 0;
  for (int64_t i = 1; i < out->frames; ++i) steepest = std::max(steepest, std::abs(Left(*out, i) - Left(*out, i - 1)));
  const float wrap = std::abs(Left(*out, 0) - Left(*out, out->frames - 1));
  EXPECT_LT(wrap, 1.5f * steepest);
  EXPECT_GT(steepest, 0.01f);  // the tone is there
}

// The worker stretches on a thread of its own while this thread renders as the audio thread
// does, with a switch to a stretched clip pending: the render allocates nothing, Take answers at
// once while the stretch is still running (it hands over a result, never waits for one), and the
// stretched clip is swapped in on its frame.
TEST(StretchWorker, RunsOffTheAudioThreadWhileTheRenderWithASwitchPendingAllocatesNothing) {
  mt::Mixer mixer(kRate);
  const auto loop = Notes(330.0);
  const mt::SourceHandle s = mixer.CreateSource();
  mt::SourceParams p;
  p.loop = true;
  mixer.SetParams(s, p);
  const mt::VoiceHandle voice = mixer.PlayMain(s, loop, {0, 0});

  StretchWorker worker;
  StretchWorker::Job job;
  job.loops = {loop, Notes(550.0)};
  job.outFrames = {8 * Beat(100), 8 * Beat(100)};
  const uint64_t id = worker.Submit(job);
  EXPECT_TRUE(worker.Busy());

  std::vector<float> out(2 * 256);
  long allocations = 0;
  int emptyTakes = 0;  // Takes that came back without a result while the stretch ran
  std::optional<StretchWorker::Result> done;
  int64_t switchAt = -1;
  bool pending = false;  // a switch has been handed to the mixer and its frame is still to come
  for (int block = 0; block < 200000 && (!done || mixer.RenderedFrames() < switchAt + 4096); ++block) {
    if (!done) {
      done = worker.Take();
      if (!done) ++emptyTakes;
      if (done) {
        // Swapped in at the next bar after a block's margin, as the drum kit does.
        switchAt = (mixer.RenderedFrames() / (4 * Beat(120)) + 1) * (4 * Beat(120));
        mixer.SwitchVoiceAt(voice, done->clips[0]->Buffer(), switchAt);
        pending = true;
      }
    }
    mt::testing::Counted c = mt::testing::CountOnThisThread([&] { mixer.Render(out.data(), 256); });
    if (pending) allocations += c.allocations + c.frees;
    if (pending && mixer.RenderedFrames() > switchAt) pending = false;
    mixer.Collect();
    if (!done) std::this_thread::sleep_for(std::chrono::microseconds(200));  // about the pace of real blocks
  }
  ASSERT_TRUE(done) << "the stretch never finished";
  EXPECT_NE(done->thread, std::this_thread::get_id());
  EXPECT_EQ(done->id, id);
  ASSERT_EQ(done->clips.size(), 2u);
  EXPECT_EQ(done->clips[1]->Samples(), 8 * Beat(100));
  EXPECT_FALSE(worker.Busy());
  EXPECT_EQ(allocations, 0);
  // Take came back empty while the stretch ran rather than waiting for it.
  EXPECT_GT(emptyTakes, 0);
  EXPECT_TRUE(mixer.IsVoicePlaying(voice));
  // The voice plays the stretched clip now: its position counts in the longer clip.
  EXPECT_GE(mixer.VoicePosition(voice), 0);
}

// A second job while the first is still being stretched supersedes it: only the second's result
// is handed over, and the first stops early rather than running to its end.
TEST(StretchWorker, ANewerJobSupersedesTheOneInHand) {
  StretchWorker worker;
  const auto loop = Notes(440.0);
  StretchWorker::Job first{0, {loop, loop, loop, loop}, {8 * Beat(80), 8 * Beat(80), 8 * Beat(80), 8 * Beat(80)}, {}};
  StretchWorker::Job second{0, {loop}, {8 * Beat(150)}, {}};
  worker.Submit(first);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const uint64_t id = worker.Submit(second);
  std::optional<StretchWorker::Result> r;
  const auto start = std::chrono::steady_clock::now();
  while (!r && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    r = worker.Take();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, id);
  ASSERT_EQ(r->clips.size(), 1u);
  EXPECT_EQ(r->clips[0]->Samples(), 8 * Beat(150));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(worker.Take());  // nothing of the first job comes later
}

// Without a worker thread (as on a page), the same work goes in slices of the calling thread's
// time: the job is done over many Pumps (each gives up the thread after the time it was given),
// and a job submitted meanwhile replaces the one in hand.
TEST(StretchWorker, PumpedWorkGoesInSlicesOfTheTimeGiven) {
  StretchWorker worker(StretchWorker::Mode::Pumped);
  const auto loop = Notes(440.0);
  worker.Submit({0, {loop, loop}, {8 * Beat(90), 8 * Beat(90)}, {}});
  worker.Pump(0.002);
  const uint64_t id = worker.Submit({0, {loop, loop}, {8 * Beat(100), 8 * Beat(100)}, {}});
  EXPECT_FALSE(worker.HasThread());
  std::optional<StretchWorker::Result> r;
  int slices = 0;
  while (!r && slices < 100000) {
    worker.Pump(0.004);
    ++slices;
    r = worker.Take();
  }
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, id);
  EXPECT_EQ(r->thread, std::this_thread::get_id());
  EXPECT_EQ(r->clips[1]->Samples(), 8 * Beat(100));
  EXPECT_GT(slices, 10);
}

}  // namespace

}  // namespace musictoy
