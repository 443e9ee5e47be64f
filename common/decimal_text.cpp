/*
 * Turns typed UTF-16 digits into numbers in two ways: one clamps and stops at the first other
 * character, the other refuses text that is not entirely a number in range. ParseU32Digits is the
 * strict reading with fixed bounds.
 */
#include "common/decimal_text.h"

namespace kn {

DecimalNumber ParseDecimalSaturating(std::u16string_view t) {
  DecimalNumber out;
  size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) out.negative = t[i++] == u'-';
  uint64_t value = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    value = value * 10u + uint64_t(t[i] - u'0');
    // Clamping after each digit keeps value * 10 + 9 far inside 64 bits however long the text is.
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
  }
  out.magnitude = uint32_t(value);
  return out;
}

std::optional<int64_t> ParseBoundedDecimal(std::u16string_view text, int64_t min, int64_t max) {
  if (min > max) return std::nullopt;
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (negative) {
    if (min >= 0) return std::nullopt;
    i = 1;
  }
  // Empty text and a lone '-' both end here.
  if (i == text.size()) return std::nullopt;
  // Magnitudes are gathered up to one past the largest int64 magnitude, so nothing wraps.
  const uint64_t limit = negative ? uint64_t(-(min + 1)) + 1 : uint64_t(max);
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    const uint64_t d = uint64_t(c - u'0');
    // With limit 255 and v 25, a digit 5 passes (250 / 10 = 25) and a 6 is refused (249 / 10 =
    // 24).
    if (v > (limit - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // Negating v - 1 reaches the lowest int64, whose magnitude has no positive int64; "-5" gives -4
  // - 1.
  const int64_t value = negative ? (v == 0 ? 0 : -int64_t(v - 1) - 1) : int64_t(v);
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseU32Digits(const std::u16string& text) {
  // Leading zeros count too: eleven characters are refused even when the value is 1.
  if (text.size() > 10) return std::nullopt;
  std::optional<int64_t> v = ParseBoundedDecimal(text, 0, 0xFFFFFFFFll);
  if (!v) return std::nullopt;
  return uint32_t(*v);
}

}  // namespace kn
