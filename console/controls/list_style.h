#pragma once
// Styles of the console's owner-drawn report lists: per column and per cell text colour,
// background, weight and italic, kept in LockedLists so that a list can be filled from any
// thread that holds the control; and the rules the drawing follows. No drawing here.
#include <cstddef>
#include <cstdint>

#include "common/locked_list.h"

namespace kn {

// Colour values are 0x00BBGGRR.
#pragma pack(push, 1)
struct CellStyle {
  int32_t textColour;
  int32_t background;
  int32_t weight;
  uint8_t italic;
};
struct ColumnStyle {
  int32_t align;  // drawing flags: 0 left, 1 centre, 2 right
  int32_t textColour;
  int32_t background;
  int32_t weight;
  uint8_t italic;
  LockedList* cells;  // CellStyle per row; made when the first row is inserted
};
#pragma pack(pop)
static_assert(sizeof(CellStyle) == 13);
static_assert(offsetof(ColumnStyle, cells) == 17);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ColumnStyle) == 21, "column style element size");
#endif

// Alignment argument of the list operations (0 left, 1 right, 2 centre) as drawing flags
// (0 left, 2 right, 1 centre); anything else draws left.
int32_t AlignmentToDrawFlags(int alignment);

// The list's own defaults, the fall-back of every cell.
struct ListLook {
  int32_t textColour = 0;
  int32_t background = 16777215;
  int32_t weight = 400;
  uint8_t italic = 0;
  int32_t selectedText = 0;
  int32_t selectedBackground = 0;
  bool grid = false;
  int32_t gridColour = 0;
};

// How one cell is drawn.
struct CellLook {
  int32_t fill;
  int32_t text;
  int32_t weight;
  uint8_t italic;
  bool frame;  // 3-D frame: top and left in frameTopLeft, bottom and right in frameBottomRight
  int32_t frameTopLeft;
  int32_t frameBottomRight;
};

// Selected rows use the selection colours in column 0, or in every column with full-row
// select; otherwise each value comes from the cell, else its column, else the list.
CellLook ResolveCellLook(const ListLook& list, const ColumnStyle* column, const CellStyle* cell, bool rowSelected,
                         int columnIndex, bool fullRowSelect);

// Row height that goes with a font height.
int32_t RowHeightForFont(int32_t fontHeight);

// Colour of pixel column x of w in a horizontal gradient, per component.
int32_t GradientColour(int32_t start, int32_t end, int32_t x, int32_t w);

// Header item frame colours: outer and inner 3-D rectangles.
constexpr int32_t kHeaderFrameOuterLight = 16777215;
constexpr int32_t kHeaderFrameOuterDark = 6582129;
constexpr int32_t kHeaderFrameInnerLight = 14872561;
constexpr int32_t kHeaderFrameInnerDark = 10070188;

struct StyleRect {
  int32_t left, top, right, bottom;
};
// Text area of a cell and of a header item inside their rectangles.
StyleRect CellTextRect(StyleRect cell);
StyleRect HeaderTextRect(StyleRect item, int32_t headerHeight);

// The column styles of one list with their cell lists. Operations on a column or row that
// does not exist change nothing. Insertions lock one list at a time.
class ColumnStyleStore {
 public:
  ColumnStyleStore();
  ~ColumnStyleStore();
  ColumnStyleStore(const ColumnStyleStore&) = delete;
  ColumnStyleStore& operator=(const ColumnStyleStore&) = delete;

  // A column with the list's defaults at the index (beyond the end: appended).
  void InsertColumn(int index, int alignment, const ListLook& defaults);
  void DeleteFirstColumn();
  // For every column: its cell list made when missing, then a cell copied from the column
  // at the row (none for a negative row).
  void InsertRow(int row);
  void DeleteRow(int row);
  void DeleteAllRows();
  void SetRowBackground(int row, int32_t colour);
  void SetCellBackground(int column, int row, int32_t colour);

  int ColumnCount();
  ColumnStyle* Column(int index);
  CellStyle* Cell(int column, int row);
  LockedList* Columns() { return &m_columns; }

 private:
  LockedList m_columns;
};

}  // namespace kn
