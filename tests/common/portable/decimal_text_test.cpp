/*
 * Checks two parsers of UTF-16 decimal text that return an empty optional when they refuse. One
 * takes its bounds from the caller and may read a minus sign; the other reads unsigned 32-bit
 * values of at most ten digits.
 */
#include "common/decimal_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char16_t* text;
  int64_t min, max;
  bool ok;
  // Compared only when ok is true; the 0 in refused rows is a filler.
  int64_t value;
};

TEST(BoundedDecimal, ReadsWholeTextWithinBounds) {
  const Case cases[] = {
      {u"0", 0, 10, true, 0},
      {u"65535", 0, 65535, true, 65535},
      {u"65536", 0, 65535, false, 0},
      {u"70000", 0, 65535, false, 0},  // never kept as its low 16 bits
      {u"4294967295", 0, 0xFFFFFFFFll, true, 4294967295ll},
      {u"4294967296", 0, 0xFFFFFFFFll, false, 0},
      {u"4294967297", 0, 0xFFFFFFFFll, false, 0},  // not wrapped to 1
      {u"99999999999999999999999", 0, INT64_MAX, false, 0},
      {u"9223372036854775807", INT64_MIN, INT64_MAX, true, INT64_MAX},
      {u"-9223372036854775808", INT64_MIN, INT64_MAX, true, INT64_MIN},
      {u"-9223372036854775809", INT64_MIN, INT64_MAX, false, 0},
      {u"-5", -10, 10, true, -5},
      {u"-0", -10, 10, true, 0},
      {u"-5", 0, 10, false, 0},  // no sign where none is allowed
      {u"+5", -10, 10, false, 0},
      {u"--5", -10, 10, false, 0},
      {u"5-", -10, 10, false, 0},
      {u"-", -10, 10, false, 0},
      {u"", 0, 10, false, 0},
      {u" 5", 0, 10, false, 0},
      {u"5x", 0, 10, false, 0},
      {u"007", 0, 10, true, 7},
  };
  for (const Case& c : cases) {
    std::optional<int64_t> v = kn::ParseBoundedDecimal(c.text, c.min, c.max);
    // This must be fatal, because the next step dereferences v and would read an empty optional.
    ASSERT_EQ(v.has_value(), c.ok) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    if (c.ok) {
      EXPECT_EQ(*v, c.value);
    }
  }
}

TEST(BoundedDecimal, U32DigitsKeepsItsTenDigitLimit) {
  EXPECT_EQ(kn::ParseU32Digits(u"4294967295"), 4294967295u);
  EXPECT_FALSE(kn::ParseU32Digits(u"4294967296"));
  // The value is only 1, but eleven characters exceed the limit: leading zeros count here, while
  // ParseBoundedDecimal reads 007 as 7.
  EXPECT_FALSE(kn::ParseU32Digits(u"00000000001"));
  EXPECT_FALSE(kn::ParseU32Digits(u"-1"));
}

}  // namespace
