#pragma once
// The owner-drawn parameter table: names and values in two columns, a help area below. It
// holds the layout, hit-tests and tells where an in-place editor goes; the owner paints it.
#include <cstdint>
#include <string>

#include "legacy/console/unit_state.h"

namespace konsol {

constexpr int kParamRows = 40;

struct GridRect {
  int32_t left, top, right, bottom;
};

struct ParamGrid {
  WindowHandle owner;
  int32_t left, split, top, width, height, rowHeight, helpTop;
  uint8_t showHelp;
  uint32_t background, border, line, text, disabledText, selectedText, selection;  // 0x00BBGGRR
  int32_t fontSize, textLeft, textTop;
  int32_t rowCount, selectedRow;
  std::u16string names[kParamRows], values[kParamRows];
  uint8_t enabled[kParamRows];
  std::u16string help;
};

void InitParamGrid(ParamGrid& grid);
void AddParamRow(ParamGrid& grid, const std::u16string& name);
void ClearParamRows(ParamGrid& grid);
void SetParamValue(ParamGrid& grid, int row, const std::u16string& text);
std::u16string GetParamValue(const ParamGrid& grid, int row);
int ParamGridHitTest(const ParamGrid& grid, int32_t x, int32_t y);
GridRect ParamGridEditRect(const ParamGrid& grid, int row);
// help may be null (the help text stays).
void SelectParamRow(ParamGrid& grid, const char16_t* help, int row);
// The rectangle InvalidateParamGrid invalidates.
GridRect ParamGridArea(const ParamGrid& grid);
void InvalidateParamGrid(const ParamGrid& grid);
// The platform's invalidation of an owner's rectangle (without erasing).
void SetParamGridInvalidator(void (*invalidate)(WindowHandle owner, const GridRect& area));

}  // namespace konsol
