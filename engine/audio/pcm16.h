#pragma once
// Float samples as 16-bit PCM, the way recordings are saved and the output history is kept.
#include <cstdint>

namespace mt {

// A sample as stored: clamped to -1..1, times 32767, truncated toward zero; NaN is silence.
inline int16_t ToPcm16(float v) {
  if (!(v == v)) return 0;  // NaN
  v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
  return static_cast<int16_t>(v * 32767.0f);
}

}  // namespace mt
