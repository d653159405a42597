#pragma once
// The one random generator of the app. Seeded once (command line or test); every draw goes here,
// so a seeded headless run repeats exactly.
#include <cstdint>
#include <random>

namespace mt {

class Random {
 public:
  static void InitState(uint64_t seed);
  // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  static int Range(int minInclusive, int maxExclusive);
  // Float in [minInclusive, maxInclusive].
  static float Range(float minInclusive, float maxInclusive);
  // Float in [0, 1].
  static float Value();
  static std::mt19937_64& Generator();
};

}  // namespace mt
