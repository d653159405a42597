#include "app/rewards/wallet.h"

#include <algorithm>
#include <limits>

#include "engine/core/class_state.h"
#include "engine/platform/player_prefs.h"

namespace musictoy {

mt::CallbackList Wallet::OnChanged;
namespace {
[[maybe_unused]] const bool kClassStateRegistered = mt::ClassState::Register([] { Wallet::OnChanged.Clear(); });
}  // namespace

int32_t Wallet::Balance() { return mt::PlayerPrefs::GetInt(kKey, 0); }

bool Wallet::Exists() { return mt::PlayerPrefs::HasKey(kKey); }

int32_t Wallet::Saturate(int64_t balance, int64_t delta) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  // Both operands come from 32-bit values or a caller's 64-bit change; clamp the change first so
  // the sum itself cannot overflow.
  delta = std::clamp<int64_t>(delta, lo - hi, hi - lo);
  return static_cast<int32_t>(std::clamp<int64_t>(balance + delta, lo, hi));
}

int32_t Wallet::Add(int64_t delta) {
  int32_t next = 0;
  {
    // Read and written under the store's write lock: another copy of the app paying or spending at
    // the same moment is never overwritten.
    mt::PlayerPrefs::Transaction together;
    next = Saturate(Balance(), delta);
    mt::PlayerPrefs::SetInt(kKey, next);
  }
  OnChanged.Run();
  return next;
}

void Wallet::Refresh() { OnChanged.Run(); }

void Wallet::Set(int32_t value) {
  mt::PlayerPrefs::SetInt(kKey, value);
  OnChanged.Run();
}

}  // namespace musictoy
