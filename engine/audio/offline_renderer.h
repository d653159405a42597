#pragma once
// The headless output: renders the mix on the game thread, after each engine frame, exactly the
// samples of that frame. Frame k (counting from 1 after the renderer was attached) ends at sample
// round(t_k * rate), where t_k is the real time the engine's clock has advanced through frame k,
// so after N frames of 1/fps seconds exactly round(N * rate / fps) frames exist and a command
// made during frame k enters the mix at sample round((k - 1) * rate / fps), heard the mixer's
// LatencyFrames later. The sound is kept in
// memory (up to a limit) for tests and optionally written to a WAV file.
#include <cstdint>
#include <vector>

namespace mt {

class Mixer;
class OutputRecorder;

class OfflineRenderer {
 public:
  OfflineRenderer(Mixer& mixer, OutputRecorder& recorder);

  // Renders up to the engine's real clock reading `realtime` (seconds; the clock is a double sum
  // of frame lengths, so the count stays exact over long runs).
  void RenderTo(double realtime);
  // Renders `frames` frames now, outside the frame count (later frames still render their own).
  void RenderNow(int64_t frames);
  // Starts a new count at the clock reading `realtime` (a new engine to follow).
  void Rebase(double realtime);

  int64_t Rendered() const { return rendered_; }
  // Interleaved stereo of frames [OutputStart(), OutputStart() + Output().size() / 2).
  const std::vector<float>& Output() const { return output_; }
  int64_t OutputStart() const { return outputStart_; }
  void ClearOutput();
  // Frames kept in memory at most; later frames are rendered but not kept.
  void SetOutputLimit(int64_t frames) { limit_ = frames; }

 private:
  Mixer& mixer_;
  OutputRecorder& recorder_;
  int64_t rendered_ = 0;
  int64_t base_ = 0;     // rendered_ when the count started
  double baseTime_ = 0;  // clock reading when the count started
  std::vector<float> output_;
  int64_t outputStart_ = 0;
  int64_t limit_ = 0;
  std::vector<float> block_;

  void Render(int64_t frames);
};

}  // namespace mt
