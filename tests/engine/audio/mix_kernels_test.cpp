// The builds of the mixer's inner loop (scalar, SSE2, AVX2) give the same output, up to float
// rounding, for the voice loads the mixer meets; clips held as 16-bit samples give exactly the
// output of the float clips of the same values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/audio/mix_kernels.h"
#include "engine/audio/mixer.h"

namespace mt {
namespace {

// Each load is a recipe, not a running mixer: a setup callback plus a hook called before every
// block. RenderLoad plays one on a fresh mixer with a chosen kernel path and returns the whole
// output. The comparison test takes the scalar output as reference and measures the largest sample
// difference of each vector path. Since a load is replayed once per path, its callbacks must act
// the same every time.
constexpr int kBlock = 256;

// How the loads' clips hold their samples: as floats, or as 16-bit values (each v standing for
// v / 32768) with the floats of the same values beside them.
enum class Form { Float, Float16Values, Pcm16 };

std::shared_ptr<const ClipBuffer> Wave(int frames, int channels, int rate, double step, Form form = Form::Float) {
  std::vector<float> d(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < d.size(); ++i)
    d[i] = 0.3f * static_cast<float>(std::sin(static_cast<double>(i) * step) +
                                     0.5 * std::sin(static_cast<double>(i) * step * 3.1));
  if (form == Form::Float) return ClipBuffer::Make(std::move(d), channels, rate);
  // Full scale both ways at the start, so the extremes are met too.
  std::vector<int16_t> pcm(d.size());
  for (size_t i = 0; i < d.size(); ++i)
    pcm[i] = i < 8 ? static_cast<int16_t>(i % 2 ? 32767 : -32768) : static_cast<int16_t>(std::lround(d[i] * 32767));
  if (form == Form::Pcm16) return ClipBuffer::Make16(std::move(pcm), channels, rate);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<float>(pcm[i]) / 32768.0f;
  return ClipBuffer::Make(std::move(d), channels, rate);
}

struct Load {
  std::string name;
  // Sets voices up before the first block and gives their sources; `between(m, sources, block)`
  // runs before every block.
  std::function<std::vector<SourceHandle>(Mixer&)> setup;
  std::function<void(Mixer&, const std::vector<SourceHandle>&, int)> between = [](Mixer&, auto&, int) {};
};

// One source per voice: `count` voices of `clip` at `pitch`, looping or not.
std::function<std::vector<SourceHandle>(Mixer&)> Voices(int count, std::shared_ptr<const ClipBuffer> clip, float pitch,
                                                        bool loop) {
  return [=](Mixer& m) {
    std::vector<SourceHandle> sources;
    for (int v = 0; v < count; ++v) {
      const SourceHandle s = sources.emplace_back(m.CreateSource());
      SourceParams p;
      p.pitch = pitch + 0.013f * static_cast<float>(v);
      p.loop = loop;
      p.volume = 0.1f;
      m.SetParams(s, p);
      PlayOptions o;
      o.clipOffset = 37 * v;
      m.PlayMain(s, clip, o);
    }
    return sources;
  };
}

std::vector<Load> Loads(Form form = Form::Float) {
  const auto mono48 = Wave(9000, 1, 48000, 0.05, form), mono44 = Wave(44100, 1, 44100, 0.031, form);
  const auto stereo = Wave(7000, 2, 32000, 0.02, form), shortLoop = Wave(301, 1, 48000, 0.2, form);
  const auto stereo48 = Wave(5000, 2, 48000, 0.03, form);
  std::vector<Load> loads;
  loads.push_back({"unit pitch (copy path)", Voices(8, mono48, 1.0f, true)});
  loads.back().setup = [mono48](Mixer& m) {  // exactly pitch 1: every voice on the copy path
    std::vector<SourceHandle> sources;
    for (int v = 0; v < 8; ++v) {
      const SourceHandle s = sources.emplace_back(m.CreateSource());
      SourceParams p;
      p.loop = true;
      p.volume = 0.1f;
      m.SetParams(s, p);
      m.PlayMain(s, mono48);
    }
    return sources;
  };
  loads.push_back({"unit pitch stereo at offsets to the end", Voices(1, stereo48, 1.0f, false)});
  loads.back().setup = [stereo48](Mixer& m) {  // copies that start inside the clip and end with it
    std::vector<SourceHandle> sources;
    for (int v = 0; v < 7; ++v) {
      const SourceHandle s = sources.emplace_back(m.CreateSource());
      SourceParams p;
      p.loop = v % 2 == 1;
      p.volume = 0.1f + 0.05f * static_cast<float>(v);
      m.SetParams(s, p);
      PlayOptions o;
      o.clipOffset = 613 * v;
      m.PlayMain(s, stereo48, o);
    }
    return sources;
  };
  loads.push_back({"resampled mono", Voices(12, mono44, 1.1f, true)});
  loads.push_back({"pitched stereo", Voices(10, stereo, 0.77f, false)});
  loads.push_back({"short loops wrapping", Voices(6, shortLoop, 2.3f, true)});
  Load ramps{"gain and pitch ramps", Voices(9, mono44, 1.0f, true)};
  ramps.between = [](Mixer& m, const std::vector<SourceHandle>& sources, int block) {
    SourceParams p;
    p.loop = true;
    p.volume = 0.05f + 0.01f * static_cast<float>(block % 7);
    p.pitch = 1.0f + 0.2f * static_cast<float>(block % 3);
    for (size_t s = 0; s < sources.size(); s += 2) m.SetParams(sources[s], p);
  };
  loads.push_back(ramps);
  Load scratch{"signed rates", Voices(6, stereo, 1.0f, true)};
  scratch.between = [](Mixer& m, const std::vector<SourceHandle>& sources, int block) {
    for (int s = 0; s < static_cast<int>(sources.size()); ++s)
      m.SetRate(sources[static_cast<size_t>(s)],
                block % 4 == 1 ? 0.0f : 1.7f * static_cast<float>(std::sin(block * 0.9 + s)));
  };
  loads.push_back(scratch);
  // A turntable through a clip that does not loop: backwards past its start, near still, and
  // faster than twice the speed through its end.
  Load reverse{"fast, still and backwards to the clip's ends", Voices(5, mono44, 1.0f, false)};
  reverse.between = [](Mixer& m, const std::vector<SourceHandle>& sources, int block) {
    constexpr float kRates[] = {-2.7f, 0.002f, 3.4f, -0.004f, -1.3f, 2.6f};
    for (int s = 0; s < static_cast<int>(sources.size()); ++s)
      m.SetRate(sources[static_cast<size_t>(s)], kRates[(block + s) % 6] * (block > 40 ? 6.0f : 1.0f));
  };
  loads.push_back(reverse);
  return loads;
}

std::vector<float> RenderLoad(const Load& load, mixk::Path path) {
  Mixer m(48000);
  m.SetKernelPath(path);
  const std::vector<SourceHandle> sources = load.setup(m);
  std::vector<float> all, out(2 * kBlock);
  for (int b = 0; b < 60; ++b) {
    load.between(m, sources, b);
    m.Render(out.data(), kBlock);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

TEST(MixKernelsTest, ScalarAndVectorBuildsGiveTheSameOutput) {
  std::vector<mixk::Path> vector = {mixk::Path::Sse2, mixk::Path::Avx2};
  for (const Load& load : Loads()) {
    const std::vector<float> scalar = RenderLoad(load, mixk::Path::Scalar);
    double loudest = 0;
    for (float v : scalar) loudest = std::max(loudest, std::fabs(static_cast<double>(v)));
    EXPECT_GT(loudest, 0.05) << load.name;  // the load is heard
    for (mixk::Path path : vector) {
      // A path the mixer can't run doesn't take effect, so it is read back here; RenderLoad
      // doesn't check.
      Mixer probe(48000);
      probe.SetKernelPath(path);
      if (probe.KernelPath() != path) continue;  // this CPU lacks it
      const std::vector<float> other = RenderLoad(load, path);
      ASSERT_EQ(other.size(), scalar.size());
      double worst = 0;
      for (size_t i = 0; i < scalar.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(other[i]) - scalar[i]));
      EXPECT_LE(worst, 1e-6) << load.name << " on " << mixk::PathName(path);
    }
  }
}

bool Runs(mixk::Path path) {
  Mixer probe(48000);
  probe.SetKernelPath(path);
  return probe.KernelPath() == path;
}

// Every load, on every build, with 16-bit clips and with the float clips of their values: the
// same output to the bit (straight copies, interpolation, ramps, loops, ends, mono and stereo).
TEST(MixKernelsTest, SixteenBitClipsSoundExactlyAsTheFloatsOfTheirValues) {
  const std::vector<Load> pcm = Loads(Form::Pcm16), floats = Loads(Form::Float16Values);
  ASSERT_EQ(pcm.size(), floats.size());
  for (mixk::Path path : {mixk::Path::Scalar, mixk::Path::Sse2, mixk::Path::Avx2}) {
    if (!Runs(path)) continue;
    for (size_t l = 0; l < pcm.size(); ++l) {
      SCOPED_TRACE(pcm[l].name + " on " + mixk::PathName(path));
      const std::vector<float> want = RenderLoad(floats[l], path), got = RenderLoad(pcm[l], path);
      ASSERT_EQ(got.size(), want.size());
      double loudest = 0;
      for (float v : want) loudest = std::max(loudest, std::fabs(static_cast<double>(v)));
      EXPECT_GT(loudest, 0.05);
      size_t first = 0;
      while (first < got.size() && std::memcmp(&got[first], &want[first], sizeof(float)) == 0) ++first;
      EXPECT_EQ(first, got.size()) << "first difference at value " << first << ": " << got[first] << " against "
                                   << want[first];
    }
  }
}

// The builds this CPU runs besides the scalar one.
std::vector<mixk::Path> VectorPaths() {
  std::vector<mixk::Path> paths;
  for (mixk::Path path : {mixk::Path::Sse2, mixk::Path::Avx2}) {
    Mixer probe(48000);
    probe.SetKernelPath(path);
    if (probe.KernelPath() == path) paths.push_back(path);
  }
  return paths;
}

// Runs handed to each build directly: frame counts on and around the four- and eight-frame steps,
// speeds near 0, between 1 and 2, above 2 and backwards, from a fractional start, mono and stereo,
// steady or listed frame by frame (a ramp). Every build does the same float operations in the same
// order, so the sums match exactly; the output around the run is left as it was.
TEST(MixKernelsTest, EveryBuildMixesARunAsTheScalarOneDoes) {
  constexpr int kClipFrames = 4096, kGuard = 9;
  constexpr int kFrames[] = {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 33, 128, 255, 256};
  constexpr double kSpeeds[] = {1.1 * 44100 / 48000, 1.0, 0.0001, -0.0003, 0.49, 2.31, 3.97, -1.0, -2.6};
  const std::vector<mixk::Path> paths = VectorPaths();
  ASSERT_FALSE(paths.empty());
  for (int channels : {1, 2}) {
    std::vector<float> clip(static_cast<size_t>(kClipFrames * channels));
    for (size_t i = 0; i < clip.size(); ++i)
      clip[i] = 0.6f * static_cast<float>(std::sin(0.37 * static_cast<double>(i)) +
                                          0.3 * std::cos(0.011 * static_cast<double>(i * i)));
    for (const bool listed : {false, true}) {
      for (const int frames : kFrames) {
        for (const double speed : kSpeeds) {
          const double start = speed < 0 ? kClipFrames - 20.63 : 10.37;
          std::vector<int64_t> pos(static_cast<size_t>(frames));
          std::vector<float> gain(static_cast<size_t>(frames));
          for (int k = 0; k < frames; ++k) {
            // A listed run speeds up and grows louder frame by frame.
            const double at = start + speed * k * (listed ? 1.0 + 0.002 * k : 1.0);
            pos[static_cast<size_t>(k)] = static_cast<int64_t>(std::llround(at * 4294967296.0));
            gain[static_cast<size_t>(k)] = listed ? 0.2f + 0.003f * static_cast<float>(k) : 0.7f;
          }
          const int64_t step = static_cast<int64_t>(std::llround(speed * 4294967296.0));
          // The output the run is added into, a little longer than the run.
          std::vector<float> before(static_cast<size_t>(2 * (frames + kGuard)));
          for (size_t i = 0; i < before.size(); ++i)
            before[i] = 0.25f * static_cast<float>(std::sin(1.3 * static_cast<double>(i)));
          auto mix = [&](mixk::Path path) {
            std::vector<float> out = before;
            if (listed)
              mixk::InterpolateListed(path, channels, clip.data(), pos.data(), gain.data(), out.data(), frames);
            else
              mixk::Interpolate(path, channels, {clip.data(), pos[0], step, gain[0], out.data(), frames});
            return out;
          };
          const std::vector<float> scalar = mix(mixk::Path::Scalar);
          const std::string name = std::to_string(channels) + " channel(s), " + std::to_string(frames) +
                                   " frames at speed " + std::to_string(speed) + (listed ? ", listed" : ", steady");
          float moved = 0;
          for (size_t i = 0; i < scalar.size(); ++i) {
            if (i < static_cast<size_t>(2 * frames))
              moved = std::max(moved, std::fabs(scalar[i] - before[i]));
            else
              ASSERT_EQ(scalar[i], before[i]) << name << ": past the run at " << i;
          }
          EXPECT_GT(moved, 1e-3f) << name << ": the run is heard";
          for (mixk::Path path : paths) {
            const std::vector<float> other = mix(path);
            for (size_t i = 0; i < scalar.size(); ++i)
              ASSERT_EQ(other[i], scalar[i]) << name << " on " << mixk::PathName(path) << " at " << i;
          }
        }
      }
    }
  }
}

TEST(MixKernelsTest, TheMixerRunsTheFastestBuildTheCpuHas) {
  Mixer m(48000);
  EXPECT_EQ(m.KernelPath(), mixk::BestPath());
#if defined(__x86_64__)
  // SSE2 belongs to the x86-64 baseline, so a vector build can always run.
  EXPECT_NE(m.KernelPath(), mixk::Path::Scalar);
  EXPECT_EQ(m.KernelPath() == mixk::Path::Avx2, __builtin_cpu_supports("avx2") != 0);
#endif
}

}  // namespace
}  // namespace mt
