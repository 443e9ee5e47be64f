/*
 * Checks the decisions behind the position list and detail views as plain values, without a
 * window: menu states, download ranges, language formats, cell texts, column choice and filter
 * colours. Most tests walk a table of inputs and expected results, and records are built byte by
 * byte where a rule reads one. The column choice test is one running sequence, in which each move
 * starts from the state the previous one left.
 */
#include <gtest/gtest.h>

#include "console/positions/viewer_rules.h"
#include "positions_fixture.h"

using namespace kn_test;
using kn::ItemEnable;

namespace {
// Writes "+" for On, "-" for Off and "=" for any other enable state, then "v" or "o" for checked
// or unchecked. A negative check means no mark is shown. So "32816=v" is a checked item that is
// neither On nor Off. Each item, the last included, ends with a space.
std::string Describe(const std::vector<kn::MenuItemState>& m) {
  std::string out;
  for (const kn::MenuItemState& i : m) {
    out += std::to_string(i.command) + (i.enable == ItemEnable::On ? "+" : i.enable == ItemEnable::Off ? "-" : "=");
    if (i.check >= 0) out += i.check ? "v" : "o";
    out += " ";
  }
  return out;
}
}  // namespace

// Item order is part of the comparison. A nonzero first member of the state gives a shorter menu
// without 32819 and 32822; the detail view still keeps 32817 and 32818, switched off and placed
// before 32816.
TEST(ViewerRules, MenuStates) {
  struct Case {
    bool detail;
    kn::ViewerState s;
    const char* menu;
  } cases[] = {
      {false,
       {0, false, true, false, true},
       "32812+ 32813- 32814- 32815- 32816-v 32817- 32818- 32819- 32820- 32821- 32822- 32830- "},
      {false,
       {0, true, false, false, false},
       "32812+ 32813+ 32814+ 32815+ 32816-o 32817+ 32818+ 32819- 32820- 32821- 32822- 32830- "},
      {false, {4, true, true, true, false}, "32812- 32813+ 32814+ 32815+ 32816=v 32820=v 32821+ 32830- "},
      {false, {1, false, false, false, true}, "32812- 32813- 32814- 32815- 32816=o 32820=o 32821- 32830+ "},
      {true,
       {0, true, true, false, true},
       "32812+ 32813+ 32814+ 32815+ 32817- 32818- 32816-v 32819- 32820- 32821- 32822- 32830- "},
      {true, {5, true, false, true, true}, "32812- 32813+ 32814+ 32815+ 32817- 32818- 32816=o 32820=v 32821+ 32830+ "},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.detail ? kn::DetailViewMenu(c.s) : kn::ListViewerMenu(c.s)), c.menu);
}

// The ring and the result are half-open and count modulo 65536, while the typed last number is
// included. Ring 65530 to 10 holds 65530..65535 and 0..9, so typing 65533 and 5 gives first 65533
// and end 6, and typing 65535 twice gives end 0.
TEST(ViewerRules, DownloadRange) {
  struct Case {
    uint16_t ringFirst, ringEnd;
    const char16_t *first, *last;
    bool valid;
    // Rejected cases leave these at zero, and they are not compared.
    uint16_t a = 0, e = 0;
  } cases[] = {
      {65530, 10, u"65533", u"5", true, 65533, 6},
      {65530, 10, u"20", u"5", false},
      {65530, 10, u"65530", u"9", true, 65530, 10},
      {65530, 10, u"5", u"65532", false},  // last before first in ring order
      {65530, 10, u"65535", u"65535", true, 65535, 0},
      {65530, 10, u"3", u"1", false},
      {65530, 10, u"3", u"2", true, 3, 3},  // an empty range, as in an unwrapped ring
      {100, 200, u"150", u"120", false},
      {100, 200, u"100", u"199", true, 100, 200},
      {100, 200, u"100", u"200", false},
      {100, 200, u"99", u"150", false},
      {0, 65535, u"0", u"65535", false},  // ends past the ring, not at index 0
      {100, 200, u"", u"150", false},
      {100, 200, u"1x0", u"150", false},
      {100, 200, u"150", u"70000", false},
  };
  for (const Case& c : cases) {
    kn::DownloadRange r = kn::CheckDownloadRange(c.ringFirst, c.ringEnd, c.first, c.last);
    EXPECT_EQ(r.valid, c.valid) << c.ringFirst << ".." << c.ringEnd << " " << Narrow(c.first) << "-" << Narrow(c.last);
    if (c.valid && r.valid) {
      EXPECT_EQ(r.first, c.a);
      EXPECT_EQ(r.end, c.e);
    }
  }
}

// The format is used only when its conversions are integer ones and match the number of values;
// otherwise the second argument formats the same values. "%%" does not count as a conversion, and
// length modifiers such as "%ld" are accepted.
TEST(ViewerRules, FormatsFromTheLanguageLibrary) {
  struct Case {
    std::u16string format;
    std::vector<int64_t> values;
    std::u16string out;
  } cases[] = {
      {u"Stored %d..%d", {65530, 10}, u"Stored 65530..10"},
      {u"%05d|%-4d|%+d|%x|%#X|%3.2d|100%%", {42, 7, 3, 255, 255, 5}, u"00042|7   |+3|ff|0XFF| 05|100%"},
      {u"%s %d", {1, 2}, u"fallback 1 2"},     // a string conversion is never used
      {u"%d %d %d", {1, 2}, u"fallback 1 2"},  // too many conversions
      {u"%*d %d", {1, 2}, u"fallback 1 2"},    // widths from the arguments
      {u"%n%d", {1, 2}, u"fallback 1 2"},
      {u"%d", {1, 2}, u"fallback 1 2"},  // too few
      {u"%ld and %hd", {-1, 2}, u"-1 and 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kn::FormatInts(c.format, u"fallback %d %d", c.values), c.out) << Narrow(c.format);
  Rec r;
  r.Seq(77);
  // A negative time must give an all-zero date rather than fail. The refused "%s" below then shows
  // the built-in layout, with the sequence number padded to five digits.
  kn::Put64(&r.b[32], uint64_t(int64_t(-5)));  // no calendar time
  EXPECT_EQ(kn::RecordLine(u"%d: %04d-%02d-%02d %02d:%02d:%02d", r.data()), u"77: 0000-00-00 00:00:00");
  EXPECT_EQ(kn::RecordLine(u"%s", r.data()), u"00077  0000-00-00 00:00:00");
}

TEST(ViewerRules, CellsTitlesAndColumns) {
  Rec r;
  // Byte 146 is the entry count, set far above the 46 entries that fit. Field 12 is left absent
  // although its byte 91 is filled, which the " ---" check below relies on.
  r.Present({4}).Seq(9).U8(91, 81).U8(146, 255);
  r.U32(152, 123456).U16(156, 724).U16(158, 5).U16(160, 0xFFFF).U8(162, 100);
  std::vector<kn::CellRow> cells = kn::CellRows(r.data());
  ASSERT_EQ(cells.size(), 46u);  // never past the record's 46 entries
  // The first column is the entry number counted from 1. The three 16-bit values follow, then the
  // 32-bit one that is stored ahead of them; 0xFFFF stays unsigned.
  EXPECT_EQ(std::vector<int32_t>(cells[0].columns, cells[0].columns + 6),
            (std::vector<int32_t>{1, 724, 5, 65535, 123456, -10}));
  EXPECT_EQ(cells[45].columns[0], 46);

  EXPECT_EQ(kn::ViewerTitle(u"Positions", 0), u"Positions");
  EXPECT_EQ(kn::ViewerTitle(u"Positions", 3), u"Positions - 3 positions");
  EXPECT_EQ(kn::KeepTitle(u"A caption longer than twenty"), u"A caption longer tha");

  kn::FieldTextSource src;
  src.loadString = &TestString;
  EXPECT_EQ(kn::ListCellText(4, r.data(), src), u"9");
  EXPECT_EQ(kn::ListCellText(12, r.data(), src), u" ---");
  EXPECT_NE(kn::ListCellText(1, r.data(), src), u" ---");  // receive date: always shown
  EXPECT_NE(kn::ListCellText(2, r.data(), src), u" ---");  // receive time: always shown

  // Id 200 is dropped, while the repeated 4 is kept and the order is unchanged. ColumnChoice
  // differs in taking a repeated field once.
  const uint8_t ids[] = {4, 200, 1, 4, 2, 50, 63};
  EXPECT_EQ(kn::DisplayColumns(ids, 7), (std::vector<int>{4, 1, 4, 2, 50, 63}));
}

TEST(ViewerRules, ColumnChoiceTakesEachFieldOnce) {
  std::vector<uint8_t> ids(255);
  // Ids run from 0 to 69 and start over, so each of the 64 fields occurs at least three times and
  // 64 to 69 must be ignored.
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = uint8_t(i % 70);  // repeats, and ids past 63
  kn::ColumnChoice c(ids.data(), 255);
  EXPECT_EQ(c.chosen().size(), 64u);
  EXPECT_TRUE(c.other().empty());
  const uint8_t few[] = {50, 4, 50};
  kn::ColumnChoice f(few, 3);
  EXPECT_EQ(f.chosen(), (std::vector<int>{6, 4}));  // table rows of fields 50 and 4
  EXPECT_EQ(f.other().size(), 62u);
  // The moves return the index to select next. Moving up from 1 swaps the two entries and follows
  // the moved one to 0; at either end nothing moves and the index is unchanged.
  EXPECT_EQ(f.Up(1), 0);
  EXPECT_EQ(f.ChosenIds(), (std::vector<uint8_t>{4, 50}));
  EXPECT_EQ(f.Up(0), 0);
  EXPECT_EQ(f.Down(1), 1);
  // The 62 other entries have indexes 0 to 61. Once the last has gone, 61 no longer exists, so the
  // selection steps back to 60. The moved field goes to the end of the chosen list.
  EXPECT_EQ(f.ToChosen(61), 60);  // the last other entry moves; the selection stays in range
  EXPECT_EQ(f.ChosenIds().back(), 63);
  EXPECT_EQ(f.ToOther(0), 0);
  EXPECT_EQ(f.ChosenIds(), (std::vector<uint8_t>{50, 63}));
  EXPECT_EQ(f.ToOther(5), 5);  // no such entry: nothing moves
  EXPECT_EQ(f.chosen().size(), 2u);
}

TEST(ViewerRules, DetailRowsAreColouredByTheirFilters) {
  Rec r;
  // The arguments are out of order on purpose of the check below: the rows come out as fields 4, 6
  // and 12.
  r.Present({4, 12, 6}).Seq(1).U8(91, 81).U8(76, 1);
  kn::PositionFilterSet filters;
  // A speed of 81 passes this filter and takes its colour 255. The same record with 80 fails it
  // further down, so the comparison is strict.
  filters.Set(12, 4, 80, 255);
  filters.Set(4, 1, 1, 0x00FF00);  // 1 < 1 does not hold
  kn::FieldTextSource src;
  src.loadString = &TestString;
  std::vector<kn::FieldDetailRow> rows = kn::FieldDetailRows(r.data(), filters, src);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(Narrow(rows[0].label) + Narrow(rows[0].value), "S5911");
  EXPECT_FALSE(rows[0].coloured);
  EXPECT_EQ(Narrow(rows[1].value), "S514");
  EXPECT_EQ(Narrow(rows[2].value), "81km/h");
  EXPECT_TRUE(rows[2].coloured);
  EXPECT_EQ(rows[2].colour, 255u);
  r.U8(91, 80);
  EXPECT_FALSE(kn::FieldDetailRows(r.data(), filters, src)[2].coloured);
  uint32_t v;
  // 4294967295 is the largest value 32 bits can hold; one more must be refused instead of wrapping
  // to 0.
  EXPECT_TRUE(kn::ParseUnsignedText(u"4294967295", &v));
  EXPECT_EQ(v, 4294967295u);
  EXPECT_FALSE(kn::ParseUnsignedText(u"4294967296", &v));
  EXPECT_FALSE(kn::ParseUnsignedText(u"-1", &v));
  EXPECT_EQ(kn::FilterableRows().size(), 51u);
}
