#pragma once
// Decimal numbers typed by users. Two readings: as the C library reads them but saturating
// instead of wrapping, so an over-long number never lands back inside a range; or read
// whole and bounded, where a value that overflows or a stray sign is invalid.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kn {

struct DecimalNumber {
  bool negative = false;
  uint32_t magnitude = 0;  // saturated at 0xFFFFFFFF
};

// Leading blanks, an optional sign, then digits up to the first other character.
DecimalNumber ParseDecimalSaturating(std::u16string_view text);

// The whole text a decimal number in [min, max]: a leading '-' (only when min is negative),
// then at least one digit, nothing else.
std::optional<int64_t> ParseBoundedDecimal(std::u16string_view text, int64_t min, int64_t max);

// At most ten digits, no sign, up to 4294967295.
std::optional<uint32_t> ParseU32Digits(const std::u16string& text);

}  // namespace kn
