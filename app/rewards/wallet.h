#pragma once
// The one coin balance of the app, stored under "shopcurrency". Every change is a read-modify-write
// of the stored value (never a write of somebody's cached copy), saturating at the ends of the
// 32-bit range, and is announced to the listeners so that every holder of a copy can refresh it.
#include <cstdint>

#include "engine/core/callback_list.h"

namespace musictoy {

class Wallet {
 public:
  static constexpr const char* kKey = "shopcurrency";

  // The stored balance; 0 when nothing is stored.
  static int32_t Balance();
  static bool Exists();
  // Adds `delta` (negative to spend) to the stored balance and returns the new balance. The
  // result is limited to the 32-bit range instead of wrapping round.
  static int32_t Add(int64_t delta);
  // Stores `value` as the balance (a grant that replaces an empty balance).
  static void Set(int32_t value);
  // Tells every holder of a copy to read the stored balance again (another copy of the app on the
  // same data may have changed it).
  static void Refresh();
  // Saturating sum of a balance and a change.
  static int32_t Saturate(int64_t balance, int64_t delta);

  // Run after every change, with the store already written.
  static mt::CallbackList OnChanged;
};

}  // namespace musictoy
