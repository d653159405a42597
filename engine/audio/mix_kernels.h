#pragma once
// The mixer's inner loop for the interior of a voice's block: a run of frames at a constant speed
// and gain whose four interpolation taps all lie inside the clip data, so no frame needs a bounds
// check, a wrap or a ramp. Each run is added into interleaved stereo with 4-point cubic Hermite
// interpolation. The same run has three builds giving the same result up to float rounding: plain
// scalar code, SSE2 (the x86-64 baseline) and AVX2 (chosen at run time where the CPU has it).
//
// Each also reads clips held as 16-bit samples (the value v standing for v / 32768), converted in
// registers; the output is the same, bit for bit, as from the float clip of those values.
#include <cstdint>

namespace mt::mixk {

enum class Path { Scalar, Sse2, Avx2 };

struct Run {
  const float* data;  // the clip's interleaved frames
  int64_t pos;        // 32.32 fixed point frames; every tap of every frame lies inside the data
  int64_t step;       // signed
  float gain;
  float* out;  // interleaved stereo, `frames` frames
  int frames;
};

// The same over 16-bit samples.
struct Run16 {
  const int16_t* data;
  int64_t pos;
  int64_t step;
  float gain;
  float* out;
  int frames;
};

// The fastest path this CPU runs.
Path BestPath();
const char* PathName(Path p);
// Adds the run into out; kChannels is the clip's (1 or 2).
void Interpolate(Path p, int channels, const Run& r);
void Interpolate(Path p, int channels, const Run16& r);

// The same for frames whose positions and gains are listed one by one (while they ramp).
void InterpolateListed(Path p, int channels, const float* data, const int64_t* pos, const float* gain, float* out,
                       int frames);
void InterpolateListed(Path p, int channels, const int16_t* data, const int64_t* pos, const float* gain, float* out,
                       int frames);

// Whole frames at unit speed (pitch 1, rate 1, the clip at the output rate): `frames` frames of
// the clip from `src` added into out at `gain`, no interpolation.
void Copy(Path p, int channels, const float* src, float gain, float* out, int frames);
void Copy(Path p, int channels, const int16_t* src, float gain, float* out, int frames);

// A sample as the float it stands for (a 16-bit value v is v / 32768, exactly).
inline float ToFloat(float v) { return v; }
inline float ToFloat(int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }

// The fractional part of a 32.32 position as the interpolation weight: its top 24 bits, exact in
// a float, the same in every build.
inline float Frac(int64_t pos) {
  return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(pos) >> 8)) * (1.0f / 16777216.0f);
}

inline float Hermite(float x0, float x1, float x2, float x3, float t) {
  const float c1 = 0.5f * (x2 - x0);
  const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
  const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
  return ((c3 * t + c2) * t + c1) * t + x1;
}

}  // namespace mt::mixk
