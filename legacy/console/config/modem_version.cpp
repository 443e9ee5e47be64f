/*
 * Finds the first "_V" in the text and combines the two numbers after it into one comparable
 * number; one template serves both character widths.
 */
#include "legacy/console/config/modem_version.h"

#include <limits>

namespace konsol {
namespace {

template <typename Char>
int32_t Parse(std::basic_string_view<Char> text) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  size_t at = std::basic_string_view<Char>::npos;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == Char('_') && text[i + 1] == Char('V')) {
      at = i + 2;
      break;
    }
  }
  if (at == std::basic_string_view<Char>::npos) return 0;
  auto number = [&](size_t& i) {
    int64_t v = 0;
    for (; i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'); ++i) {
      v = v * 10 + (text[i] - Char('0'));
      // Clamping after each digit keeps the next v * 10 + 9 within 64 bits, however long the
      // number is.
      if (v > kMax) v = kMax;
    }
    return v;
  };
  size_t i = at;
  const int64_t major = number(i);
  int64_t minor = 0;
  if (i < text.size()) {
    // Skips one character, whatever it is. Minor is read as a number, so "_V2.5" and "_V2.05" both
    // give 205.
    ++i;
    minor = number(i);
  }
  const int64_t result = major * 100 + minor;
  return int32_t(result > kMax ? kMax : result);
}

}  // namespace

int32_t ModemVersionNumber(std::u16string_view text) { return Parse(text); }
int32_t ModemVersionNumber(std::string_view text) { return Parse(text); }

}  // namespace konsol
