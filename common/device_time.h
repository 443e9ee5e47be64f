#pragma once
// Calendar of the units: day 1 is 2000-01-01, and every year divisible by 4 is a leap year
// (true for the whole range a packed time can hold).
#include <cstdint>

namespace kn {

void DayNumberToDate(uint32_t dayNumber, uint16_t* year, uint8_t* month, uint8_t* day);

struct DeviceDateTime {
  uint16_t year;
  uint8_t month, day, hour, minute, second;
};

// Packed device time: day number - 1 in bits 17-31, hour 12-16, minute 6-11, second 0-5.
DeviceDateTime UnpackDeviceTime(uint32_t packed);

}  // namespace kn
