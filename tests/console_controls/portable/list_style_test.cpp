/*
 * Pins down how a list cell gets its look and how per-column and per-cell styles are stored. The
 * first tests call free functions with plain values: alignment flags, the layering of list,
 * column, cell and selection styles, the grid frame, and the arithmetic for row heights, gradients
 * and text rectangles. The later tests work on a style store whose columns start from the list
 * defaults and own one cell list apiece. Those lists do not exist until a first row insert, and
 * row operations have to move them together so that a row index means the same row in both
 * columns.
 */
#include "console/controls/list_style.h"

#include <gtest/gtest.h>

namespace {

using kn::CellLook;
using kn::CellStyle;
using kn::ColumnStyle;
using kn::ListLook;

// The argument is not the flag: 1 becomes 2 (DT_RIGHT) and 2 becomes 1 (DT_CENTER), while
// out-of-range values such as 3 and -1 fall back to 0, left aligned.
TEST(ListStyle, AlignmentArgumentMapsToDrawingFlags) {
  const struct { int arg, flags; } cases[] = {{0, 0}, {1, 2}, {2, 1}, {3, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(kn::AlignmentToDrawFlags(c.arg), c.flags) << c.arg;
}

// A cell style beats its column's, which beats the list's. Selection then replaces fill and text
// alone, so a selected cell keeps weight 300 from its own style. It applies to column 0, or to
// other columns when full-row select is on.
TEST(ListStyle, CellLookPrecedence) {
  ListLook list;
  list.textColour = 0x000001;
  list.background = 0x000002;
  list.weight = 400;
  list.italic = 0;
  list.selectedText = 0x0000A1;
  list.selectedBackground = 0x0000A2;
  ColumnStyle column{0, 0x000011, 0x000012, 700, 1, nullptr};
  CellStyle cell{0x000021, 0x000022, 300, 0};
  const struct {
    const char* what;
    bool useColumn, useCell, selected;
    int columnIndex;
    bool fullRow;
    int32_t fill, text, weight;
    uint8_t italic;
  } cases[] = {
      {"list defaults only", false, false, false, 0, false, 0x02, 0x01, 400, 0},
      {"column over list", true, false, false, 1, false, 0x12, 0x11, 700, 1},
      {"cell over column", true, true, false, 1, false, 0x22, 0x21, 300, 0},
      {"selected column 0", true, true, true, 0, false, 0xA2, 0xA1, 300, 0},
      {"selected column 1 without full row", true, true, true, 1, false, 0x22, 0x21, 300, 0},
      {"selected column 1 with full row", true, true, true, 1, true, 0xA2, 0xA1, 300, 0},
      {"selected, no styles, full row", false, false, true, 2, true, 0xA2, 0xA1, 400, 0},
  };
  for (const auto& c : cases) {
    CellLook l = kn::ResolveCellLook(list, c.useColumn ? &column : nullptr, c.useCell ? &cell : nullptr, c.selected,
                                     c.columnIndex, c.fullRow);
    EXPECT_EQ(l.fill, c.fill) << c.what;
    EXPECT_EQ(l.text, c.text) << c.what;
    EXPECT_EQ(l.weight, c.weight) << c.what;
    EXPECT_EQ(l.italic, c.italic) << c.what;
    EXPECT_FALSE(l.frame) << c.what;
  }
}

// The top and left edges take the cell's own background and so blend into the fill, leaving the
// grid colour on the bottom and right. A selected cell gets no frame even with the grid on.
TEST(ListStyle, GridFramesUnselectedCellsInTheirBackgroundAndTheGridColour) {
  ListLook list;
  list.grid = true;
  list.gridColour = 0x00C0C0C0;
  CellStyle cell{0, 0x00FF00, 400, 0};
  CellLook l = kn::ResolveCellLook(list, nullptr, &cell, false, 0, false);
  EXPECT_TRUE(l.frame);
  EXPECT_EQ(l.frameTopLeft, 0x00FF00);
  EXPECT_EQ(l.frameBottomRight, 0x00C0C0C0);
  EXPECT_FALSE(kn::ResolveCellLook(list, nullptr, &cell, true, 0, false).frame);
}

TEST(ListStyle, RowHeightGradientAndTextRects) {
  EXPECT_EQ(kn::RowHeightForFont(12), 16);
  EXPECT_EQ(kn::RowHeightForFont(15), 19);
  // Fonts of 12 and 15 gain four pixels of row height, but 5 comes back unchanged.
  EXPECT_EQ(kn::RowHeightForFont(5), 5);
  EXPECT_EQ(kn::GradientColour(0x000000, 0xFF8040, 0, 100), 0x000000);
  // Channels are interpolated separately and truncated: half of 0xFF is 127.5, giving 0x7F, while
  // 0x80 and 0x40 halve exactly to 0x40 and 0x20.
  EXPECT_EQ(kn::GradientColour(0x000000, 0xFF8040, 50, 100), 0x7F4020);
  EXPECT_EQ(kn::GradientColour(0xFFFFFF, 0x000000, 99, 100), 0x030303);  // 255 - 252
  // Zero steps must return the start colour rather than divide by zero.
  EXPECT_EQ(kn::GradientColour(0x123456, 0, 5, 0), 0x123456);
  // The inset is 4 at the sides and 1 above and below: 10 + 4 = 14, 38 - 1 = 37.
  kn::StyleRect cell = kn::CellTextRect({10, 20, 110, 38});
  EXPECT_EQ(cell.left, 14);
  EXPECT_EQ(cell.top, 21);
  EXPECT_EQ(cell.right, 106);
  EXPECT_EQ(cell.bottom, 37);
  kn::StyleRect head = kn::HeaderTextRect({0, 0, 100, 18}, 18);  // 18 / 8 + 1 = 3
  EXPECT_EQ(head.left, 5);
  EXPECT_EQ(head.top, 3);
  EXPECT_EQ(head.right, 95);
  EXPECT_EQ(head.bottom, 15);
}

using LockedListPtr = kn::LockedList*;

// Starts with two columns and no rows, so the cell lists are still null when a test begins.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults.textColour = 7;
    defaults.background = 8;
    store.InsertColumn(0, 1, defaults);
    store.InsertColumn(1, 2, defaults);
  }
  // The cell list pointer sits unaligned in the packed record: read it by value.
  LockedListPtr Cells(int column) {
    // The gtest comparisons take arguments by reference, and a reference to a misaligned pointer
    // is undefined behaviour, hence the local copy.
    LockedListPtr p = store.Column(column)->cells;
    return p;
  }
  ListLook defaults;
  kn::ColumnStyleStore store;
};

TEST_F(Store, ColumnsTakeTheListDefaultsAndCellListsComeWithTheFirstRow) {
  ASSERT_EQ(store.ColumnCount(), 2);
  EXPECT_EQ(store.Column(0)->align, 2);
  EXPECT_EQ(store.Column(1)->align, 1);
  EXPECT_EQ(store.Column(0)->background, 8);
  EXPECT_EQ(Cells(0), nullptr);
  store.InsertRow(-1);  // makes the lists, inserts no cell
  ASSERT_NE(Cells(0), nullptr);
  EXPECT_EQ(Cells(0)->count, 0);
  // Changed before row 0 goes in, so the new cell of column 1 takes 99 while column 0 still hands
  // out the default 8.
  store.Column(1)->background = 99;
  store.InsertRow(0);
  store.InsertRow(5);  // beyond the end: appended as row 1
  EXPECT_EQ(store.Cell(0, 0)->background, 8);
  EXPECT_EQ(store.Cell(1, 0)->background, 99);  // copied from its column
  EXPECT_EQ(store.Cell(1, 1)->textColour, 7);
  // An index equal to the count is already outside and yields null, for rows as for columns.
  EXPECT_EQ(store.Cell(1, 2), nullptr);
  EXPECT_EQ(store.Cell(2, 0), nullptr);
  EXPECT_EQ(store.Column(2), nullptr);
}

TEST_F(Store, RowOperationsOutsideTheRowsChangeNothing) {
  store.InsertRow(0);
  store.InsertRow(1);
  store.SetRowBackground(3, 0xFF);
  store.SetCellBackground(1, 3, 0xFF);
  store.SetCellBackground(4, 0, 0xFF);
  // With rows 0 and 1 present, 2 is the first index past the end.
  store.DeleteRow(2);
  store.DeleteRow(-1);
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) EXPECT_EQ(store.Cell(c, r)->background, 8) << c << "," << r;
  EXPECT_EQ(Cells(0)->count, 2);
}

TEST_F(Store, RowBackgroundDeleteAndInsertKeepRowsInStep) {
  for (int r = 0; r < 3; ++r) store.InsertRow(r);
  store.SetRowBackground(1, 0xFF00);
  store.SetCellBackground(0, 2, 0xFF);
  EXPECT_EQ(store.Cell(0, 1)->background, 0xFF00);
  EXPECT_EQ(store.Cell(1, 1)->background, 0xFF00);
  // Old row 1 moves up to 0 and old row 2 to 1, so 0xFF00 and 0xFF are now expected one index
  // lower. The insert at 0 below pushes them down again.
  store.DeleteRow(0);
  EXPECT_EQ(store.Cell(1, 0)->background, 0xFF00);
  EXPECT_EQ(store.Cell(0, 1)->background, 0xFF);
  store.InsertRow(0);
  EXPECT_EQ(store.Cell(0, 1)->background, 0xFF00);
  store.DeleteFirstColumn();
  ASSERT_EQ(store.ColumnCount(), 1);
  EXPECT_EQ(store.Column(0)->align, 1);  // the centred one is left
  store.DeleteAllRows();
  EXPECT_EQ(Cells(0)->count, 0);
  store.InsertRow(0);  // the emptied list takes rows again
  EXPECT_NE(store.Cell(0, 0), nullptr);
  store.DeleteFirstColumn();
  store.DeleteFirstColumn();  // none left: nothing happens
  EXPECT_EQ(store.ColumnCount(), 0);
}

}  // namespace
