#pragma once
// What the GPS log dialogs show: the list's columns and rows, the fix and analysis trees,
// and the sending interval typed by the user.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/console/gpslog/gps_log.h"

namespace konsol {

struct GpsListColumn {
  const char16_t* title;
  int width;
};
constexpr size_t kGpsListColumns = 10;
inline constexpr GpsListColumn kGpsListColumnTable[kGpsListColumns] = {
    {u"Item", 50},  {u"Fixed", 44},     {u"Latitude", 90}, {u"Longitude", 90}, {u"Altitude", 60},
    {u"Speed", 60}, {u"Direction", 60}, {u"Svn", 36},      {u"Hdop", 46},      {u"Dist", 50},
};

using GpsRowTexts = std::array<std::u16string, kGpsListColumns>;
GpsRowTexts GpsFixRow(const GpsFixRecord& fix, size_t index);

struct GpsTreeNode {
  std::u16string text;
  bool expanded = false;
  std::vector<GpsTreeNode> children;
};
// The tree of one fix (index from 0) and of the analysis; their roots are expanded.
GpsTreeNode GpsFixTree(const GpsFixRecord& fix, size_t index);
GpsTreeNode GpsAnalysisTree(const GpsStatistics& stats);

constexpr uint16_t kGpsMsgNothingLoaded = 324, kGpsMsgBadInterval = 323, kGpsMsgCancelSending = 326;
// The interval as a signed decimal number within 1..10, else none.
std::optional<int32_t> ParseGpsInterval(std::u16string_view text);

// The log is binary when its extension is exactly "gsd".
bool IsBinaryGpsLog(std::u16string_view path);

}  // namespace konsol
