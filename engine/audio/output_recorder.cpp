/*
 * Streams interleaved stereo float into a 16-bit WAV through libsndfile, by two routes. Write goes
 * straight to the file, while PushFromAudio only fills a ring that Drain later empties on the game
 * thread. Open and Close switch the ring route with active_, so the audio side never touches
 * file_.
 */
#include "engine/audio/output_recorder.h"

#include <sndfile.h>

#include "engine/core/log.h"

namespace mt {

// The ring counts floats, two per frame: 48000 Hz and 2 seconds give 192000 slots.
OutputRecorder::OutputRecorder(int sampleRate, double ringSeconds)
    : sampleRate_(sampleRate), ring_(static_cast<size_t>(sampleRate * ringSeconds) * 2), scratch_(8192) {}

OutputRecorder::~OutputRecorder() { Close(); }

bool OutputRecorder::Open(const std::string& path) {
  Close();
  // Whatever a device thread pushed after the last close belongs to no file.
  while (ring_.PopSome(scratch_.data(), scratch_.size()) > 0) {
  }
  SF_INFO info{};
  info.samplerate = sampleRate_;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) {
    Log::Warning("Couldn't record the output to '" + path + "': " + sf_strerror(nullptr));
    return false;
  }
  // Without clipping, samples beyond full scale would wrap around in the conversion to 16 bits.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  file_ = f;
  path_ = path;
  droppedReported_ = dropped_.load();
  writeFailed_ = false;
  firstFrame_.store(-1, std::memory_order_relaxed);
  active_.store(true, std::memory_order_release);
  return true;
}

void OutputRecorder::Close() {
  if (!file_) return;
  // Cleared before the drain, so that new blocks are turned away while the rest is written.
  active_.store(false, std::memory_order_release);
  Drain();
  sf_close(file_);
  file_ = nullptr;
}

void OutputRecorder::Write(const float* stereo, int frames) {
  if (file_ && frames > 0) CheckWritten(sf_writef_float(file_, stereo, frames), frames);
}

// Both counts share one unit: frames from Write, single samples from Drain.
void OutputRecorder::CheckWritten(int64_t written, int64_t wanted) {
  if (written == wanted || writeFailed_) return;
  writeFailed_ = true;
  Log::Warning("Output recording to '" + path_ + "' failed: " + sf_strerror(file_));
}

void OutputRecorder::Drain() {
  if (!file_) return;
  size_t n;
  while ((n = ring_.PopSome(scratch_.data(), scratch_.size() & ~size_t{1})) > 0)
    CheckWritten(sf_write_float(file_, scratch_.data(), static_cast<sf_count_t>(n)), static_cast<int64_t>(n));
  const uint64_t dropped = dropped_.load(std::memory_order_relaxed);
  if (dropped != droppedReported_) {
    Log::Warning("Output recording lost " + std::to_string(dropped - droppedReported_) +
                 " frames: the game thread fell behind the audio device");
    droppedReported_ = dropped;
  }
}

void OutputRecorder::PushFromAudio(const float* stereo, int frames, int64_t firstFrame) {
  if (!active_.load(std::memory_order_acquire)) return;
  const size_t want = static_cast<size_t>(frames) * 2;
  // A block goes in whole or not at all: 512 frames need 1024 slots, so with 1000 free all 512
  // count as dropped.
  if (ring_.FreeSpace() < want) {
    dropped_.fetch_add(static_cast<uint64_t>(frames), std::memory_order_relaxed);
    return;
  }
  ring_.PushSome(stereo, want);
  if (firstFrame >= 0 && firstFrame_.load(std::memory_order_relaxed) < 0)
    firstFrame_.store(firstFrame, std::memory_order_release);
}

}  // namespace mt
