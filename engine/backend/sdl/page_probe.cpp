// The browser build's probe: C functions the page (and a test driving it) calls to read what the
// app shows and plays without looking at pixels or the speakers. They run on the page's thread,
// between frames, like the app's own game-thread code; the sound is read from the mixer's history
// ring, which the audio callback fills without locks, so a reading never holds the output up.
//
//   _musictoy_probe_dump()              the scene, one object a line (engine/backend/dump.h)
//   _musictoy_probe_output(ms)          measures the last `ms` of output (at most kMaxSeconds);
//                                       frames measured, 0 while nothing is kept. On a screen
//                                       without the recorder bar (which keeps the last minute)
//                                       the first reading starts a minute's history itself, so
//                                       a bar opened later keeps what it would have kept.
//   _musictoy_probe_output_peak()       ... its peak (0..1) and RMS of both channels
//   _musictoy_probe_output_rms()
//   _musictoy_probe_output_end()        ... the output frame after its last, on RenderedFrames
//   _musictoy_probe_rendered_frames()   the mixer's RenderedFrames (output frames so far)
//   _musictoy_probe_touch_count()       fingers down as the behaviours saw them last frame
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_engine.h"
#include "engine/audio/mixer.h"
#include "engine/backend/dump.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace {

constexpr int kMaxSeconds = 4;
constexpr int kKeepSeconds = 60;

struct Reading {
  double peak = 0, rms = 0, end = 0;
};

Reading lastReading;
std::vector<int16_t> copy;  // allocated on the first reading, once
std::string dumped;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* musictoy_probe_dump() {
  dumped.clear();
  if (mt::Engine* engine = mt::Engine::Current())
    for (const std::string& line : mt::DumpScene(*engine)) dumped += line + '\n';
  return dumped.c_str();
}

EMSCRIPTEN_KEEPALIVE int musictoy_probe_output(int ms) {
  lastReading = {};
  mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (!mixer) return 0;
  if (mixer->HistoryFrames() == 0) {
    mixer->EnableHistory(kKeepSeconds * mixer->SampleRate());
    return 0;
  }
  const int64_t most = std::min<int64_t>(mixer->HistoryFrames(), int64_t{kMaxSeconds} * mixer->SampleRate());
  if (copy.empty()) copy.resize(static_cast<size_t>(most) * 2);
  const int64_t want = std::clamp<int64_t>(int64_t{ms} * mixer->SampleRate() / 1000, 0, most);
  int64_t first = 0;
  const int64_t n = mixer->CopyHistory(copy.data(), want, &first);
  if (n <= 0) return 0;
  double peak = 0, sum = 0;
  for (int64_t i = 0; i < n * 2; ++i) {
    const double v = copy[static_cast<size_t>(i)] / 32768.0;
    peak = std::max(peak, std::abs(v));
    sum += v * v;
  }
  lastReading = {peak, std::sqrt(sum / static_cast<double>(n * 2)), static_cast<double>(first + n)};
  return static_cast<int>(n);
}

EMSCRIPTEN_KEEPALIVE double musictoy_probe_output_peak() { return lastReading.peak; }
EMSCRIPTEN_KEEPALIVE double musictoy_probe_output_rms() { return lastReading.rms; }
EMSCRIPTEN_KEEPALIVE double musictoy_probe_output_end() { return lastReading.end; }

EMSCRIPTEN_KEEPALIVE double musictoy_probe_rendered_frames() {
  const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  return mixer ? static_cast<double>(mixer->RenderedFrames()) : -1;
}

EMSCRIPTEN_KEEPALIVE int musictoy_probe_touch_count() { return mt::Input::TouchCount(); }

}  // extern "C"
