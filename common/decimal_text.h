#pragma once
// Typed decimal numbers, read whole and bounded: a value that overflows or a stray sign is
// invalid, never wrapped or saturated.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kn {

// The whole text a decimal number in [min, max]: a leading '-' (only when min is negative),
// then at least one digit, nothing else.
std::optional<int64_t> ParseBoundedDecimal(std::u16string_view text, int64_t min, int64_t max);

// At most ten digits, no sign, up to 4294967295.
std::optional<uint32_t> ParseU32Digits(const std::u16string& text);

}  // namespace kn
