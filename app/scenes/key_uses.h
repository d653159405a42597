#pragma once
// What a screen's key handlers say about their keys, for the card that lists them: each handler
// describes the keys it acts on from the same table its handling reads, so the card cannot say
// something the keys do not do.
#include <string>
#include <vector>

namespace musictoy {

// Keys that do one thing, and that thing. A key is named as Input names it ("q", "escape"); a
// key pressed with shift is "shift+" and its name.
struct KeyUse {
  std::vector<std::string> keys;
  std::string what;  // untranslated (mt::TrMark), translated where shown
};

class DescribesKeys {
 public:
  virtual ~DescribesKeys() = default;
  // Appends the keys that act now (none while the handler would leave them alone).
  virtual void DescribeKeys(std::vector<KeyUse>& out) const = 0;
};

}  // namespace musictoy
