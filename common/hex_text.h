#pragma once
// Hex digit pairs of key and id texts, shared by both consoles and the legacy library.
#include <cstdint>

namespace kn {

inline int HexDigit(uint32_t c) {
  if (c >= '0' && c <= '9') return int(c - '0');
  if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
  return -1;
}

// Pair i of the text (characters 2i and 2i+1) into byte i, for 16 pairs. A pair parses
// when its first character is a hex digit (a second digit is taken when present); other
// pairs, and pairs past the end of a short text, leave their byte unchanged.
template <typename Char>
void ParseHexBytes16(const Char* text, uint8_t (&dest)[16]) {
  if (!text) return;
  for (int i = 0; i < 16; ++i) {
    if (text[0] == 0) return;
    int hi = HexDigit(uint32_t(text[0]));
    int lo = HexDigit(uint32_t(text[1]));
    if (hi >= 0) dest[i] = uint8_t(lo >= 0 ? hi * 16 + lo : hi);
    if (text[1] == 0) return;
    text += 2;
  }
}

}  // namespace kn
