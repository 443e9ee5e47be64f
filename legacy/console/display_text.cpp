/*
 * Turns the unit's 8-bit text into wide characters through a small table of shifted runs, cutting
 * text that exceeds displayText.
 */
#include "legacy/console/display_text.h"

#include <algorithm>

namespace konsol {

// For example 0x85 lies in the second run and gives 0x85 + 0x42 = 0xC7, "Ç". 0x7F and bytes above
// 0xB1 become "?".
char16_t DecodeDisplayByte(uint8_t b) {
  struct Run {
    uint8_t first, last, add;
  };
  // The accented letters, each run shifted into Latin-1.
  static constexpr Run kRuns[] = {{0x80, 0x84, 0x40}, {0x85, 0x8D, 0x42}, {0x8E, 0x93, 0x43}, {0x94, 0x98, 0x45},
                                  {0x99, 0x9D, 0x47}, {0x9E, 0xA6, 0x49}, {0xA7, 0xAC, 0x4A}, {0xAD, 0xB1, 0x4C}};
  if (b <= 0x7E) return b;
  for (const Run& r : kRuns)
    if (b >= r.first && b <= r.last) return char16_t(b + r.add);
  return u'?';
}

void DecodeDisplayText(UnitState& state, unsigned length, const uint8_t* bytes) {
  const size_t n = std::min<size_t>(length, kDisplayTextChars);
  for (size_t i = 0; i < n; ++i) state.displayText[i] = DecodeDisplayByte(bytes[i]);
}

}  // namespace konsol
