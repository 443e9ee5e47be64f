/*
 * Converts a waypoint entry to the texts of two grids and back. NewPointCells or PointCellsOf
 * fills the cells, Grid2Choices offers the values for a drop-down, and BuildPoint turns the cells
 * into an entry again. Choices are recognised by comparing their text, so all of these calls must
 * be given the same PointChoiceTexts; with other texts a cell would be read as a different choice.
 */
#include "legacy/console/points/point_editor.h"

#include <cstdio>

#include "legacy/console/points/point_list.h"
#include "legacy/console/points/point_rules.h"

namespace konsol {
namespace {

constexpr int kPanicRow = 0, kForbiddenRow = 4, kBuzzerRow = 5;
// Grid-2 rows of the output actions and their words.
constexpr int kOutputRows[3] = {1, 2, 3};
// Indexes into the entry's field array, paired by position with kOutputRows: row 1 is word 12.
constexpr int kOutputWords[3] = {12, 13, 14};
constexpr int kBuzzerWord = 15;

std::u16string Number(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", v);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The format is searched, never passed to printf, so other percent signs in a translated text do
// no harm. Without "%d" the number is appended.
std::u16string Mode(const PointChoiceTexts& t, int n) {
  std::u16string s = t.modeFormat;
  const size_t at = s.find(u"%d");
  if (at == std::u16string::npos) return s + Number(n);
  return s.replace(at, 2, Number(n));
}

std::u16string ActionText(const PointChoiceTexts& t, int32_t action) {
  switch (action) {
    case 0:
      return t.none;
    case 1:
      return t.on;
    case 2:
      return t.off;
    default:
      return Number(action);
  }
}

}  // namespace

void SetPointFlag(qlp::WaypointEntry& e, int byte, uint8_t value) {
  uint32_t w = uint32_t(e.field[11]);
  // Clears one byte, then sets it: byte 1 with value 1 turns 0x00000001 into 0x00000101. The byte
  // index must be 0 to 3, as a shift of 32 bits or more is undefined.
  w = (w & ~(0xFFu << (8 * byte))) | (uint32_t(value) << (8 * byte));
  e.field[11] = int32_t(w);
}

PointCells NewPointCells(const PointChoiceTexts& texts) {
  PointCells c;
  for (int r = 0; r < kGrid2Rows; ++r) c.grid2[r] = (r == kPanicRow || r == kForbiddenRow) ? texts.no : texts.none;
  return c;
}

PointCells PointCellsOf(const qlp::WaypointEntry& e, const PointChoiceTexts& texts) {
  PointCells c;
  for (int r = 0; r < kGrid1Rows; ++r)
    c.grid1[r] = (r >= 2 && r <= 5) ? FormatPointCoordinate(e.field[r]) : Number(e.field[r]);
  c.grid2[kPanicRow] = PointFlag(e, 0) ? texts.yes : texts.no;
  c.grid2[kForbiddenRow] = PointFlag(e, 1) ? texts.yes : texts.no;
  for (int i = 0; i < 3; ++i) c.grid2[kOutputRows[i]] = ActionText(texts, e.field[kOutputWords[i]]);
  const int32_t buzzer = e.field[kBuzzerWord];
  c.grid2[kBuzzerRow] = buzzer == 0 ? texts.none : Mode(texts, buzzer);
  // These rows have no word in the entry; BuildPoint does not read them.
  for (int r = 6; r < kGrid2Rows; ++r) c.grid2[r] = texts.none;
  return c;
}

std::vector<std::u16string> Grid2Choices(int row, const PointChoiceTexts& t) {
  if (row == kPanicRow || row == kForbiddenRow) return {t.no, t.yes};
  if (row >= 1 && row <= 3) return {t.none, t.on, t.off};
  if (row == kBuzzerRow) return {t.none, Mode(t, 1), Mode(t, 2), Mode(t, 3)};
  return {t.none};
}

PointBuildResult BuildPoint(const PointCells& cells, const PointChoiceTexts& texts,
                            const qlp::WaypointEntry* original) {
  PointBuildResult out;
  qlp::WaypointEntry e{};
  for (int r = 0; r < kGrid1Rows; ++r) {
    int32_t v = 0;
    // An empty typed cell reads 0, as the unit's own editor did; the id is checked below.
    if (cells.grid1[r].empty() && r != 0) {
      e.field[r] = 0;
      continue;
    }
    // A nonzero message ends the build at the first bad row, leaving the point empty. Row 0 gets
    // here even when empty, so a missing id is checked rather than read as 0.
    if (const uint32_t message = CheckPointCell(r, cells.grid1[r], &v)) {
      out.row = r;
      out.message = message;
      return out;
    }
    e.field[r] = v;
  }
  // Any text other than "no" sets the flag, an empty cell included.
  SetPointFlag(e, 0, cells.grid2[kPanicRow] == texts.no ? 0 : 1);
  SetPointFlag(e, 1, cells.grid2[kForbiddenRow] == texts.no ? 0 : 1);
  for (int i = 0; i < 3; ++i) {
    const std::u16string& s = cells.grid2[kOutputRows[i]];
    int32_t action = s == texts.none ? 0 : s == texts.on ? 1 : 2;
    // An original action of 3 is shown as "3", which matches neither "none" nor "on" and would
    // become 2. Matching it against the original's own text restores the 3.
    if (original && s == ActionText(texts, original->field[kOutputWords[i]])) action = original->field[kOutputWords[i]];
    e.field[kOutputWords[i]] = action;
  }
  const std::u16string& b = cells.grid2[kBuzzerRow];
  // The mode is read from the last character, so "%d" has to stay at the end of modeFormat for the
  // numbers to be recognised.
  e.field[kBuzzerWord] = b == texts.none                    ? 0
                         : (!b.empty() && b.back() == u'1') ? 1
                         : (!b.empty() && b.back() == u'2') ? 2
                                                            : 3;
  out.point = e;
  return out;
}

}  // namespace konsol
