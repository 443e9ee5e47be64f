// The 68-byte editor's cells: first texts, choices, and the point built from them.
#include "legacy/console/points/point_editor.h"

#include <gtest/gtest.h>

#include "legacy/res_lus/res_lus_ids.h"

namespace konsol {
namespace {

// Passing the texts in lets cells be built and compared without loading string resources. The %d
// takes the mode number, so mode 2 reads MODO2.
const PointChoiceTexts kTexts{u"NENHUM", u"VERDADEIRO", u"FALSO", u"ATIVADO", u"DESATIVADO", u"MODO%d"};

TEST(PointEditorCells, NewAndExistingPoints) {
  PointCells n = NewPointCells(kTexts);
  EXPECT_EQ(n.grid1[0], u"");
  EXPECT_EQ(n.grid2[0], u"FALSO");
  EXPECT_EQ(n.grid2[4], u"FALSO");
  EXPECT_EQ(n.grid2[5], u"NENHUM");
  qlp::WaypointEntry e{};
  // -1 is shown with its sign and is accepted again by BuildPoint below, so this field is not
  // limited to positive numbers.
  e.field[0] = -1;
  // Stored in millionths, so the cell shows -8.200000.
  e.field[2] = -8200000;
  e.field[8] = 8;
  // Grid 2 does not follow the field order: flag 1 shows in row 4, fields 12 to 14 in rows 1 to 3,
  // and field 15 in row 5.
  SetPointFlag(e, 1, 1);
  e.field[12] = 1;
  e.field[13] = 2;
  e.field[14] = 3;  // a unit's two-bit value the choices lack
  e.field[15] = 2;
  PointCells c = PointCellsOf(e, kTexts);
  EXPECT_EQ(c.grid1[0], u"-1");
  EXPECT_EQ(c.grid1[2], u"-8.200000");
  EXPECT_EQ(c.grid1[8], u"8");
  EXPECT_EQ(c.grid2[0], u"FALSO");
  EXPECT_EQ(c.grid2[4], u"VERDADEIRO");
  EXPECT_EQ(c.grid2[1], u"ATIVADO");
  EXPECT_EQ(c.grid2[2], u"DESATIVADO");
  // A value without a matching choice is shown as its number, so the cell still carries it and the
  // point can be rebuilt without loss.
  EXPECT_EQ(c.grid2[3], u"3");
  EXPECT_EQ(c.grid2[5], u"MODO2");
  EXPECT_EQ(Grid2Choices(5, kTexts), (std::vector<std::u16string>{u"NENHUM", u"MODO1", u"MODO2", u"MODO3"}));
  EXPECT_EQ(Grid2Choices(4, kTexts), (std::vector<std::u16string>{u"FALSO", u"VERDADEIRO"}));
  EXPECT_EQ(Grid2Choices(7, kTexts), (std::vector<std::u16string>{u"NENHUM"}));

  // Read back unchanged: the same point, its output action of 3 kept.
  PointBuildResult b = BuildPoint(c, kTexts, &e);
  ASSERT_TRUE(b.point);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(b.point->field[i], e.field[i]) << i;
  // Changed to a choice: the choice's value.
  c.grid2[3] = u"NENHUM";
  // The edited cell wins over the old point, which still holds 3 in this field.
  EXPECT_EQ(BuildPoint(c, kTexts, &e).point->field[14], 0);
}

TEST(PointEditorCells, BuildChecksEveryTypedCell) {
  PointCells c = NewPointCells(kTexts);
  struct Case {
    int row;
    const char16_t* text;
    uint32_t message;
  } cases[] = {
      {0, u"", IDS_BAD_POINT_ID},         {0, u"4294967297", IDS_BAD_POINT_ID}, {1, u"65536", IDS_BAD_POINT_GROUP},
      {3, u"180.9.1", IDS_BAD_LONGITUDE}, {4, u"-91.0", IDS_BAD_LATITUDE},      {8, u"9", IDS_BAD_POINT_DIRECTION},
      {10, u"24", IDS_BAD_POINT_HOUR},
  };
  // Most texts sit just outside a limit: 65536 is one past 16 bits, 9 one past the direction 8
  // accepted above, and 24 one past the last hour.
  for (const Case& k : cases) {
    PointCells t = c;
    // The new cells have an empty id, which is itself an error, so the other rows need a valid one
    // for their own error to be the one reported.
    if (k.row != 0) t.grid1[0] = u"5";
    t.grid1[k.row] = k.text;
    PointBuildResult b = BuildPoint(t, kTexts, nullptr);
    EXPECT_FALSE(b.point) << k.row;
    EXPECT_EQ(b.row, k.row);
    EXPECT_EQ(b.message, k.message) << k.row;
  }
  c.grid1[0] = u"5";
  // A text with a decimal point is scaled by a million, giving -8200000, while the 12 below has
  // none and is stored as it stands.
  c.grid1[2] = u"-8.2";
  c.grid1[3] = u"12";
  c.grid2[4] = u"VERDADEIRO";
  c.grid2[5] = u"MODO3";
  PointBuildResult b = BuildPoint(c, kTexts, nullptr);
  ASSERT_TRUE(b.point);
  EXPECT_EQ(b.point->field[0], 5);
  EXPECT_EQ(b.point->field[2], -8200000);
  EXPECT_EQ(b.point->field[3], 12);
  EXPECT_EQ(PointFlag(*b.point, 0), 0);
  EXPECT_EQ(PointFlag(*b.point, 1), 1);  // forbidden point
  EXPECT_EQ(b.point->field[15], 3);
  EXPECT_EQ(b.point->field[16], 0);
}

}  // namespace
}  // namespace konsol
