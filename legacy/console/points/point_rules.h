#pragma once
// Typed coordinates of the point editors.
#include <cstdint>
#include <optional>
#include <string_view>

namespace konsol {

enum class CoordinateAxis { Latitude, Longitude };

// A text without '.' is a whole number of millionths of a degree; with one '.' it is degrees,
// converted digit by digit (six fraction digits, further ones dropped toward zero). The
// empty text is 0. Out of range (millionths, or the whole degrees before the '.') or not a
// signed decimal: none.
std::optional<int32_t> ParseCoordinateText(std::u16string_view text, CoordinateAxis axis);

}  // namespace konsol
