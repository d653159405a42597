#include "engine/audio/mix_kernels.h"

#if defined(__x86_64__) || defined(_M_X64)
// Guards every vector kernel and each test for one. Without it, Dispatch and Copy ignore the path
// they are given and run the plain code.
#define MT_MIX_X86 1
#include <immintrin.h>
#endif

namespace mt::mixk {

namespace {

// Where a run's frames are and how loud: a constant speed and gain, or exact per-frame values
// worked out beforehand (ramps).
struct Steady {
  // Lets the vector kernels choose at compile time between stepping positions by addition and
  // loading them from the arrays.
  static constexpr bool kArrays = false;
  int64_t pos, step;
  float gain;
  // Positions are integers, so this product and the repeated additions in the vector loops give
  // exactly the same values, with no drift over a long run.
  int64_t Pos(int k) const { return pos + k * step; }
  float Gain(int) const { return gain; }
};
// Holds borrowed pointers only. Both arrays need an entry for every frame up to the run's end,
// since index k counts from the start of the run.
struct Listed {
  static constexpr bool kArrays = true;
  const int64_t* pos;
  const float* gain;
  int64_t Pos(int k) const { return pos[k]; }
  float Gain(int k) const { return gain[k]; }
};

// Here and in Sse2 and Avx2, `from` is the first frame to do and `frames` is the end index, not a
// count. Positions, gains and output therefore stay indexed from the run's start when a wider
// kernel passes on its tail.
template <int kChannels, class Src>
void Scalar(const float* data, const Src& src, float* o, int from, int frames) {
  for (int k = from; k < frames; ++k) {
    const int64_t pos = src.Pos(k);
    // The first tap is the frame before the whole position. At position 5.25 the taps are frames
    // 4, 5, 6 and 7 with weight 0.25, and the curve runs between frames 5 and 6. The whole
    // position must be at least 1.
    const float* p = data + ((pos >> 32) - 1) * kChannels;
    const float t = Frac(pos);
    const float g = src.Gain(k);
    const float l = Hermite(p[0], p[kChannels], p[2 * kChannels], p[3 * kChannels], t);
    const float rr =
        kChannels == 2 ? Hermite(p[1], p[kChannels + 1], p[2 * kChannels + 1], p[3 * kChannels + 1], t) : l;
    // Adds rather than stores, because other voices may already be in the mix.
    o[2 * k] += l * g;
    o[2 * k + 1] += rr * g;
  }
}

// Written so that the compiler vectorises it for whichever target the caller is built for.
template <int kChannels>
__attribute__((always_inline)) inline void CopyBody(const float* __restrict src, float gain, float* __restrict out,
                                                    int frames) {
  if constexpr (kChannels == 1) {
    for (int k = 0; k < frames; ++k) {
      const float v = src[k] * gain;
      out[2 * k] += v;
      out[2 * k + 1] += v;
    }
  } else {
    // Stereo input has the same layout as the output, so the frames can be treated as one flat row
    // of values.
    for (int k = 0; k < 2 * frames; ++k) out[k] += src[k] * gain;
  }
}

template <int kChannels>
void CopyPlain(const float* src, float gain, float* out, int frames) {
  CopyBody<kChannels>(src, gain, out, frames);
}

// ---- 16-bit clips. Each value v is the float v / 32768 (exact). The kernels interpolate the
// integers themselves and scale the result by 1 / 32768: every step of the interpolation is then
// the float clip's step times the same power of two, which changes no rounding (the values stay
// far from the float's smallest normal numbers), so the output is the float clip's bit for bit.

constexpr float kScale16 = 1.0f / 32768.0f;

template <int kChannels, class Src>
void Scalar16(const int16_t* data, const Src& src, float* o, int from, int frames) {
  for (int k = from; k < frames; ++k) {
    const int64_t pos = src.Pos(k);
    const int16_t* p = data + ((pos >> 32) - 1) * kChannels;
    auto x = [p](int i) { return static_cast<float>(p[i]); };
    const float t = Frac(pos);
    const float g = src.Gain(k);
    const float l = Hermite(x(0), x(kChannels), x(2 * kChannels), x(3 * kChannels), t) * kScale16;
    const float rr =
        kChannels == 2 ? Hermite(x(1), x(kChannels + 1), x(2 * kChannels + 1), x(3 * kChannels + 1), t) * kScale16 : l;
    o[2 * k] += l * g;
    o[2 * k + 1] += rr * g;
  }
}

template <int kChannels>
__attribute__((always_inline)) inline void CopyBody16(const int16_t* __restrict src, float gain, float* __restrict out,
                                                      int frames) {
  if constexpr (kChannels == 1) {
    for (int k = 0; k < frames; ++k) {
      const float v = ToFloat(src[k]) * gain;
      out[2 * k] += v;
      out[2 * k + 1] += v;
    }
  } else {
    for (int k = 0; k < 2 * frames; ++k) out[k] += ToFloat(src[k]) * gain;
  }
}

#ifdef MT_MIX_X86

template <int kChannels>
__attribute__((target("avx2"))) void CopyAvx2(const float* src, float gain, float* out, int frames) {
  int k = 0;
  if constexpr (kChannels == 1) {
    // Each sample doubled in place (two shuffles, two lane moves) and added to the stereo as it
    // lies; left to itself the compiler takes the output apart and puts it back together.
    const __m256 g = _mm256_set1_ps(gain);
    for (; k + 8 <= frames; k += 8) {
      const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(src + k), g);
      const __m256 lo = _mm256_unpacklo_ps(v, v), hi = _mm256_unpackhi_ps(v, v);
      float* o = out + 2 * k;
      _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_permute2f128_ps(lo, hi, 0x20)));
      _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_permute2f128_ps(lo, hi, 0x31)));
    }
  }
  CopyBody<kChannels>(src + kChannels * k, gain, out + 2 * k, frames - k);
}

// ---- SSE2: four frames at a time; each frame's taps come in as one row, then are transposed.

inline __m128 HermiteV(__m128 x0, __m128 x1, __m128 x2, __m128 x3, __m128 t) {
  // Same polynomial and order of operations as the scalar Hermite. Change all three versions
  // together, or the sound would differ between a run's vector part and its tail.
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 c1 = _mm_mul_ps(half, _mm_sub_ps(x2, x0));
  const __m128 c2 =
      _mm_sub_ps(_mm_add_ps(_mm_sub_ps(x0, _mm_mul_ps(_mm_set1_ps(2.5f), x1)), _mm_mul_ps(_mm_set1_ps(2.0f), x2)),
                 _mm_mul_ps(half, x3));
  const __m128 c3 = _mm_add_ps(_mm_mul_ps(half, _mm_sub_ps(x3, x0)), _mm_mul_ps(_mm_set1_ps(1.5f), _mm_sub_ps(x1, x2)));
  return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, t), c2), t), c1), t), x1);
}

// Frame positions k..k+3 as whole frames (the high words) and weights (the low words).
inline void Split4(__m128i p01, __m128i p23, int32_t* whole, __m128* t) {
  // The float casts only reinterpret bits, so that one shuffle can pick words from both registers.
  // On this little-endian target the odd words are the high halves.
  const __m128 a = _mm_castsi128_ps(p01), b = _mm_castsi128_ps(p23);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(whole), _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
  // The conversion to float is signed, so the low word is first shifted down to 24 bits; otherwise
  // fractions from one half up would turn negative. For 0.5, 0x80000000 becomes 8388608, and
  // dividing by 16777216 gives 0.5 exactly.
  const __m128i lo = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  *t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(lo, 8)), _mm_set1_ps(1.0f / 16777216.0f));
}

template <class Src>
inline void Positions4(const Src& src, int k, __m128i* p01, __m128i* p23) {
  if constexpr (Src::kArrays) {
    *p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.pos + k));
    *p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src.pos + k + 2));
  } else {
    *p01 = _mm_set_epi64x(src.Pos(k + 1), src.Pos(k));
    *p23 = _mm_set_epi64x(src.Pos(k + 3), src.Pos(k + 2));
  }
}

// The SSE2 builds' walk over a run, four frames at a time: a steady run's positions only need
// adding up, a listed one's are loaded; each step gives the frames' whole positions (from general
// registers for a steady run, as in the AVX2 build, not from the store), fractions and gains.
template <class Src>
struct Sse2Walk {
  __m128i p01, p23, inc = _mm_setzero_si128();
  Sse2Walk(const Src& src, int from) {
    if constexpr (!Src::kArrays) {
      Positions4(src, from, &p01, &p23);
      inc = _mm_set1_epi64x(4 * src.step);
    }
  }
  // Frames k to k + 3: `from` first, then every fourth.
  void Step(const Src& src, int k, int from, int32_t* whole, __m128* t, __m128* g) {
    if constexpr (Src::kArrays) {
      Positions4(src, k, &p01, &p23);
    } else if (k > from) {
      p01 = _mm_add_epi64(p01, inc);
      p23 = _mm_add_epi64(p23, inc);
    }
    Split4(p01, p23, whole, t);
    if constexpr (!Src::kArrays)
      for (int f = 0; f < 4; ++f) whole[f] = static_cast<int32_t>(src.Pos(k + f) >> 32);
    if constexpr (Src::kArrays)
      *g = _mm_loadu_ps(src.gain + k);
    else
      *g = _mm_set1_ps(src.gain);
  }
};

template <int kChannels, class Src>
void Sse2(const float* data, const Src& src, float* out, int from, int frames) {
  const int end4 = from + ((frames - from) & ~3);
  alignas(16) int32_t whole[4];
  Sse2Walk<Src> walk(src, from);
  for (int k = from; k < end4; k += 4) {
    float* o = out + 2 * k;
    __m128 t, g;
    walk.Step(src, k, from, whole, &t, &g);
    __m128 yl, yr;
    if constexpr (kChannels == 1) {
      __m128 x0 = _mm_loadu_ps(data + whole[0] - 1), x1 = _mm_loadu_ps(data + whole[1] - 1);
      __m128 x2 = _mm_loadu_ps(data + whole[2] - 1), x3 = _mm_loadu_ps(data + whole[3] - 1);
      _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
      yl = yr = _mm_mul_ps(HermiteV(x0, x1, x2, x3, t), g);
    } else {
      __m128 l[4], rr[4];
      for (int f = 0; f < 4; ++f) {
        const float* p = data + 2 * (whole[f] - 1);
        const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);  // L0 R0 L1 R1, L2 R2 L3 R3
        l[f] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        rr[f] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
      }
      _MM_TRANSPOSE4_PS(l[0], l[1], l[2], l[3]);
      _MM_TRANSPOSE4_PS(rr[0], rr[1], rr[2], rr[3]);
      yl = _mm_mul_ps(HermiteV(l[0], l[1], l[2], l[3], t), g);
      yr = _mm_mul_ps(HermiteV(rr[0], rr[1], rr[2], rr[3], t), g);
    }
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(yl, yr)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(yl, yr)));
  }
  Scalar<kChannels>(data, src, out, end4, frames);
}

// ---- AVX2: eight frames at a time. Each frame's taps are loaded as one row (gathers are slow on
// many CPUs) and the rows transposed within the two 128-bit lanes.

__attribute__((target("avx2"))) inline __m256 HermiteV8(__m256 x0, __m256 x1, __m256 x2, __m256 x3, __m256 t) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(x2, x0));
  const __m256 c2 = _mm256_sub_ps(_mm256_add_ps(_mm256_sub_ps(x0, _mm256_mul_ps(_mm256_set1_ps(2.5f), x1)),
                                                _mm256_mul_ps(_mm256_set1_ps(2.0f), x2)),
                                  _mm256_mul_ps(half, x3));
  const __m256 c3 = _mm256_add_ps(_mm256_mul_ps(half, _mm256_sub_ps(x3, x0)),
                                  _mm256_mul_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(x1, x2)));
  return _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(c3, t), c2), t), c1), t),
                       x1);
}

// Each input holds frame f's four taps in its low lane and frame f + 4's in its high lane. Output
// x[i] then holds tap i of all eight frames, in frame order.
__attribute__((target("avx2"))) inline void Transpose8(__m256 r0, __m256 r1, __m256 r2, __m256 r3, __m256* x) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  x[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
  x[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
  x[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
  x[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

template <class Src>
__attribute__((target("avx2"))) inline void Positions8(const Src& src, int k, __m256i* p0, __m256i* p1) {
  if constexpr (Src::kArrays) {
    *p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.pos + k));
    *p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src.pos + k + 4));
  } else {
    *p0 = _mm256_set_epi64x(src.Pos(k + 3), src.Pos(k + 2), src.Pos(k + 1), src.Pos(k));
    *p1 = _mm256_set_epi64x(src.Pos(k + 7), src.Pos(k + 6), src.Pos(k + 5), src.Pos(k + 4));
  }
}

// The eight frames of a step sit in the lanes in the order (0 1 4 5 | 2 3 6 7): row r of the
// transpose carries frame kLane[r] in its low half and frame kLane[r + 4] in its high one. In that
// order the unpacks that interleave the result into stereo leave frames 0-3 in the low vector and
// 4-7 in the high one with no lane crossing, and a ramp's positions split into it directly.
constexpr int kLane[8] = {0, 1, 4, 5, 2, 3, 6, 7};

template <int kChannels, class Src>
__attribute__((target("avx2"))) void Avx2(const float* data, const Src& run, float* out, int from, int frames) {
  // A copy the stores into the output cannot alias: the position, step and gain stay in registers.
  const Src src = run;
  const int end8 = from + ((frames - from) & ~7);
  const __m256 scale = _mm256_set1_ps(1.0f / 16777216.0f);
  alignas(32) int32_t at[8];  // whole frames, in lane order
  // A steady run's weights come from the low words of its positions, which step on in 32-bit
  // arithmetic exactly as the 64-bit positions' low words do.
  __m256i low = _mm256_setzero_si256(), lowStep = _mm256_setzero_si256();
  // The clip data the voice's next block will read, a run's length on (in bytes): at 256 voices the
  // clips no longer fit the caches, and each voice's stream is touched once per block. The address
  // may lie outside the clip, which a prefetch never reads.
  [[maybe_unused]] uintptr_t ahead = 0;
  if constexpr (!Src::kArrays) {
    alignas(32) uint32_t first[8];
    for (int i = 0; i < 8; ++i) first[i] = static_cast<uint32_t>(src.Pos(from + kLane[i]));
    low = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
    lowStep = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(8 * src.step)));
    ahead = static_cast<uintptr_t>(((static_cast<int64_t>(frames - from) * src.step) >> 32) * kChannels *
                                   static_cast<int64_t>(sizeof(float)));
  }
  for (int k = from; k < end8; k += 8) {
    float* o = out + 2 * k;
    __m256 t, g;
    if constexpr (Src::kArrays) {
      const __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(src.pos + k));
      const __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(src.pos + k + 4));
      // Per 128-bit lane the low (and the high) words of frames (0 1 4 5 | 2 3 6 7): lane order.
      const __m256i lo = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                         _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
      t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(lo, 8)), scale);
      // Gains in frame order, pairs moved into lane order.
      g = _mm256_castpd_ps(
          _mm256_permute4x64_pd(_mm256_castps_pd(_mm256_loadu_ps(src.gain + k)), _MM_SHUFFLE(3, 1, 2, 0)));
    } else {
      if (k > from) low = _mm256_add_epi32(low, lowStep);
      t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(low, 8)), scale);
      // Whole frames from the position in general registers: read back from a vector store they
      // would wait for it to be forwarded.
      for (int i = 0; i < 8; ++i) at[i] = static_cast<int32_t>(src.Pos(k + kLane[i]) >> 32);
      g = _mm256_set1_ps(src.gain);
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(data + (at[0] - 1) * kChannels) + ahead),
                   _MM_HINT_T1);
    }
    __m256 yl, yr;
    if constexpr (kChannels == 1) {
      __m256 rows[4], x[4];
      for (int r = 0; r < 4; ++r)
        rows[r] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(data + at[r] - 1)),
                                       _mm_loadu_ps(data + at[r + 4] - 1), 1);
      Transpose8(rows[0], rows[1], rows[2], rows[3], x);
      yl = yr = _mm256_mul_ps(HermiteV8(x[0], x[1], x[2], x[3], t), g);
    } else {
      // A frame's taps as two rows, (L0 R0 L1 R1) and (L2 R2 L3 R3): transposed, the first gives
      // the left and right of taps 0 and 1, the second those of taps 2 and 3.
      __m256 near[4], far[4], a[4], b[4];
      for (int r = 0; r < 4; ++r) {
        const float* p = data + 2 * (at[r] - 1);
        const float* q = data + 2 * (at[r + 4] - 1);
        near[r] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(q), 1);
        far[r] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(q + 4), 1);
      }
      Transpose8(near[0], near[1], near[2], near[3], a);  // L0 R0 L1 R1
      Transpose8(far[0], far[1], far[2], far[3], b);      // L2 R2 L3 R3
      yl = _mm256_mul_ps(HermiteV8(a[0], a[2], b[0], b[2], t), g);
      yr = _mm256_mul_ps(HermiteV8(a[1], a[3], b[1], b[3], t), g);
    }
    // In lane order, the unpacks give frames 0-3 and 4-7 interleaved as they lie in the output.
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_unpacklo_ps(yl, yr)));
    _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_unpackhi_ps(yl, yr)));
  }
  Sse2<kChannels>(data, src, out, end8, frames);
}

// ---- 16-bit clips, SSE2 and AVX2. Four frames' taps are loaded as rows and transposed as 16-bit
// values (two rounds of unpacks), then widened: each register holds one tap of four frames (mono)
// or one tap's left and right of four frames (stereo).

inline __m128 Low16(__m128i x) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)); }
inline __m128 High16(__m128i x) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)); }

// The taps of the frames at whole[0..3]: mono, tap pairs (x0 | x1), (x2 | x3); stereo, per tap
// i (left | right), each half four frames' 16-bit values.
template <int kChannels>
inline void Taps4x16(const int16_t* data, const int32_t* whole, __m128i* x) {
  if constexpr (kChannels == 1) {
    __m128i r[4];
    for (int f = 0; f < 4; ++f) r[f] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + whole[f] - 1));
    const __m128i a = _mm_unpacklo_epi16(r[0], r[1]), b = _mm_unpacklo_epi16(r[2], r[3]);
    x[0] = _mm_unpacklo_epi32(a, b);
    x[1] = _mm_unpackhi_epi32(a, b);
  } else {
    __m128i r[4];
    for (int f = 0; f < 4; ++f)
      r[f] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * (whole[f] - 1)));  // L0 R0 .. L3 R3
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i b0 = _mm_unpacklo_epi16(r[2], r[3]), b1 = _mm_unpackhi_epi16(r[2], r[3]);
    x[0] = _mm_unpacklo_epi32(a0, b0);
    x[1] = _mm_unpackhi_epi32(a0, b0);
    x[2] = _mm_unpacklo_epi32(a1, b1);
    x[3] = _mm_unpackhi_epi32(a1, b1);
  }
}

template <int kChannels, class Src>
void Sse2x16(const int16_t* data, const Src& src, float* out, int from, int frames) {
  const int end4 = from + ((frames - from) & ~3);
  const __m128 scale = _mm_set1_ps(kScale16);
  alignas(16) int32_t whole[4];
  Sse2Walk<Src> walk(src, from);
  for (int k = from; k < end4; k += 4) {
    float* o = out + 2 * k;
    __m128 t, g;
    walk.Step(src, k, from, whole, &t, &g);
    __m128i x[4];
    Taps4x16<kChannels>(data, whole, x);
    __m128 yl, yr;
    if constexpr (kChannels == 1) {
      yl = yr = _mm_mul_ps(_mm_mul_ps(HermiteV(Low16(x[0]), High16(x[0]), Low16(x[1]), High16(x[1]), t), scale), g);
    } else {
      yl = _mm_mul_ps(_mm_mul_ps(HermiteV(Low16(x[0]), Low16(x[1]), Low16(x[2]), Low16(x[3]), t), scale), g);
      yr = _mm_mul_ps(_mm_mul_ps(HermiteV(High16(x[0]), High16(x[1]), High16(x[2]), High16(x[3]), t), scale), g);
    }
    _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(yl, yr)));
    _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(yl, yr)));
  }
  Scalar16<kChannels>(data, src, out, end4, frames);
}

// Eight 16-bit values as floats.
__attribute__((target("avx2"))) inline __m256 Widen8(__m128i x) { return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(x)); }

template <int kChannels, class Src>
__attribute__((target("avx2"))) void Avx2x16(const int16_t* data, const Src& src, float* out, int from, int frames) {
  const int end8 = from + ((frames - from) & ~7);
  const __m256 fracScale = _mm256_set1_ps(1.0f / 16777216.0f), scale = _mm256_set1_ps(kScale16);
  alignas(32) int32_t at[8];
  __m256i p0, p1, inc = _mm256_setzero_si256();
  if constexpr (!Src::kArrays) {
    Positions8(src, from, &p0, &p1);
    inc = _mm256_set1_epi64x(8 * src.step);
  }
  for (int k = from; k < end8; k += 8) {
    float* o = out + 2 * k;
    if constexpr (Src::kArrays) {
      Positions8(src, k, &p0, &p1);
    } else if (k > from) {
      p0 = _mm256_add_epi64(p0, inc);
      p1 = _mm256_add_epi64(p1, inc);
    }
    const __m256 a = _mm256_castsi256_ps(p0), b = _mm256_castsi256_ps(p1);
    const __m256i lo = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                                _MM_SHUFFLE(3, 1, 2, 0));
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(lo, 8)), fracScale);
    __m256 g;
    if constexpr (Src::kArrays)
      g = _mm256_loadu_ps(src.gain + k);
    else
      g = _mm256_set1_ps(src.gain);
    if constexpr (Src::kArrays) {
      const __m256i whole = _mm256_permute4x64_epi64(
          _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0));
      _mm256_store_si256(reinterpret_cast<__m256i*>(at), whole);
    } else {
      for (int f = 0; f < 8; ++f) at[f] = static_cast<int32_t>(src.Pos(k + f) >> 32);
    }
    // Frames 0-3 and 4-7 transposed apart; one 64-bit half of each makes a tap of all eight.
    __m128i x[4], y[4];
    Taps4x16<kChannels>(data, at, x);
    Taps4x16<kChannels>(data, at + 4, y);
    __m256 yl, yr;
    if constexpr (kChannels == 1) {
      const __m256 x0 = Widen8(_mm_unpacklo_epi64(x[0], y[0])), x1 = Widen8(_mm_unpackhi_epi64(x[0], y[0]));
      const __m256 x2 = Widen8(_mm_unpacklo_epi64(x[1], y[1])), x3 = Widen8(_mm_unpackhi_epi64(x[1], y[1]));
      yl = yr = _mm256_mul_ps(_mm256_mul_ps(HermiteV8(x0, x1, x2, x3, t), scale), g);
    } else {
      __m256 xl[4], xr[4];
      for (int i = 0; i < 4; ++i) {
        xl[i] = Widen8(_mm_unpacklo_epi64(x[i], y[i]));
        xr[i] = Widen8(_mm_unpackhi_epi64(x[i], y[i]));
      }
      yl = _mm256_mul_ps(_mm256_mul_ps(HermiteV8(xl[0], xl[1], xl[2], xl[3], t), scale), g);
      yr = _mm256_mul_ps(_mm256_mul_ps(HermiteV8(xr[0], xr[1], xr[2], xr[3], t), scale), g);
    }
    // yl, yr hold frames 0-7 in order: interleaved per lane, then the lanes put in order.
    const __m256 lo4 = _mm256_unpacklo_ps(yl, yr), hi4 = _mm256_unpackhi_ps(yl, yr);
    const __m256 first = _mm256_permute2f128_ps(lo4, hi4, 0x20), second = _mm256_permute2f128_ps(lo4, hi4, 0x31);
    _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), first));
    _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), second));
  }
  Sse2x16<kChannels>(data, src, out, end8, frames);
}

template <int kChannels>
__attribute__((target("avx2"))) void CopyAvx2x16(const int16_t* src, float gain, float* out, int frames) {
  const __m256 g = _mm256_set1_ps(gain), scale = _mm256_set1_ps(kScale16);
  int k = 0;
  if constexpr (kChannels == 1) {
    for (; k + 8 <= frames; k += 8) {
      const __m256 v =
          _mm256_mul_ps(_mm256_mul_ps(Widen8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k))), scale), g);
      const __m256 lo = _mm256_unpacklo_ps(v, v), hi = _mm256_unpackhi_ps(v, v);
      float* o = out + 2 * k;
      _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_permute2f128_ps(lo, hi, 0x20)));
      _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8), _mm256_permute2f128_ps(lo, hi, 0x31)));
    }
  } else {
    for (; k + 4 <= frames; k += 4) {
      const __m256 v = _mm256_mul_ps(
          _mm256_mul_ps(Widen8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k))), scale), g);
      float* o = out + 2 * k;
      _mm256_storeu_ps(o, _mm256_add_ps(_mm256_loadu_ps(o), v));
    }
  }
  CopyBody16<kChannels>(src + kChannels * k, gain, out + 2 * k, frames - k);
}

template <int kChannels>
void CopySse2x16(const int16_t* src, float gain, float* out, int frames) {
  const __m128 g = _mm_set1_ps(gain), scale = _mm_set1_ps(kScale16);
  int k = 0;
  if constexpr (kChannels == 1) {
    for (; k + 4 <= frames; k += 4) {
      const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k));
      const __m128 v = _mm_mul_ps(_mm_mul_ps(Low16(x), scale), g);
      float* o = out + 2 * k;
      _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_unpacklo_ps(v, v)));
      _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_unpackhi_ps(v, v)));
    }
  } else {
    for (; k + 4 <= frames; k += 4) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * k));
      float* o = out + 2 * k;
      _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_mul_ps(_mm_mul_ps(Low16(x), scale), g)));
      _mm_storeu_ps(o + 4, _mm_add_ps(_mm_loadu_ps(o + 4), _mm_mul_ps(_mm_mul_ps(High16(x), scale), g)));
    }
  }
  CopyBody16<kChannels>(src + kChannels * k, gain, out + 2 * k, frames - k);
}

#endif

}  // namespace

Path BestPath() {
#ifdef MT_MIX_X86
  // SSE2 needs no test since every x86-64 processor has it, so Scalar is returned only on other
  // targets.
  return __builtin_cpu_supports("avx2") ? Path::Avx2 : Path::Sse2;
#else
  return Path::Scalar;
#endif
}

const char* PathName(Path p) {
  switch (p) {
    case Path::Scalar: return "scalar";
    case Path::Sse2: return "sse2";
    case Path::Avx2: return "avx2";
  }
  // Reached only by a value outside the enum, such as a bad cast.
  return "?";
}

// The path is not checked against the processor: Avx2 on one without it would hit an illegal
// instruction, so paths should be limited by BestPath. Any channel count other than 1 is read as
// stereo.
void Copy([[maybe_unused]] Path p, int channels, const float* src, float gain, float* out, int frames) {
#ifdef MT_MIX_X86
  if (p == Path::Avx2) return channels == 1 ? CopyAvx2<1>(src, gain, out, frames) : CopyAvx2<2>(src, gain, out, frames);
#endif
  // SSE2 is the baseline the plain build vectorises for; the scalar path is the same code.
  channels == 1 ? CopyPlain<1>(src, gain, out, frames) : CopyPlain<2>(src, gain, out, frames);
}

namespace {

// Fixes the channel count as a template argument, so the inner loops carry no test for it. The
// path has the same precondition as in Copy.
template <class Src>
void Dispatch([[maybe_unused]] Path p, int channels, const float* data, const Src& src, float* out, int frames) {
#ifdef MT_MIX_X86
  if (p == Path::Avx2) return channels == 1 ? Avx2<1>(data, src, out, 0, frames) : Avx2<2>(data, src, out, 0, frames);
  if (p == Path::Sse2) return channels == 1 ? Sse2<1>(data, src, out, 0, frames) : Sse2<2>(data, src, out, 0, frames);
#endif
  channels == 1 ? Scalar<1>(data, src, out, 0, frames) : Scalar<2>(data, src, out, 0, frames);
}

}  // namespace

void Interpolate(Path p, int channels, const Run& r) {
  Dispatch(p, channels, r.data, Steady{r.pos, r.step, r.gain}, r.out, r.frames);
}

// Positions may move unevenly, but each must still have all four taps inside the data. The arrays
// are read only during the call, so the caller can reuse them for the next stretch.
void InterpolateListed(Path p, int channels, const float* data, const int64_t* pos, const float* gain, float* out,
                       int frames) {
  Dispatch(p, channels, data, Listed{pos, gain}, out, frames);
}

namespace {

template <class Src>
void Dispatch16([[maybe_unused]] Path p, int channels, const int16_t* data, const Src& src, float* out, int frames) {
#ifdef MT_MIX_X86
  if (p == Path::Avx2)
    return channels == 1 ? Avx2x16<1>(data, src, out, 0, frames) : Avx2x16<2>(data, src, out, 0, frames);
  if (p == Path::Sse2)
    return channels == 1 ? Sse2x16<1>(data, src, out, 0, frames) : Sse2x16<2>(data, src, out, 0, frames);
#endif
  channels == 1 ? Scalar16<1>(data, src, out, 0, frames) : Scalar16<2>(data, src, out, 0, frames);
}

}  // namespace

void Interpolate(Path p, int channels, const Run16& r) {
  Dispatch16(p, channels, r.data, Steady{r.pos, r.step, r.gain}, r.out, r.frames);
}

void InterpolateListed(Path p, int channels, const int16_t* data, const int64_t* pos, const float* gain, float* out,
                       int frames) {
  Dispatch16(p, channels, data, Listed{pos, gain}, out, frames);
}

void Copy([[maybe_unused]] Path p, int channels, const int16_t* src, float gain, float* out, int frames) {
#ifdef MT_MIX_X86
  if (p == Path::Avx2)
    return channels == 1 ? CopyAvx2x16<1>(src, gain, out, frames) : CopyAvx2x16<2>(src, gain, out, frames);
  if (p == Path::Sse2)
    return channels == 1 ? CopySse2x16<1>(src, gain, out, frames) : CopySse2x16<2>(src, gain, out, frames);
#endif
  channels == 1 ? CopyBody16<1>(src, gain, out, frames) : CopyBody16<2>(src, gain, out, frames);
}

}  // namespace mt::mixk
