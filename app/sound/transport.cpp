#include "app/sound/transport.h"

#include <cmath>

#include "engine/audio/audio_engine.h"

int64_t Transport::NextStartFrame() {
  const mt::Mixer* mixer = mt::AudioEngine::GetMixer();
  if (!mixer) return -1;
  const int64_t lead = mt::AudioEngine::HasDevice() ? mt::AudioEngine::BufferFrames() : 0;
  return mixer->RenderedFrames() + mixer->LatencyFrames() + lead;
}

int64_t Transport::ClipOffset(int64_t referenceStart, int64_t at, int64_t loopFrames, int clipRate, int outputRate) {
  if (loopFrames <= 0 || clipRate <= 0 || outputRate <= 0 || at <= referenceStart) return 0;
  // Exact in integers: output frames × clip rate / output rate, rounded to the nearest frame.
  const int64_t scaled = (at - referenceStart) * clipRate;
  const int64_t frames = (scaled + outputRate / 2) / outputRate;
  return frames % loopFrames;
}

mt::PlayOptions Transport::InPhase(const mt::AudioClip& clip, int64_t referenceStart, int64_t startFrame) {
  mt::PlayOptions options;
  options.startFrame = startFrame;
  if (referenceStart >= 0 && startFrame >= 0)
    options.clipOffset =
        ClipOffset(referenceStart, startFrame, clip.samples(), clip.frequency(), mt::AudioEngine::SampleRate());
  return options;
}
