#pragma once
// Typed coordinates of the point editors.
#include <cstdint>
#include <optional>
#include <string_view>

#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {

enum class CoordinateAxis { Latitude, Longitude };

// A text without '.' is a whole number of millionths of a degree; with one '.' it is degrees,
// converted digit by digit (six fraction digits, further ones dropped toward zero). The
// empty text is 0. Out of range (millionths, or the whole degrees before the '.') or not a
// signed decimal: none.
std::optional<int32_t> ParseCoordinateText(std::u16string_view text, CoordinateAxis axis);

// The editor's typed cells by row: 0 id, 1 group, 2 to 5 latitude A, longitude A, latitude B,
// longitude B, 6 and 7 speeds, 8 direction, 9 and 10 hours. 0 with *value set, or the
// row's message. The id is unsigned but kept signed: the "%d" it shows reads back.
uint32_t CheckPointCell(int row, std::u16string_view text, int32_t* value);

// The search group of the filter prompt: 0 to 65535, else IDS_BAD_POINT_GROUP.
uint32_t CheckPointGroup(std::u16string_view text, uint16_t* group);

}  // namespace konsol
