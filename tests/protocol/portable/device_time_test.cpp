/*
 * Checks how day numbers and packed 32-bit times turn into calendar fields. Day number 1 is
 * 2000-01-01; a packed word holds the day number less one in bits 17-31, the hour in 12-16, the
 * minute in 6-11 and the second in 0-5. The day conversion is tried at hand-picked edges and then
 * against std::chrono; the last test checks how the fields are cut out of the word.
 */
#include "common/device_time.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

struct DayCase {
  uint32_t day;
  int year, month, dayOfMonth;
};

TEST(DayNumberToDate, MonthYearAndLeapYearEdges) {
  // 366 closes leap year 2000 and 1461 = 366 + 3 * 365 closes 2003, so the four-year cycle starts
  // over at 1462.
  const DayCase cases[] = {
      {1, 2000, 1, 1},      {31, 2000, 1, 31},    {32, 2000, 2, 1},    {59, 2000, 2, 28},   {60, 2000, 2, 29},
      {61, 2000, 3, 1},     {366, 2000, 12, 31},  {367, 2001, 1, 1},   {425, 2001, 2, 28},  {426, 2001, 3, 1},
      {1096, 2002, 12, 31}, {1461, 2003, 12, 31}, {1462, 2004, 1, 1},  {1521, 2004, 2, 29}, {1522, 2004, 3, 1},
      {2922, 2007, 12, 31}, {2923, 2008, 1, 1},   {2982, 2008, 2, 29}, {2983, 2008, 3, 1},  {32768, 2089, 9, 17},
  };
  for (const DayCase& c : cases) {
    uint16_t y = 0;
    uint8_t m = 0, d = 0;
    kn::DayNumberToDate(c.day, &y, &m, &d);
    EXPECT_EQ(y, c.year) << "day " << c.day;
    EXPECT_EQ(m, c.month) << "day " << c.day;
    EXPECT_EQ(d, c.dayOfMonth) << "day " << c.day;
  }
}

// Every day a packed time can carry, against the civil calendar (leap years by 4 hold
// throughout: 2000 is one, 2100 is out of reach).
TEST(DayNumberToDate, AgreesWithTheCalendarOverTheWholeRange) {
  using namespace std::chrono;
  const sys_days base = sys_days(year(2000) / January / 1);
  // The 15-bit day field holds 0 to 32767 and the day number is one more, so n runs from 1 to
  // 32768.
  for (uint32_t n = 1; n <= (0xFFFFFFFFu >> 17) + 1; ++n) {
    const year_month_day ymd(base + days(n - 1));
    uint16_t y = 0;
    uint8_t m = 0, d = 0;
    kn::DayNumberToDate(n, &y, &m, &d);
    // ASSERT stops at the first wrong day, where EXPECT could report thousands.
    ASSERT_EQ(y, int(ymd.year())) << "day " << n;
    ASSERT_EQ(m, unsigned(ymd.month())) << "day " << n;
    ASSERT_EQ(d, unsigned(ymd.day())) << "day " << n;
  }
}

TEST(UnpackDeviceTime, FieldsOfThePackedWord) {
  kn::DeviceDateTime t = kn::UnpackDeviceTime(0);
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  // Day number 60 (2000-02-29), 23:59:59.
  t = kn::UnpackDeviceTime((59u << 17) | (23u << 12) | (59u << 6) | 59u);
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  // Top of every field: hour bits 12-16 hold up to 31, the day field its last day.
  t = kn::UnpackDeviceTime(0xFFFFFFFFu);
  EXPECT_EQ(t.year, 2089);
  EXPECT_EQ(t.month, 9);
  EXPECT_EQ(t.day, 17);
  EXPECT_EQ(t.hour, 31);
  EXPECT_EQ(t.minute, 63);
  EXPECT_EQ(t.second, 63);
}

}  // namespace
