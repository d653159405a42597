#pragma once
// A heap array whose length is set once, indexed by int: the mixer's voice and source slots (where
// -1 stands for "none" and so the indices are signed) and the limiter's rings. The one conversion
// to the unsigned index lives here; indexing compiles to the same load as a raw pointer's.
#include <cstddef>
#include <memory>

namespace mt {

template <class T>
class FixedArray {
 public:
  FixedArray() = default;
  // `length` value-initialised elements (zeros for numbers).
  explicit FixedArray(int length) : items_(std::make_unique<T[]>(static_cast<size_t>(length))) {}

  T& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const T& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  T* Data() { return items_.get(); }
  const T* Data() const { return items_.get(); }

 private:
  std::unique_ptr<T[]> items_;
};

}  // namespace mt
