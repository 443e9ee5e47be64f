/*
 * Unpacks the bit fields of a device time and walks its day number down through four-year blocks,
 * years and months. Each block starts with a leap year, as 2000 does.
 */
#include "common/device_time.h"

namespace kn {

void DayNumberToDate(uint32_t n, uint16_t* year, uint8_t* month, uint8_t* day) {
  static const uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  constexpr uint32_t kFourYears = 1461;
  uint32_t y = 2000;
  if (n > kFourYears) {
    // Leaves n in 1..1461: day 1461 stays in the first block as 2003-12-31, day 1462 becomes day 1
    // of 2004.
    const uint32_t k = (n - kFourYears - 1) / kFourYears + 1;
    n -= kFourYears * k;
    y += 4 * k;
  }
  for (int i = 0; i < 3; ++i) {
    const uint32_t days = (i == 0) ? 366 : 365;
    if (n <= days) break;
    n -= days;
    ++y;
  }
  const bool leap = y % 4 == 0;
  int m = 0;
  while (m < 11 && n > kMonthDays[m]) {
    if (m == 1 && leap) {
      // After January, 29 is February 29 itself; 30 loses the leap day and then 28, giving March
      // 1.
      if (n == 29) break;
      --n;
    }
    n -= kMonthDays[m];
    ++m;
  }
  *year = uint16_t(y);
  *month = uint8_t(m + 1);
  *day = uint8_t(n);
}

DeviceDateTime UnpackDeviceTime(uint32_t v) {
  DeviceDateTime t{};
  DayNumberToDate((v >> 17) + 1, &t.year, &t.month, &t.day);
  t.hour = uint8_t((v >> 12) & 0x1F);
  t.minute = uint8_t((v >> 6) & 0x3F);
  t.second = uint8_t(v & 0x3F);
  return t;
}

}  // namespace kn
