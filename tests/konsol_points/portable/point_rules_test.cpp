#include "legacy/console/points/point_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using konsol::CoordinateAxis;
using konsol::ParseCoordinateText;
constexpr int32_t kBad = INT32_MIN;  // marks "refused" in the table

struct Case {
  const char16_t* text;
  int32_t latitude, longitude;
};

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
    const std::string shown(t.begin(), t.end());
    std::optional<int32_t> lat = ParseCoordinateText(t, CoordinateAxis::Latitude);
    std::optional<int32_t> lon = ParseCoordinateText(t, CoordinateAxis::Longitude);
    EXPECT_EQ(lat.value_or(kBad), c.latitude) << shown;
    EXPECT_EQ(lon.value_or(kBad), c.longitude) << shown;
  }
}

}  // namespace
