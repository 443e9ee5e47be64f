/*
 * Turns the text typed for a point into integers and picks the message for a text that does not
 * fit. Coordinate rows go to ParseCoordinateText, which works in millionths of a degree; the other
 * typed rows share one bounded decimal parse with limits chosen by row. Outputs are written only
 * on success, so a refused text leaves the caller's value as it was.
 */
#include "legacy/console/points/point_rules.h"

#include "common/decimal_text.h"

namespace konsol {

std::optional<int32_t> ParseCoordinateText(std::u16string_view text, CoordinateAxis axis) {
  const int64_t degrees = axis == CoordinateAxis::Latitude ? 90 : 180;
  if (text.empty()) return 0;
  const size_t dot = text.find(u'.');
  if (dot == std::u16string_view::npos) {
    std::optional<int64_t> v = kn::ParseBoundedDecimal(text, -degrees * 1000000, degrees * 1000000);
    if (!v) return std::nullopt;
    return int32_t(*v);
  }
  const bool negative = text[0] == u'-';
  std::u16string_view whole = text.substr(negative ? 1 : 0, dot - (negative ? 1 : 0));
  std::u16string_view fraction = text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  int64_t w = 0;
  if (!whole.empty()) {
    // The sign is read here apart, so "-0.5" keeps it.
    std::optional<int64_t> v = kn::ParseBoundedDecimal(whole, 0, degrees);
    if (!v) return std::nullopt;
    w = *v;
  }
  int64_t micro = 0;
  for (size_t i = 0; i < fraction.size(); ++i) {
    const char16_t c = fraction[i];
    if (c < u'0' || c > u'9') return std::nullopt;
    // Digits past the sixth are checked but not counted: "-0.1234567" stops at micro 123456 and
    // gives -123456.
    if (i < 6) micro = micro * 10 + (c - u'0');
  }
  // A short fraction is padded to millionths: "12.5" leaves micro at 5, five more steps make it
  // 500000, and the value is 12500000.
  for (size_t i = fraction.size(); i < 6; ++i) micro *= 10;
  const int64_t value = w * 1000000 + micro;
  return int32_t(negative ? -value : value);
}

uint32_t CheckPointCell(int row, std::u16string_view text, int32_t* value) {
  // These rows alternate latitude and longitude, so the even ones get the 90 degree limit and the
  // odd ones 180.
  if (row >= 2 && row <= 5) {
    const bool latitude = row == 2 || row == 4;
    std::optional<int32_t> v =
        ParseCoordinateText(text, latitude ? CoordinateAxis::Latitude : CoordinateAxis::Longitude);
    if (!v) return latitude ? IDS_BAD_LATITUDE : IDS_BAD_LONGITUDE;
    *value = *v;
    return 0;
  }
  struct Rule {
    int64_t min, max;
    uint32_t message;
  };
  Rule rule;
  switch (row) {
    case 0:
      rule = {INT32_MIN, 0xFFFFFFFFll, IDS_BAD_POINT_ID};
      break;
    case 1:
      rule = {0, 65535, IDS_BAD_POINT_GROUP};
      break;
    case 6:
    case 7:
      rule = {0, 255, IDS_BAD_POINT_SPEED};
      break;
    case 8:
      rule = {0, 8, IDS_BAD_POINT_DIRECTION};
      break;
    case 9:
    case 10:
      rule = {0, 23, IDS_BAD_POINT_HOUR};
      break;
    // Rows without a rule take any text, and *value is not written for them.
    default:
      return 0;
  }
  std::optional<int64_t> v = kn::ParseBoundedDecimal(text, rule.min, rule.max);
  // Id 0 lies inside the range but is refused. Other ids keep their 32 bits: 4294967295 is stored
  // as -1, the same as a typed "-1".
  if (!v || (row == 0 && *v == 0)) return rule.message;
  *value = int32_t(uint32_t(*v));
  return 0;
}

uint32_t CheckPointGroup(std::u16string_view text, uint16_t* group) {
  std::optional<int64_t> v = kn::ParseBoundedDecimal(text, 0, 65535);
  if (!v) return IDS_BAD_POINT_GROUP;
  *group = uint16_t(*v);
  return 0;
}

}  // namespace konsol
