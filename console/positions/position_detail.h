#pragma once
// The full decoding of one position record as the detail view shows it: thirteen two-column
// lists and six text panes. Texts only; the dialog puts them into its controls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/sessions/position_fields.h"

namespace kn {

struct DetailRow {
  std::u16string label;
  std::u16string value;
};

struct DetailList {
  int controlId;
  uint32_t headerStringId;
  std::vector<DetailRow> rows;
};

enum DetailPane : int { PaneExtra, PaneEvents, PaneDeltas, PaneRanges, PaneAccel, PaneTrack, kDetailPaneCount };
constexpr int kDetailListCount = 13;
// Control ids of the panes, in DetailPane order.
extern const int kDetailPaneIds[kDetailPaneCount];

struct PositionDetail {
  DetailList lists[kDetailListCount];
  std::u16string panes[kDetailPaneCount];
  bool cellInfo = false;  // the record carries a cell block of type 2
};

// Lists with their control and header ids and no rows.
PositionDetail EmptyPositionDetail();

struct DetailSource {
  FieldTextSource fields;
  // The extra block's bytes from the ANSI code page.
  std::function<std::u16string(const uint8_t* bytes, size_t n)> fromAnsi;
};

// `extra` is the record's extra block (its length is the record's u16 at 138), or null.
PositionDetail BuildPositionDetail(const uint8_t* record, const uint8_t* extra, const DetailSource& source);

// Presence bit of field k.
inline bool FieldPresent(const uint8_t* record, int k) { return k >= 0 && k < 256 && (record[k / 8] >> (k % 8)) & 1; }

}  // namespace kn
