#pragma once
// Loops stretched to another tempo with their pitch kept: Rubber Band's finer engine (R3) in its
// offline mode, off the audio thread and off the frame.
//
// A loop of whole bars becomes a loop of exactly `outFrames` frames (the same bars at the new
// tempo, to the frame, so it lines up with the transport) that wraps without a seam: the stretch
// runs over the loop with a quarter second of its own end before it and of its start after it,
// and keeps the middle, whose first frames fade from the stretched continuation of its end into
// its start.
//
// LoopStretch does one loop in steps (a block of the stretcher's input each), so the same work runs
// whole on a worker thread or, where no thread can be had, a few steps a frame. StretchWorker is
// that worker: one job (the loops of one tempo) at a time, a newer job cancelling the older one
// between two steps, so changes never pile up; on Linux it runs at a lower priority (nice 10)
// than the frames and the audio callback. The game thread hands jobs over and takes results
// without waiting: the lock between the two guards only the hand-over of a pointer and is never
// held while stretching. Nothing here touches the mixer: the results are swapped in by the game
// thread (Mixer::SwitchVoiceAt), so the audio thread never waits either.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace RubberBand {
class RubberBandStretcher;
}

namespace musictoy {

class LoopStretch {
 public:
  // Seconds of the loop's own sound stretched on each side of it for a seamless wrap.
  static constexpr double kPadSeconds = 0.25;
  static constexpr int kBlockFrames = 1024;

  LoopStretch(std::shared_ptr<const mt::ClipBuffer> in, int64_t outFrames);
  ~LoopStretch();
  LoopStretch(const LoopStretch&) = delete;
  LoopStretch& operator=(const LoopStretch&) = delete;

  // One block of work; true once the result is ready.
  bool Step();
  bool Done() const { return phase_ == Phase::Done; }
  // The stretched loop (once done): `outFrames` frames, the input's channels and rate.
  std::shared_ptr<mt::ClipBuffer> Result() const { return result_; }

 private:
  enum class Phase { Study, Process, Drain, Done };
  float Input(int64_t frame, int channel) const;
  void Feed(int64_t from, int64_t frames, bool study);
  void Retrieve();
  void Finish();

  std::shared_ptr<const mt::ClipBuffer> in_;
  int64_t loopFrames_ = 0, outFrames_ = 0, pad_ = 0, total_ = 0;
  int channels_ = 1;
  double ratio_ = 1;
  std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
  Phase phase_ = Phase::Study;
  int64_t fed_ = 0;
  std::vector<std::vector<float>> block_, got_, out_;  // per channel
  std::vector<const float*> inPtrs_;
  std::vector<float*> outPtrs_;
  std::shared_ptr<mt::ClipBuffer> result_;
};

// A loop stretched in one go, on the calling thread.
std::shared_ptr<mt::ClipBuffer> StretchLoop(std::shared_ptr<const mt::ClipBuffer> in, int64_t outFrames);

class StretchWorker {
 public:
  struct Job {
    uint64_t id = 0;  // set by Submit
    std::vector<std::shared_ptr<const mt::ClipBuffer>> loops;
    std::vector<int64_t> outFrames;  // each loop's length at the new tempo
    std::vector<std::string> names;  // each stretched clip's name (empty: "stretched")
  };
  struct Result {
    uint64_t id = 0;
    std::vector<mt::AudioClipPtr> clips;  // made on the worker, over the stretched data
    double seconds = 0;                   // the job's wall time, from its start to its end
    std::thread::id thread;               // where it ran (the caller's for pumped work)
    int threads = 1;                      // how many threads shared its loops
    bool pumped = false;                  // it ran in slices of the calling thread's frames (Pump)
  };

  // Thread: the work runs on a worker thread of its own, started with the first job (a page's is
  // a Web Worker of its pool; when no thread can be started, the work is pumped instead). Pumped:
  // the work runs only in Pump.
  enum class Mode { Thread, Pumped };
  explicit StretchWorker(Mode mode = Mode::Thread);
  // Cancels the job that runs and joins the worker (it stops within one step).
  ~StretchWorker();
  StretchWorker(const StretchWorker&) = delete;
  StretchWorker& operator=(const StretchWorker&) = delete;

  // Hands the job over and returns its id; a job not yet done is cancelled in favour of it.
  uint64_t Submit(Job job);
  // Drops the job in hand and any result not yet taken (nothing is wanted any more).
  void Cancel();
  // The result of the latest job once it is done (the earlier ones' are dropped); never waits.
  std::optional<Result> Take();
  // Without a worker thread (one that could not be started, or Pumped): up to `seconds` of
  // steps on the calling thread. Does nothing while a worker thread runs the job.
  void Pump(double seconds);
  bool HasThread() const { return thread_.joinable(); }
  // A job was submitted and its result is not yet taken.
  bool Busy() const { return busy_; }

 private:
  struct Running;
  void Run();
  // Works on `job` until it is done or a newer one is submitted; null when cancelled.
  std::optional<Result> Work(const Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Job> waiting_;    // submitted, not yet taken up by the worker
  std::optional<Result> result_;  // done, not yet taken by the game thread
  std::atomic<uint64_t> latest_{0};
  uint64_t nextId_ = 0;  // game thread
  bool stop_ = false;
  bool busy_ = false;  // game thread only
  Mode mode_;
  std::thread thread_;
  // Pumped work: the job in hand and its loops' progress.
  std::unique_ptr<Running> pumped_;
};

}  // namespace musictoy
