// The parameter grid's rows, hit-test, editor rectangle and selection.
#include "legacy/console/param_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace konsol {
namespace {

// The invalidator is a plain function pointer and cannot carry state, so the rectangles go to a
// global that SetUp empties.
std::vector<GridRect> g_invalidated;
void Record(WindowHandle, const GridRect& r) { g_invalidated.push_back(r); }

struct ParamGridTest : ::testing::Test {
  std::unique_ptr<ParamGrid> g = std::make_unique<ParamGrid>();
  void SetUp() override {
    InitParamGrid(*g);
    g_invalidated.clear();
    // Installed after InitParamGrid, so the list holds only what the test itself causes.
    SetParamGridInvalidator(&Record);
  }
  void TearDown() override { SetParamGridInvalidator(nullptr); }
  // Names run from rowA to rowZ and then repeat: i = 26 gives rowA again.
  void Rows(int n) {
    for (int i = 0; i < n; ++i) AddParamRow(*g, u"row" + std::u16string(1, char16_t(u'A' + i % 26)));
  }
};

TEST_F(ParamGridTest, StartValues) {
  EXPECT_EQ(g->owner, nullptr);
  const int32_t want[] = {50, 280, 66, 400, 600, 21, 572, 16, 4, 1, 0, 0};
  const int32_t got[] = {g->left,    g->split,    g->top,      g->width,   g->height,   g->rowHeight,
                         g->helpTop, g->fontSize, g->textLeft, g->textTop, g->rowCount, g->selectedRow};
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(got[i], want[i]) << i;
  EXPECT_EQ(g->showHelp, 1);
  const uint32_t colours[] = {g->background,   g->border,       g->line,     g->text,
                              g->disabledText, g->selectedText, g->selection};
  const uint32_t wantColours[] = {0xFFFFFF, 0x99A8AC, 0xE2EFF1, 0x000000, 0x99A8AC, 0xFFFFFF, 0xC56A31};
  for (size_t i = 0; i < std::size(colours); ++i) EXPECT_EQ(colours[i], wantColours[i]) << i;
  for (int i = 0; i < kParamRows; ++i) EXPECT_EQ(g->enabled[i], 1);
}

TEST_F(ParamGridTest, RowsStopAtFortyAndValuesOnlyForRowsInUse) {
  // The 41st row is dropped without an error and the count stays at 40.
  Rows(41);
  EXPECT_EQ(g->rowCount, 40);
  SetParamValue(*g, 39, u"last");
  // Writes outside the rows in use are ignored and reads there give an empty text, for negative
  // indexes too.
  SetParamValue(*g, 40, u"past");
  SetParamValue(*g, -1, u"before");
  EXPECT_EQ(GetParamValue(*g, 39), u"last");
  EXPECT_EQ(GetParamValue(*g, 40), u"");
  EXPECT_EQ(GetParamValue(*g, -1), u"");
  ClearParamRows(*g);
  EXPECT_EQ(g->rowCount, 0);
  // After clearing, even row 0 is not in use, so this write is lost.
  SetParamValue(*g, 0, u"x");
  EXPECT_EQ(GetParamValue(*g, 0), u"");
  EXPECT_EQ(g->names[39], u"");
}

TEST_F(ParamGridTest, ClearKeepsTheEnabledFlags) {
  Rows(3);
  g->enabled[1] = 0;
  g->selectedRow = 2;
  ClearParamRows(*g);
  EXPECT_EQ(g->selectedRow, 0);
  Rows(3);
  // y = 92 lies in row 1, which covers 88 to 108. The miss shows that its flag is still 0 after
  // the rows were cleared and added again.
  EXPECT_EQ(ParamGridHitTest(*g, 100, 66 + 21 + 5), -1);
}

TEST_F(ParamGridTest, HitTestOnEnabledRowsInUse) {
  Rows(3);
  g->enabled[2] = 0;
  struct Row {
    int32_t x, y;
    int row;
  };
  // Row r takes y from 67 + 21r to 87 + 21r, so 87 is still row 0 and 88 is row 1. In x, 51 to 447
  // hit, while 50 and 448 miss.
  const Row rows[] = {
      {51, 67, 0},
      {447, 87, 0},
      {51, 66, -1},
      {50, 70, -1},
      {448, 70, -1},  // cell edges of row 0
      {100, 88, 1},
      {100, 108, 1},
      {100, 109, -1},              // row 2 disabled
      {100, 66 + 21 * 3 + 5, -1},  // past the rows in use
  };
  for (const Row& r : rows) EXPECT_EQ(ParamGridHitTest(*g, r.x, r.y), r.row) << r.x << "," << r.y;
}

TEST_F(ParamGridTest, EditRectangleTakesRowZeroOutsideTheRows) {
  Rows(2);
  struct Row {
    int row;
    GridRect r;
  };
  // Left is split + 1 = 281, right is 50 + 400 - 1 = 449, and top is 67 + 21 * row with a height
  // of 21. With two rows in use, 2 and -3 both fall back to row 0.
  const Row rows[] = {
      {0, {281, 67, 449, 88}}, {1, {281, 88, 449, 109}}, {2, {281, 67, 449, 88}}, {-3, {281, 67, 449, 88}}};
  for (const Row& r : rows) {
    const GridRect got = ParamGridEditRect(*g, r.row);
    EXPECT_EQ(got.left, r.r.left);
    EXPECT_EQ(got.top, r.r.top);
    EXPECT_EQ(got.right, r.r.right);
    EXPECT_EQ(got.bottom, r.r.bottom);
  }
}

TEST_F(ParamGridTest, SelectionOfEnabledAndDisabledRows) {
  // Record ignores the handle, so a made-up non-null value will do.
  g->owner = reinterpret_cast<WindowHandle>(uintptr_t(0x10));
  Rows(3);
  g->enabled[2] = 0;
  SelectParamRow(*g, u"help one", 1);
  EXPECT_EQ(g->selectedRow, 1);
  EXPECT_EQ(g->help, u"help one");
  // A null help text moves the selection but keeps the help already shown.
  SelectParamRow(*g, nullptr, 0);
  EXPECT_EQ(g->selectedRow, 0);
  EXPECT_EQ(g->help, u"help one");
  // A disabled row leaves the selection where it was, yet empties the help and still asks for a
  // repaint.
  SelectParamRow(*g, u"ignored", 2);
  EXPECT_EQ(g->selectedRow, 0);
  EXPECT_EQ(g->help, u"");
  const size_t before = g_invalidated.size();
  // Row 3 is past the rows in use, so nothing changes and no repaint is asked for.
  SelectParamRow(*g, u"x", 3);
  EXPECT_EQ(g_invalidated.size(), before);
  // One repaint for each of the first three selections; adding the rows caused none.
  ASSERT_EQ(before, 3u);
  // The whole grid is repainted, not just the changed rows: 50 + 400 = 450 and 66 + 600 = 666.
  EXPECT_EQ(g_invalidated[0].left, 50);
  EXPECT_EQ(g_invalidated[0].top, 66);
  EXPECT_EQ(g_invalidated[0].right, 450);
  EXPECT_EQ(g_invalidated[0].bottom, 666);
}

}  // namespace
}  // namespace konsol
