#pragma once
// Decimal numbers typed by users, read as the C library reads them but saturating instead of
// wrapping, so an over-long number never lands back inside a range.
#include <cstdint>
#include <string_view>

namespace kn {

struct DecimalNumber {
  bool negative = false;
  uint32_t magnitude = 0;  // saturated at 0xFFFFFFFF
};

// Leading blanks, an optional sign, then digits up to the first other character.
DecimalNumber ParseDecimalSaturating(std::u16string_view text);

}  // namespace kn
