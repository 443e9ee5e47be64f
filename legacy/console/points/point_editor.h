#pragma once
// The 68-byte point editor's cells: their first texts, the drop-down choices of grid 2, and
// the point built from them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "legacy/qlp_protocol/builders.h"

namespace konsol {

constexpr int kGrid1Rows = 11, kGrid2Rows = 9;

// The choice texts as the language library gives them.
struct PointChoiceTexts {
  std::u16string none, yes, no, on, off;  // 583, 584, 585, 606, 607
  std::u16string modeFormat;              // 608, "...%d"
};

struct PointCells {
  std::array<std::u16string, kGrid1Rows> grid1;
  std::array<std::u16string, kGrid2Rows> grid2;
};

// A new point (empty values, "FALSO" and "NENHUM"), or the texts of an existing one. An
// output action of 3 has no choice: it shows as "3" and is kept while its cell is unchanged.
PointCells NewPointCells(const PointChoiceTexts& texts);
PointCells PointCellsOf(const qlp::WaypointEntry& entry, const PointChoiceTexts& texts);

// The drop-down of a grid-2 row.
std::vector<std::u16string> Grid2Choices(int row, const PointChoiceTexts& texts);

// Grid 1 rows that take digits only (all but the coordinates).
inline bool DigitsOnlyRow(int row) { return row < 2 || row > 5; }

// The point from the cells, each typed cell checked again; none with the failing row and
// its message. original: the point being edited (its unchanged 3 actions are kept).
struct PointBuildResult {
  std::optional<qlp::WaypointEntry> point;
  int row = -1;
  uint32_t message = 0;
};
PointBuildResult BuildPoint(const PointCells& cells, const PointChoiceTexts& texts, const qlp::WaypointEntry* original);

// Flag bytes at 44 to 47, held in word 11.
inline uint8_t PointFlag(const qlp::WaypointEntry& e, int byte) { return uint8_t(uint32_t(e.field[11]) >> (8 * byte)); }
void SetPointFlag(qlp::WaypointEntry& e, int byte, uint8_t value);

}  // namespace konsol
