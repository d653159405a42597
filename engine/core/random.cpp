/*
 * Draws all numbers from one shared generator, so reseeding it restarts the sequence for every
 * caller. An empty range returns early without consuming a draw.
 */
#include "engine/core/random.h"

namespace mt {

std::mt19937_64& Random::Generator() {
  static std::mt19937_64 gen(0x6d75736963746f79ULL);
  return gen;
}

void Random::InitState(uint64_t seed) { Generator().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // This distribution includes its upper bound, hence the minus one: Range(0, 3) yields 0, 1 or 2.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(Generator());
}

float Random::Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
  return d(Generator());
}

float Random::Value() { return Range(0.0f, 1.0f); }

}  // namespace mt
