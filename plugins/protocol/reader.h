#pragma once
// Bounded cursor over received bytes: a part is taken whole or not at all.
#include <cstddef>
#include <cstdint>

namespace kn {

class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : p_(data), end_(data + length) {}
  size_t Left() const { return size_t(end_ - p_); }
  const uint8_t* Here() const { return p_; }
  // The next n bytes, or nullptr (nothing taken) when fewer are left.
  const uint8_t* Take(size_t n) {
    if (n > Left()) return nullptr;
    const uint8_t* at = p_;
    p_ += n;
    return at;
  }
  // Moves to offset `to` from `base` (a point already passed); false when past the end.
  bool Seek(const uint8_t* base, size_t to) {
    if (to > size_t(end_ - base)) return false;
    p_ = base + to;
    return true;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace kn
