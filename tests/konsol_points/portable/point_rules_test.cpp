/*
 * Checks how typed point texts become numbers, one table entry at a time. A coordinate with a dot
 * is read as degrees and one without as millionths, and both end up as signed millionths. A
 * refused coordinate gives no value; a refused cell or group returns a message id and leaves the
 * caller's variable as it was.
 */
#include "legacy/console/points/point_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using konsol::CoordinateAxis;
using konsol::ParseCoordinateText;
// Far outside the range of both axes, so no accepted coordinate can be taken for it.
constexpr int32_t kBad = INT32_MIN;  // marks "refused" in the table

struct Case {
  const char16_t* text;
  int32_t latitude, longitude;
};

// With a dot the limit applies to the whole degrees, so 90.5 passes as a latitude though 90500000
// is above the 90000000 allowed without one. Working on the digits avoids a floating-point product
// that falls just short and is cut.
TEST(CoordinateText, ConvertsDigitsExactly) {
  const Case cases[] = {
      {u"12", 12, 12},  // millionths as they stand
      {u"12.0", 12000000, 12000000},
      {u"-8.2", -8200000, -8200000},  // not -8199999
      {u"33.3", 33300000, 33300000},
      {u"1.000001", 1000001, 1000001},
      {u"-0.5", -500000, -500000},
      {u"-.5", -500000, -500000},
      {u"1.", 1000000, 1000000},
      {u"1.9999999", 1999999, 1999999},  // further digits toward zero
      {u"-1.9999999", -1999999, -1999999},
      {u"", 0, 0},
      {u"90.5", 90500000, 90500000},  // the whole degrees are checked
      {u"91.0", kBad, 91000000},
      {u"180.9", kBad, 180900000},
      {u"181.0", kBad, kBad},
      {u"90000000", 90000000, 90000000},
      {u"-90000001", kBad, -90000001},
      {u"180000001", kBad, kBad},
      {u"4294967296", kBad, kBad},
      {u"99999999999999999999.5", kBad, kBad},
      {u"1.2.3", kBad, kBad},
      {u"+1.5", kBad, kBad},
      {u"--1.5", kBad, kBad},
      {u"1.-5", kBad, kBad},
      {u".", kBad, kBad},
      {u"-", kBad, kBad},
      {u"12a", kBad, kBad},
      {u" 1.5", kBad, kBad},
  };
  for (const Case& c : cases) {
    const std::u16string t = c.text;
    // The plain narrowing copy works because the texts are ASCII; it serves the failure message.
    const std::string shown(t.begin(), t.end());
    std::optional<int32_t> lat = ParseCoordinateText(t, CoordinateAxis::Latitude);
    std::optional<int32_t> lon = ParseCoordinateText(t, CoordinateAxis::Longitude);
    EXPECT_EQ(lat.value_or(kBad), c.latitude) << shown;
    EXPECT_EQ(lon.value_or(kBad), c.longitude) << shown;
  }
}

}  // namespace

namespace {

// A message of 0 means accepted, and value is then what must be stored.
struct CellCase {
  int row;
  const char16_t* text;
  uint32_t message;
  int32_t value;
};

TEST(PointCell, ChecksEachRowBounded) {
  const CellCase cases[] = {
      {0, u"1", 0, 1},
      {0, u"0", IDS_BAD_POINT_ID, 0},
      {0, u"4294967295", 0, -1},  // kept signed, shown as "%d"
      {0, u"-1", 0, -1},          // which reads back
      {0, u"-2147483648", 0, INT32_MIN},
      {0, u"4294967296", IDS_BAD_POINT_ID, 0},
      {0, u"4294967297", IDS_BAD_POINT_ID, 0},  // not 1
      {0, u"-2147483649", IDS_BAD_POINT_ID, 0},
      {0, u"", IDS_BAD_POINT_ID, 0},
      {1, u"65535", 0, 65535},
      {1, u"65536", IDS_BAD_POINT_GROUP, 0},
      {1, u"-1", IDS_BAD_POINT_GROUP, 0},
      {2, u"-8.2", 0, -8200000},
      {3, u"180.9", 0, 180900000},
      {4, u"91.0", IDS_BAD_LATITUDE, 0},
      {5, u"1.2.3", IDS_BAD_LONGITUDE, 0},
      {6, u"255", 0, 255},
      {7, u"256", IDS_BAD_POINT_SPEED, 0},
      {8, u"8", 0, 8},
      {8, u"9", IDS_BAD_POINT_DIRECTION, 0},
      {9, u"23", 0, 23},
      {10, u"24", IDS_BAD_POINT_HOUR, 0},
      {10, u"+5", IDS_BAD_POINT_HOUR, 0},
  };
  for (const CellCase& c : cases) {
    // An unlikely starting value that shows whether a refused cell was written to.
    int32_t value = 12345;
    const std::u16string t = c.text;
    EXPECT_EQ(konsol::CheckPointCell(c.row, t, &value), c.message) << c.row << " " << std::string(t.begin(), t.end());
    EXPECT_EQ(value, c.message ? 12345 : c.value) << c.row << " " << std::string(t.begin(), t.end());
  }
}

// Cut to 16 bits, 70000 would be 4464, a group that looks valid.
TEST(PointCell, FilterGroupIsNotCutTo16Bits) {
  uint16_t group = 7;
  EXPECT_EQ(konsol::CheckPointGroup(u"70000", &group), uint32_t(IDS_BAD_POINT_GROUP));
  EXPECT_EQ(group, 7);
  EXPECT_EQ(konsol::CheckPointGroup(u"65535", &group), 0u);
  EXPECT_EQ(group, 65535);
}

}  // namespace
