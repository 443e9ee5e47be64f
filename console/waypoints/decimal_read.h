#pragma once
// The one reader of typed and imported numbers. Unsigned: blanks, then digits (the rest of
// the text is not read); no digit reads 0; a sign or a value past 32 bits is invalid, never
// wrapped. Signed: an optional '-' and one or more digits, nothing else, within a range.
#include <cstdint>
#include <string_view>

namespace kn {

struct UnsignedRead {
  uint32_t value = 0;
  bool valid = false;
  bool digits = false;  // at least one digit was read
};

template <typename Char>
UnsignedRead ReadUnsigned(std::basic_string_view<Char> text) {
  UnsignedRead r;
  size_t i = 0;
  while (i < text.size() && (text[i] == Char(' ') || text[i] == Char('\t'))) ++i;
  if (i < text.size() && (text[i] == Char('-') || text[i] == Char('+'))) return r;
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'); ++i) {
    r.digits = true;
    v = v * 10 + uint64_t(text[i] - Char('0'));
    if (v > 0xFFFFFFFFull) return r;  // saturated: invalid
  }
  r.value = uint32_t(v);
  r.valid = true;
  return r;
}

template <typename Char>
bool ReadSignedInRange(std::basic_string_view<Char> text, int64_t low, int64_t high, int32_t* out) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == Char('-');
  if (negative) i = 1;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < Char('0') || text[i] > Char('9')) return false;
    v = v * 10 + int64_t(text[i] - Char('0'));
    if (v > (int64_t(1) << 40)) return false;  // far outside any range asked for
  }
  if (negative) v = -v;
  if (v < low || v > high) return false;
  *out = int32_t(v);
  return true;
}

}  // namespace kn
