/*
 * Turns hex text into bytes and back, rejecting malformed text with std::invalid_argument.
 */
#include "support/hex.h"

#include <cctype>
#include <stdexcept>

namespace kn_test {
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  // Holds the high digit until its partner comes, -1 when none waits: "3f" stores 3, then pushes 3
  // << 4 | 15 = 63.
  int nib = -1;
  for (char ch : text) {
    if (std::isspace(static_cast<unsigned char>(ch))) continue;
    int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10);
    // 'g' gives 16 and '-' gives -42, so both throw.
    if (v < 0 || v > 15) throw std::invalid_argument("bad hex");
    if (nib < 0) {
      nib = v;
    } else {
      out.push_back(uint8_t(nib << 4 | v));
      nib = -1;
    }
  }
  if (nib >= 0) throw std::invalid_argument("odd hex");
  return out;
}
std::string ToHex(const uint8_t* data, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += d[data[i] >> 4];
    s += d[data[i] & 15];
  }
  return s;
}
}  // namespace kn_test
