/*
 * Stretches loops to a new length with Rubber Band so that they still repeat without a click, and
 * runs such jobs away from the frames. A LoopStretch advances in small steps: it studies the whole
 * padded input, processes it again, drains the output, then cuts and fades the result.
 * StretchWorker keeps only the newest job: each Submit or Cancel raises the latest id, and work
 * carrying an older id is dropped. Jobs run on a thread of its own or, in pumped mode, a slice at
 * a time in Pump; either way the result waits for Take.
 */
#include "app/sound/loop_stretch.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace musictoy {

namespace {

using RB = RubberBand::RubberBandStretcher;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The names may be fewer than the loops; a missing or empty one becomes "stretched".
std::string NameOf(const StretchWorker::Job& job, size_t i) {
  return i < job.names.size() && !job.names[i].empty() ? job.names[i] : std::string("stretched");
}

#ifndef __EMSCRIPTEN__  // a page's worker works alone
// The cores this process may run on (its affinity, where the system says: a container's or a
// `taskset`'s share, not the machine's).
unsigned UsableCores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
#endif
  // Also reached when the affinity call fails. The standard lets hardware_concurrency return 0
  // when it does not know, hence the minimum of one.
  return std::max(1u, std::thread::hardware_concurrency());
}
#endif

// Frames of the seam's fade at the result's start.
constexpr int64_t kSeamFrames = 512;

}  // namespace

LoopStretch::LoopStretch(std::shared_ptr<const mt::ClipBuffer> in, int64_t outFrames) : in_(std::move(in)) {
  // At least one frame, so the ratio is never zero.
  outFrames_ = std::max<int64_t>(1, outFrames);
  loopFrames_ = in_ ? in_->frames : 0;
  channels_ = in_ ? std::max(1, in_->channels) : 1;
  if (loopFrames_ <= 0) {
    // Nothing to stretch: silence of the asked length.
    result_ = mt::ClipBuffer::Make(std::vector<float>(mt::SampleCount(outFrames_, channels_)), channels_,
                                   in_ ? in_->frequency : 48000);
    phase_ = Phase::Done;
    return;
  }
  ratio_ = static_cast<double>(outFrames_) / static_cast<double>(loopFrames_);
  // The loop is wrapped around itself by this much at both ends, so the stretcher's own start and
  // end fall outside the part Finish keeps. For 96000 frames stretched to 120000 the ratio is
  // 1.25; a pad of 4800 would make the input 105600 frames, and the cut would begin at output
  // frame 6000.
  pad_ = std::min<int64_t>(loopFrames_, std::llround(kPadSeconds * in_->frequency));
  total_ = loopFrames_ + 2 * pad_;
  // Offline mode needs the whole input studied before any of it is processed, which sets the order
  // of the phases. With threading off, the work stays inside the call to Step, on the caller's
  // thread.
  stretcher_ = std::make_unique<RB>(
      static_cast<size_t>(in_->frequency), static_cast<size_t>(channels_),
      RB::OptionProcessOffline | RB::OptionEngineFiner | RB::OptionChannelsTogether | RB::OptionThreadingNever, ratio_,
      1.0);
  stretcher_->setExpectedInputDuration(static_cast<size_t>(total_));
  stretcher_->setMaxProcessSize(kBlockFrames);
  block_.assign(static_cast<size_t>(channels_), std::vector<float>(kBlockFrames));
  got_.assign(static_cast<size_t>(channels_), std::vector<float>(kBlockFrames));
  out_.assign(static_cast<size_t>(channels_), {});
  // These pointers stay good because block_ and got_ are not resized after this.
  for (int c = 0; c < channels_; ++c) {
    inPtrs_.push_back(block_[static_cast<size_t>(c)].data());
    outPtrs_.push_back(got_[static_cast<size_t>(c)].data());
  }
  const auto expected = static_cast<size_t>(std::ceil(static_cast<double>(total_) * ratio_)) + kBlockFrames;
  for (auto& c : out_) c.reserve(expected);
}

LoopStretch::~LoopStretch() = default;

float LoopStretch::Input(int64_t frame, int channel) const {
  // The loop with its end before it and its start after it.
  int64_t i = (frame - pad_) % loopFrames_;
  if (i < 0) i += loopFrames_;
  // Frames the clip does not hold yet are read as silence.
  if (i >= in_->validFrames.load(std::memory_order_acquire)) return 0.0f;
  // Floats or 16-bit values, whichever the clip holds.
  const size_t at = static_cast<size_t>(i) * static_cast<size_t>(in_->channels) + static_cast<size_t>(channel);
  return at < in_->Values() ? in_->Value(at) : 0.0f;
}

void LoopStretch::Feed(int64_t from, int64_t frames, bool study) {
  for (int c = 0; c < channels_; ++c) {
    std::vector<float>& b = block_[static_cast<size_t>(c)];
    for (int64_t k = 0; k < frames; ++k) b[static_cast<size_t>(k)] = Input(from + k, c);
  }
  // The last block must be flagged in both passes: it tells the stretcher that the input has
  // ended.
  const bool final = from + frames >= total_;
  if (study)
    stretcher_->study(inPtrs_.data(), static_cast<size_t>(frames), final);
  else
    stretcher_->process(inPtrs_.data(), static_cast<size_t>(frames), final);
}

void LoopStretch::Retrieve() {
  // The count is 0 when more input is needed and -1 once all output has been taken; both end the
  // loop.
  for (int available; (available = stretcher_->available()) > 0;) {
    const size_t n =
        stretcher_->retrieve(outPtrs_.data(), std::min<size_t>(static_cast<size_t>(available), kBlockFrames));
    if (n == 0) break;
    for (int c = 0; c < channels_; ++c) {
      const std::vector<float>& g = got_[static_cast<size_t>(c)];
      out_[static_cast<size_t>(c)].insert(out_[static_cast<size_t>(c)].end(), g.begin(),
                                          g.begin() + static_cast<std::ptrdiff_t>(n));
    }
  }
}

// Handles at most one block of input per call and returns true only when the result is ready, so a
// caller can check for a newer job or a spent time budget between calls.
bool LoopStretch::Step() {
  switch (phase_) {
    case Phase::Study: {
      const int64_t n = std::min<int64_t>(kBlockFrames, total_ - fed_);
      Feed(fed_, n, true);
      fed_ += n;
      if (fed_ >= total_) {
        // The second pass reads the same input again from its start.
        fed_ = 0;
        phase_ = Phase::Process;
      }
      return false;
    }
    case Phase::Process: {
      int64_t n = static_cast<int64_t>(stretcher_->getSamplesRequired());
      // The stretcher may ask for nothing, and at least one frame keeps the phase moving; the
      // upper bound is the size of the block buffers.
      n = std::clamp<int64_t>(n, 1, kBlockFrames);
      n = std::min(n, total_ - fed_);
      Feed(fed_, n, false);
      fed_ += n;
      Retrieve();
      if (fed_ >= total_) phase_ = Phase::Drain;
      return false;
    }
    case Phase::Drain:
      Retrieve();
      // Ends when the stretcher has no more to give or when the full padded length is there:
      // 105600 input frames at 1.25 make 132000.
      if (stretcher_->available() < 0 || out_[0].size() >= static_cast<size_t>(std::llround(total_ * ratio_))) Finish();
      return Done();
    case Phase::Done: return true;
  }
  return true;
}

// Cuts the asked length out of the padded output, skipping the stretched front pad, and blends the
// seam.
void LoopStretch::Finish() {
  const int64_t start = std::llround(static_cast<double>(pad_) * ratio_);
  // A short result fades over a quarter of itself: 1000 frames give a seam of 250.
  const int64_t seam = std::min<int64_t>(kSeamFrames, outFrames_ / 4);
  std::vector<float> data(mt::SampleCount(outFrames_, channels_));
  for (int c = 0; c < channels_; ++c) {
    const std::vector<float>& o = out_[static_cast<size_t>(c)];
    auto at = [&](int64_t i) {
      return i >= 0 && i < static_cast<int64_t>(o.size()) ? o[static_cast<size_t>(i)] : 0.0f;
    };
    for (int64_t i = 0; i < outFrames_; ++i) {
      float v = at(start + i);
      if (i < seam) {
        // From the stretched continuation of the loop's end into its start.
        const float w = (static_cast<float>(i) + 0.5f) / static_cast<float>(seam);
        // The first frame is almost wholly the audio that would have followed the last one, so the
        // jump from end to start is continuous; by the end of the seam the loop's own start has
        // taken over. With 512 frames the weight starts near 0.001 and ends near 0.999.
        v = w * v + (1.0f - w) * at(start + outFrames_ + i);
      }
      data[static_cast<size_t>(i) * static_cast<size_t>(channels_) + static_cast<size_t>(c)] = v;
    }
  }
  result_ = mt::ClipBuffer::Make(std::move(data), channels_, in_->frequency);
  stretcher_.reset();
  out_.clear();
  phase_ = Phase::Done;
}

// Does the whole stretch before returning, on the caller's thread.
std::shared_ptr<mt::ClipBuffer> StretchLoop(std::shared_ptr<const mt::ClipBuffer> in, int64_t outFrames) {
  LoopStretch s(std::move(in), outFrames);
  while (!s.Step()) {
  }
  return s.Result();
}

// ------------------------------------------------------------------------------ the worker

struct StretchWorker::Running {
  Job job;
  // Index of the loop in hand; the clips of the loops before it are in `done`.
  size_t next = 0;
  std::unique_ptr<LoopStretch> current;
  std::vector<mt::AudioClipPtr> done;
  double start = 0;
};

StretchWorker::StretchWorker(Mode mode) : mode_(mode) {}

StretchWorker::~StretchWorker() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so the thread cannot miss it between testing its condition and going to
    // sleep.
    stop_ = true;
  }
  latest_.store(++nextId_);  // whatever runs is no longer the latest
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

uint64_t StretchWorker::Submit(Job job) {
  busy_ = true;
  job.id = ++nextId_;
  const uint64_t id = job.id;
  // Raised before the job is queued, so a running job gives up at its next step. A job still
  // waiting is simply overwritten below.
  latest_.store(id, std::memory_order_release);
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(job);
  }
  wake_.notify_one();
  // The thread starts with the first job that needs it and then serves all later ones.
  if (mode_ == Mode::Thread && !thread_.joinable() && !pumped_) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::exception&) {
      mode_ = Mode::Pumped;  // no thread to be had: the work goes in steps on the frames (Pump)
    }
  }
  return id;
}

void StretchWorker::Cancel() {
  latest_.store(++nextId_, std::memory_order_release);  // no job has this id: whatever runs stops
  busy_ = false;
  pumped_.reset();
  // The lock covers only what the thread shares; Run never touches pumped_.
  std::lock_guard lock(mutex_);
  waiting_.reset();
  result_.reset();
}

std::optional<StretchWorker::Result> StretchWorker::Take() {
  // Only tries the lock, so a frame never waits for the worker.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !result_) return std::nullopt;  // the worker is handing something over: next frame
  std::optional<Result> r = std::move(result_);
  result_.reset();
  if (r->id != latest_.load(std::memory_order_acquire)) return std::nullopt;  // superseded
  // If a newer job is already queued, the worker still counts as busy.
  if (!waiting_) busy_ = false;
  return r;
}

void StretchWorker::Run() {
#if defined(__linux__)
  // Below the frames and the audio callback: a stretch takes only the time they leave (its
  // helpers, started from this thread, inherit it).
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stop_ || waiting_; });
      if (stop_) return;
      job = std::move(*waiting_);
      waiting_.reset();
    }
    // Done without the lock, so Submit, Cancel and Take are not held up by a long stretch.
    std::optional<Result> r = Work(job);
    if (!r) continue;
    std::lock_guard lock(mutex_);
    // Checked under the lock: a Cancel that comes after the check clears result_ once it gets the
    // lock, so no cancelled result remains.
    if (r->id == latest_.load(std::memory_order_acquire)) result_ = std::move(r);
  }
}

std::optional<StretchWorker::Result> StretchWorker::Work(const Job& job) {
  const double start = Now();
  const size_t n = std::min(job.loops.size(), job.outFrames.size());
  std::vector<mt::AudioClipPtr> out(n);
  std::atomic<size_t> next{0};
  std::atomic<bool> cancelled{false};
  auto work = [&] {
    // The counter gives each index to one thread, so each slot of `out` has a single writer and
    // needs no lock.
    for (size_t i; !cancelled && (i = next.fetch_add(1)) < n;) {
      LoopStretch s(job.loops[i], job.outFrames[i]);
      while (!s.Step())
        if (latest_.load(std::memory_order_acquire) != job.id) {
          cancelled = true;  // a newer job (or the end): this one is dropped
          return;
        }
      out[i] = mt::AudioClip::FromBuffer(NameOf(job, i), s.Result());
    }
  };
  int used = 1;
#ifdef __EMSCRIPTEN__
  work();  // a page's worker does the loops one after another (its pool of threads is small)
#else
  // The loops share a few threads: a change is ready sooner on a machine with cores to spare.
  const unsigned cores = UsableCores();
  // One core is left free when there are several, and four threads are the most: 16 loops on 8
  // cores use 4, on 3 cores 2, on one core 1. This thread counts as one of them.
  const size_t threads = std::clamp<size_t>(std::min<size_t>(n, cores > 1 ? cores - 1 : 1), 1, 4);
  {
    // Leaving this block joins the helpers, so `out` is complete before it is read and the locals
    // they refer to outlive them.
    std::vector<std::jthread> helpers;
    try {
      for (size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(work);
        ++used;
      }
    } catch (const std::exception&) {
      // Fewer helpers: this thread takes their share.
    }
    work();
  }
#endif
  // The id is tested again because a newer job may have come after the last step.
  if (cancelled || latest_.load(std::memory_order_acquire) != job.id) return std::nullopt;
  Result r;
  r.id = job.id;
  r.clips = std::move(out);
  r.seconds = Now() - start;
  r.thread = std::this_thread::get_id();
  r.threads = used;
  return r;
}

// Does the worker's job on the calling thread for about `seconds`, keeping its place in pumped_
// between calls. The time is checked after a step, so each call with work left makes some progress
// even with a budget of zero, and may overrun by one step.
void StretchWorker::Pump(double seconds) {
  if (thread_.joinable()) return;
  const double until = Now() + seconds;
  {
    std::lock_guard lock(mutex_);
    if (waiting_) {
      // A newer job replaces the one in hand.
      pumped_ = std::make_unique<Running>();
      pumped_->job = std::move(*waiting_);
      waiting_.reset();
      pumped_->start = Now();
    }
  }
  if (!pumped_) return;
  Running& r = *pumped_;
  const size_t n = std::min(r.job.loops.size(), r.job.outFrames.size());
  while (r.next < n) {
    if (!r.current) r.current = std::make_unique<LoopStretch>(r.job.loops[r.next], r.job.outFrames[r.next]);
    while (!r.current->Step())
      if (Now() >= until) return;
    r.done.push_back(mt::AudioClip::FromBuffer(NameOf(r.job, r.next), r.current->Result()));
    r.current.reset();
    ++r.next;
    // After the last loop it goes on even when the time is up, so the result is handed over in
    // this call.
    if (Now() >= until && r.next < n) return;
  }
  Result result;
  result.id = r.job.id;
  result.clips = std::move(r.done);
  result.seconds = Now() - r.start;
  result.thread = std::this_thread::get_id();
  result.pumped = true;
  pumped_.reset();
  std::lock_guard lock(mutex_);
  if (result.id == latest_.load(std::memory_order_acquire)) result_ = std::move(result);
}

}  // namespace musictoy
