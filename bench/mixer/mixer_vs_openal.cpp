// Renders the same voice load with our mixer and with OpenAL Soft's loopback device
// (ALC_SOFT_loopback: OpenAL mixes into memory on the calling thread), and prints both CPU times
// and their ratio, for two loads: pitched (44.1 kHz clips at pitch 1.1: every voice interpolated)
// and unpitched (48 kHz clips at pitch 1: our straight-copy path), in the app's 128-frame blocks and
// in 256-frame ones; then both again with 16-bit clips at 48 kHz (as the sound pack's clips are
// kept), which OpenAL is given as 16-bit buffers.
// Usage: bench_mixer_vs_openal [seconds of audio per run, default 10] [runs, default 5]
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/mixer/voice_load.h"

namespace {

using namespace mt::bench;

// One row of the comparison, read by both RunOurs and RunOpenAl so that the two mixers get the
// same clips. A clipRate equal to kOutputRate leaves pitch as the only thing that can force
// interpolation.
struct Load {
  const char* name;
  float pitch;
  int clipRate;
  bool pcm16 = false;
};
// Source frames advanced per output frame are pitch x clipRate / kOutputRate: the first row gives
// 1.1 x 44100 / 48000, about 1.01, the third exactly 1.1, and the unpitched rows exactly 1.
constexpr Load kLoads[] = {{"pitched", kPitch, kClipRate},
                           {"unpitched", 1.0f, kOutputRate},
                           {"pitched16", kPitch, kOutputRate, true},
                           {"unpitched16", 1.0f, kOutputRate, true}};

// Counts only the calling thread's CPU time, which covers OpenAL's work as well because the
// loopback device mixes on the thread that asks for samples.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A negative cpu marks a run in which OpenAL could not be opened; main tests for it before
// dividing.
struct Timing {
  double cpu = 0;
  double wall = 0;
  double checksum = 0;  // keeps the work observable
};

// Times only the calls to renderBlock, so callers do all their setup before calling this and their
// teardown after it returns.
template <class F>
Timing Time(int blocks, F renderBlock) {
  const double c0 = ThreadCpuSeconds();
  const auto w0 = std::chrono::steady_clock::now();
  double sum = 0;
  for (int b = 0; b < blocks; ++b) sum += renderBlock();
  Timing t;
  t.cpu = ThreadCpuSeconds() - c0;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  t.checksum = sum;
  return t;
}

// Builds a fresh mixer for each run, outside the timed part, so no run inherits playback positions
// from the one before.
Timing RunOurs(const Load& load, int voices, int block, int blocks) {
  auto mixer = MakeLoadedMixer(voices, load.pitch, load.clipRate, nullptr, load.pcm16);
  std::vector<float> out(2 * static_cast<size_t>(block));
  return Time(blocks, [&] {
    mixer->Render(out.data(), block);
    return static_cast<double>(out[0]);
  });
}

// The three function pointers belong to an extension and have to be looked up at run time; they
// stay null until OpenOpenAl fills them.
struct OpenAl {
  LPALCLOOPBACKOPENDEVICESOFT openLoopback = nullptr;
  LPALCISRENDERFORMATSUPPORTEDSOFT formatSupported = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::string resampler = "default";
};

// May return false with the device or context already created, so the caller must pass al to
// CloseOpenAl on failure too.
bool OpenOpenAl(OpenAl& al, int voices) {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    std::fprintf(stderr, "OpenAL: ALC_SOFT_loopback is not available\n");
    return false;
  }
  al.openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  al.formatSupported =
      reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  al.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  al.device = al.openLoopback(nullptr);
  if (!al.device || !al.formatSupported(al.device, kOutputRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    std::fprintf(stderr, "OpenAL: no float stereo loopback device at %d Hz\n", kOutputRate);
    return false;
  }
  // Key and value pairs ended by a single 0. A loopback device has no hardware to take a format
  // from, so channels, sample type and rate are stated here and must match the buffer given to
  // render. HRTF is turned off to keep its filtering out of the timed mix.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,
                          kOutputRate,
                          ALC_MONO_SOURCES,
                          voices + 1,
                          ALC_STEREO_SOURCES,
                          0,
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          0};
  al.context = alcCreateContext(al.device, attrs);
  if (!al.context || !alcMakeContextCurrent(al.context)) {
    std::fprintf(stderr, "OpenAL: couldn't create a context\n");
    return false;
  }
  return true;
}

// The order matters: the context is released as current, then destroyed, and only then is its
// device closed. The null checks let this follow an open that stopped halfway.
void CloseOpenAl(OpenAl& al) {
  alcMakeContextCurrent(nullptr);
  if (al.context) alcDestroyContext(al.context);
  if (al.device) alcCloseDevice(al.device);
}

Timing RunOpenAl(const Load& load, int voices, int block, int blocks, std::string* resamplerName) {
  OpenAl al;
  if (!OpenOpenAl(al, voices)) {
    CloseOpenAl(al);
    return {-1, -1, 0};
  }
  // Pick the cubic resampler when offered, to compare like with like (ours is cubic Hermite).
  ALint resampler = -1;
  if (alIsExtensionPresent("AL_SOFT_source_resampler")) {
    auto getStringi = reinterpret_cast<LPALGETSTRINGISOFT>(alGetProcAddress("alGetStringiSOFT"));
    const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
    // There is no early exit, so if several names contain "Cubic" the last one is used. With no
    // match, resampler stays -1, the sources keep the default, and that default's name is
    // reported.
    for (ALint i = 0; i < count; ++i) {
      const char* name = getStringi(AL_RESAMPLER_NAME_SOFT, i);
      if (name && std::strstr(name, "Cubic")) {
        resampler = i;
        *resamplerName = name;
      }
    }
    if (resampler < 0) *resamplerName = getStringi(AL_RESAMPLER_NAME_SOFT, alGetInteger(AL_DEFAULT_RESAMPLER_SOFT));
  }
  std::vector<ALuint> buffers(voices), sources(voices);
  alGenBuffers(voices, buffers.data());
  alGenSources(voices, sources.data());
  for (int v = 0; v < voices; ++v) {
    if (load.pcm16) {
      std::vector<int16_t> samples = VoiceSamples16(v, load.clipRate);
      // The size is in bytes, so 1000 16-bit samples are passed as 2000. alBufferData copies the
      // data, which lets the vector go at the end of this block.
      alBufferData(buffers[v], AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                   load.clipRate);
    } else {
      std::vector<float> samples = VoiceSamples(v, load.clipRate);
      alBufferData(buffers[v], AL_FORMAT_MONO_FLOAT32, samples.data(),
                   static_cast<ALsizei>(samples.size() * sizeof(float)), load.clipRate);
    }
    const ALuint s = sources[v];
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffers[v]));
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcef(s, AL_PITCH, load.pitch);
    // Equal shares that add up to 1: with 64 voices each gets 0.015625, so clips within -1 to 1
    // can't sum beyond that range.
    alSourcef(s, AL_GAIN, 1.0f / voices);
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);  // centred, no distance attenuation
    alSource3f(s, AL_POSITION, 0, 0, 0);
    if (resampler >= 0) alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, resampler);
  }
  // Starts every source with one call, after all are set up. A loopback device advances only when
  // samples are rendered, so no audio passes before the timed loop.
  alSourcePlayv(voices, sources.data());
  if (alGetError() != AL_NO_ERROR) std::fprintf(stderr, "OpenAL: an error while setting up %d sources\n", voices);
  std::vector<float> out(2 * static_cast<size_t>(block));
  Timing t = Time(blocks, [&] {
    al.render(al.device, out.data(), block);
    return static_cast<double>(out[0]);
  });
  // Sources go before buffers, since a buffer still attached to a source can't be deleted, and
  // both go while the context is still current.
  alSourceStopv(voices, sources.data());
  alDeleteSources(voices, sources.data());
  alDeleteBuffers(voices, buffers.data());
  CloseOpenAl(al);
  return t;
}

// Takes a copy, so sorting leaves the caller's order alone. The input must not be empty. {3, 1, 2}
// gives 2; {4, 1, 3, 2} gives the mean of the middle two, 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  // At least one run, which also keeps the list given to Median for our mixer from being empty.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::printf(
      "Voice loads: looping mono clips mixed to float stereo at %d Hz; %.1f s of audio per run, CPU time\n"
      "of the rendering thread, median of %d runs taken in turn (ours, OpenAL, ...).\n"
      "voice-s/cpu-s = voices x seconds of audio / CPU seconds. Our inner loop: %s.\n\n",
      kOutputRate, seconds, runs, mt::mixk::PathName(mt::mixk::BestPath()));
  std::string resampler = "unknown";
  std::printf("%-11s %6s %7s  %14s  %14s  %8s\n", "load", "block", "voices", "ours v-s/cpu-s", "openal v-s/cpu-s",
              "ratio");
  for (const Load& load : kLoads) {
    for (int block : {128, 256}) {
      // Ten seconds at 48000 Hz make 3750 blocks of 128 frames or 1875 of 256, so both sizes
      // render the same length of audio.
      const int blocks = static_cast<int>(seconds * kOutputRate / block);
      for (int voices : {16, 64, 256}) {
        RunOurs(load, voices, block, blocks / 10);  // warm-up
        std::vector<double> ours, openal, ratio;
        for (int run = 0; run < runs; ++run) {
          // The two runs are made back to back, ours first, so each ratio compares timings taken
          // under similar machine conditions.
          const Timing o = RunOurs(load, voices, block, blocks), a = RunOpenAl(load, voices, block, blocks, &resampler);
          // For example, 64 voices for 10 seconds in 2 CPU seconds is 320.
          ours.push_back(voices * seconds / o.cpu);
          if (a.cpu < 0) continue;
          openal.push_back(voices * seconds / a.cpu);
          ratio.push_back(a.cpu / o.cpu);
        }
        // Without any OpenAL timing our figure is still printed, and Median is never called on the
        // empty lists.
        if (openal.empty()) {
          std::printf("%-11s %6d %7d  %14.0f  %14s\n", load.name, block, voices, Median(ours), "n/a");
          continue;
        }
        std::printf("%-11s %6d %7d  %14.0f  %14.0f  %8.2f\n", load.name, block, voices, Median(ours), Median(openal),
                    Median(ratio));
      }
    }
  }
  std::printf(
      "\nratio = OpenAL CPU time / ours, the median of the runs' ratios (above 1: ours is faster).\n"
      "OpenAL resampler: %s\n",
      resampler.c_str());
  return 0;
}
