/*
 * Keeps up to 40 parameter rows as plain data beside their pixel layout, and leaves the painting
 * to the owner. InitParamGrid must run first, because the row count, owner and enabled flags have
 * no initial values. Rows are then appended, filled by index and selected. The repaint callback is
 * shared by all grids, and here only SelectParamRow triggers it, so a caller that adds rows or
 * changes values must invalidate the grid itself.
 */
#include "legacy/console/param_grid.h"

namespace konsol {
namespace {
void (*g_invalidate)(WindowHandle, const GridRect&) = nullptr;
// Tests against the rows added so far, not the 40 slots, and rejects the -1 of a missed hit test.
bool InUse(const ParamGrid& g, int row) { return row >= 0 && row < g.rowCount; }
}  // namespace

void InitParamGrid(ParamGrid& g) {
  g.owner = nullptr;
  g.left = 50;
  g.split = 280;
  g.top = 66;
  g.width = 400;
  g.height = 600;
  g.rowHeight = 21;
  g.helpTop = 572;
  g.showHelp = 1;
  g.background = 0xFFFFFF;
  g.border = 0x99A8AC;
  g.line = 0xE2EFF1;
  g.text = 0x000000;
  g.disabledText = 0x99A8AC;
  g.selectedText = 0xFFFFFF;
  g.selection = 0xC56A31;
  g.fontSize = 16;
  g.textLeft = 4;
  g.textTop = 1;
  g.rowCount = 0;
  g.selectedRow = 0;
  for (int i = 0; i < kParamRows; ++i) {
    g.names[i].clear();
    g.values[i].clear();
    g.enabled[i] = 1;
  }
  g.help.clear();
}

void AddParamRow(ParamGrid& g, const std::u16string& name) {
  if (g.rowCount < 0 || g.rowCount >= kParamRows) return;
  g.names[g.rowCount++] = name;
}

// The enabled flags are kept, so they apply to the next names added at the same indexes.
void ClearParamRows(ParamGrid& g) {
  for (int i = 0; i < g.rowCount && i < kParamRows; ++i) {
    g.names[i].clear();
    g.values[i].clear();
  }
  g.rowCount = 0;
  g.selectedRow = 0;
}

void SetParamValue(ParamGrid& g, int row, const std::u16string& text) {
  if (InUse(g, row)) g.values[row] = text;
}

std::u16string GetParamValue(const ParamGrid& g, int row) { return InUse(g, row) ? g.values[row] : std::u16string(); }

int ParamGridHitTest(const ParamGrid& g, int32_t x, int32_t y) {
  for (int i = 0; i < g.rowCount && i < kParamRows; ++i) {
    if (!g.enabled[i]) continue;
    // With the initial layout row 0 takes y 67 to 87 and row 1 takes 88 to 108; bottom is
    // exclusive, so neighbours never overlap.
    const int32_t top = g.top + i * g.rowHeight + 1, bottom = g.top + (i + 1) * g.rowHeight + 1;
    if (x >= g.left + 1 && x < g.left + g.width - 2 && y >= top && y < bottom) return i;
  }
  return -1;
}

GridRect ParamGridEditRect(const ParamGrid& g, int row) {
  // A row not in use falls back to row 0. Initially row 2 gives {281, 109, 449, 130}.
  if (!InUse(g, row)) row = 0;
  return {g.split + 1, g.top + row * g.rowHeight + 1, g.left + g.width - 1, g.top + (row + 1) * g.rowHeight + 1};
}

void SelectParamRow(ParamGrid& g, const char16_t* help, int row) {
  if (!InUse(g, row)) return;
  if (g.enabled[row]) {
    g.selectedRow = row;
    if (help) g.help = help;
  } else {
    // A disabled row only clears the help; the earlier selection stays.
    g.help.clear();
  }
  InvalidateParamGrid(g);
}

GridRect ParamGridArea(const ParamGrid& g) { return {g.left, g.top, g.left + g.width, g.top + g.height}; }

void InvalidateParamGrid(const ParamGrid& g) {
  if (g_invalidate && g.owner) g_invalidate(g.owner, ParamGridArea(g));
}

void SetParamGridInvalidator(void (*invalidate)(WindowHandle, const GridRect&)) { g_invalidate = invalidate; }

}  // namespace konsol
