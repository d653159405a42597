/*
 * Builds the list of sounds once, finds sounds in it by name and turns an entry into a finished
 * clip. An entry holds only a recipe; audio is made when Render calls it, then filtered, faded if
 * it is a one-shot, and last scaled to its group's loudness. ParallelFor spreads such independent
 * jobs over threads.
 */
#include "tools/soundgen/pack.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "tools/soundgen/generators.h"
#include "tools/soundgen/loudness.h"

namespace soundgen {

float Clip::PeakLevel() const { return std::max(Peak(left), Peak(right)); }

Clip MonoClip(Signal s) {
  Clip c;
  c.channels = 1;
  c.left = std::move(s);
  return c;
}

Clip StereoClip(const Loop& loop) {
  Clip c;
  c.channels = 2;
  c.left = loop.left();
  c.right = loop.right();
  return c;
}

std::string Numbered(std::string_view prefix, int i) {
  std::string name(prefix);
  if (i < 10) name += '0';
  name += std::to_string(i);
  return name;
}

const std::vector<Sound>& Pack() {
  // A function-local static is initialised once even if several threads arrive together.
  static const std::vector<Sound> pack = [] {
    std::vector<Sound> p;
    AddLaunchpadSounds(p);
    AddDrumKitSounds(p);
    AddDjSounds(p);
    AddRhythmGameSounds(p);
    AddUiSounds(p);
    return p;
  }();
  return pack;
}

const Sound* FindSound(std::string_view name) {
  for (const Sound& s : Pack())
    if (s.name == name) return &s;
  return nullptr;
}

namespace {

// 15 Hz high-pass: removes the offset that asymmetric saturation leaves behind.
void RemoveDc(Signal& s, bool circular) {
  OnePole lp;
  lp.SetLowPass(15.0);
  // A loop is run through once with the output discarded, only to settle the filter state. The
  // second pass then starts as if the loop had already been playing, which avoids a jump at the
  // seam.
  if (circular)
    for (float v : s) lp.LowPass(v);
  for (float& v : s) v = lp.HighPass(v);
}

}  // namespace

Clip Render(const Sound& sound) {
  Clip clip = sound.make();
  bool loop = sound.kind == Kind::Loop;
  RemoveDc(clip.left, loop);
  if (clip.channels == 2) RemoveDc(clip.right, loop);
  // Loops get no fades, as these would leave a dip at every repeat.
  if (!loop) {
    FadeIn(clip.left, 0.0005);
    FadeOut(clip.left, 0.005);
    if (clip.channels == 2) {
      FadeIn(clip.right, 0.0005);
      FadeOut(clip.right, 0.005);
    }
  }
  if (const LevelGroup* group = LevelGroupOf(sound.name)) {
    // Measured last, because the filter and fades change both loudness and peak. For -24 LUFS and
    // a target of -18 the wanted gain is about 2.0; a peak of 0.6 limits it to 0.89 / 0.6, about
    // 1.48.
    float gain = LoudnessGain(IntegratedLoudness(clip), clip.PeakLevel(), group->targetLufs);
    Scale(clip.left, gain);
    Scale(clip.right, gain);
  }
  return clip;
}

void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& job) {
  // No more threads than jobs, but at least one: with a count of 0 the single worker finds nothing
  // and returns.
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(count)));
  std::atomic<size_t> next{0};
  auto worker = [&] {
    // The atomic increment hands each index to exactly one worker, and a slow job doesn't hold up
    // the rest.
    for (size_t i = next++; i < count; i = next++) job(i);
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works as well.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (auto& t : pool) t.join();
}

}  // namespace soundgen
