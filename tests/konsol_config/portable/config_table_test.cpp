// The row table as transcribed: tabs, rows, fields, ranges, messages, models and lists.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "legacy/console/config/config_rows.h"

namespace konsol {
namespace {

// Sets one bit per model index, so M({1, 3}) is 0x0A. Indexes must be below 32, the width of the
// mask.
constexpr uint32_t M(std::initializer_list<int> models) {
  uint32_t mask = 0;
  for (int m : models) mask |= 1u << m;
  return mask;
}

// The tab number used across the editor is the index into this table, so order and row counts are
// part of the contract. The counts add up to 213, which kConfigRowCount must match.
TEST(ConfigTable, FifteenTabsOfTheirRows) {
  const uint32_t names[] = {127, 146, 170, 171, 172, 196, 443, 444, 1193, 1194, 1077, 1247, 509, 1111, 147};
  const size_t counts[] = {16, 13, 12, 9, 10, 16, 21, 16, 15, 16, 10, 10, 18, 8, 23};
  // Stops the test on a wrong size, because the loop indexes the table up to kConfigTabCount.
  ASSERT_EQ(ConfigTabTable().size(), kConfigTabCount);
  size_t total = 0;
  for (size_t t = 0; t < kConfigTabCount; ++t) {
    // The kind repeats the index, so a tab moved to another place is caught here.
    EXPECT_EQ(ConfigTabTable()[t].kind, t);
    EXPECT_EQ(ConfigTabTable()[t].name, names[t]) << t;
    EXPECT_EQ(ConfigTabTable()[t].rows.size(), counts[t]) << t;
    total += ConfigTabTable()[t].rows.size();
  }
  EXPECT_EQ(total, kConfigRowCount);
  EXPECT_EQ(FindConfigRow(-1, 0), nullptr);
  // Tab 14 has 23 rows, so 22 is the last valid row and 23 the first that gives null.
  EXPECT_EQ(FindConfigRow(14, 23), nullptr);
  EXPECT_NE(FindConfigRow(14, 22), nullptr);
}

// Two rows on one offset would overwrite each other's value, so each offset may be used once,
// apart from byte 882, where two rows hold a bit each.
TEST(ConfigTable, EveryRowHasItsOwnFieldNameAndHelp) {
  // Only the two bit rows share a byte; names and helps are distinct string ids.
  std::map<uint16_t, int> offsets;
  std::set<uint32_t> helps;
  for (const ConfigTab& tab : ConfigTabTable()) {
    for (const ConfigRowSpec& r : tab.rows) {
      ++offsets[r.offset];
      // The insert reports false for an id already in the set, which points to a help text copied
      // from another row.
      EXPECT_TRUE(helps.insert(r.help).second) << "help " << r.help;
      EXPECT_NE(r.name, 0u);
    }
  }
  // Byte 882 must be used exactly twice, so losing one of its bit rows fails as well.
  for (const auto& [offset, uses] : offsets) EXPECT_EQ(uses, offset == 882 ? 2 : 1) << offset;
}

// Samples rows of different editors and storages and compares them field by field. The offset is
// the absolute byte position in the image.
TEST(ConfigTable, RowsAsTranscribed) {
  struct Case {
    int tab, row;
    uint32_t name, help;
    EditorKind editor;
    Storage storage;
    uint16_t offset;
    // Two intervals, of which a value has to fit one. {0, 0, 3, 1440} takes 0 or 3 to 1440, so 2
    // is refused.
    ValueRange range;
    uint32_t message;
    // Bit masks by model index: the first always applies, the second only from modem version 200.
    // A row with 0 in the first, such as 9/13, does not exist for older modems.
    uint32_t models, models200;
  };
  constexpr uint32_t kAll = kAllModels;
  // Both intervals have their low end above the high end and so are empty; this marks a row
  // without a numeric range.
  constexpr ValueRange kNone = {1, 0, 1, 0};
  const Case cases[] = {
      {0, 3, 131, 141, EditorKind::kText, Storage::kText, 346, kNone, 112, kAll, 0},
      {0, 6, 913, 914, EditorKind::kText, Storage::kText, 2086, kNone, 112, kAll & ~M({0, 1, 2, 3}), 0},
      {0, 15, 1258, 1259, EditorKind::kText, Storage::kU16, 2331, {0, 0, 3, 1440}, 1146, 0, M({12, 14})},
      {1, 6, 384, 385, EditorKind::kDialog, Storage::kDialogByte, 906, kNone, 0, kAll, 0},
      {1, 11, 962, 963, EditorKind::kList, Storage::kFlag, 2230, kNone, 0,
       M({4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 20}), 0},
      {3, 2, 338, 341, EditorKind::kText, Storage::kU16, 698, {300, 65535, 1, 0}, 335, kAll, 0},
      {5, 1, 204, 213, EditorKind::kText, Storage::kAccessoryKey, 812, kNone, 205, M({1, 3, 6, 9, 10, 14, 16, 20}), 0},
      {6, 5, 417, 420, EditorKind::kList, Storage::kFlag, 945, kNone, 0, M({9}), M({12, 14})},
      {6, 11, 931, 932, EditorKind::kList, Storage::kPositionPlus1, 2220, kNone, 0, M({9}), M({12, 14})},
      {7,
       1,
       425,
       434,
       EditorKind::kText,
       Storage::kU8,
       937,
       {0, 255, 1, 0},
       185,
       kAll & ~M({0, 1, 4, 8, 13, 18, 21}),
       0},
      {8, 10, 991, 992, EditorKind::kList, Storage::kPositionPlus1, 2234, kNone, 0, M({6, 9, 14, 16, 20}), 0},
      {9, 13, 1238, 1239, EditorKind::kList, Storage::kPosition, 2325, kNone, 0, 0, M({12})},
      {11, 1, 1217, 1218, EditorKind::kDialog, Storage::kDialogByte, 2320, kNone, 0, 0, M({12})},
      {12, 1, 510, 522, EditorKind::kText, Storage::kText, 1542, kNone, 726, M({4}), 0},
      {12, 16, 507, 508, EditorKind::kText, Storage::kU8, 1138, {1, 10, 1, 0}, 734, kAll & ~M({12, 14}), 0},
      {14, 10, 321, 329, EditorKind::kText, Storage::kOdometer, 902, {0, 0xFFFFFFFFu, 1, 0}, 1147, kAll, 0},
      {14,
       12,
       386,
       387,
       EditorKind::kText,
       Storage::kU32,
       907,
       {0, 71582788, 1, 0},
       1148,
       M({2, 3, 7, 9, 10, 11, 12, 14, 17}),
       0},
      {14, 20, 925, 926, EditorKind::kText, Storage::kPacketKey, 2152, kNone, 929,
       M({5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 20}), 0},
      {14, 22, 1098, 1099, EditorKind::kList, Storage::kFlag, 2289, kNone, 0, M({12, 14}), 0},
  };
  for (const Case& c : cases) {
    const ConfigRowSpec* r = FindConfigRow(c.tab, c.row);
    // Stops the test before the pointer is used below.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, c.name) << c.tab << "/" << c.row;
    EXPECT_EQ(r->help, c.help) << c.tab << "/" << c.row;
    EXPECT_EQ(r->editor, c.editor) << c.tab << "/" << c.row;
    EXPECT_EQ(r->storage, c.storage) << c.tab << "/" << c.row;
    EXPECT_EQ(r->offset, c.offset) << c.tab << "/" << c.row;
    // Rows without a range skip the comparison, since the bounds of an empty interval mean
    // nothing.
    if (c.range.lo1 <= c.range.hi1) {
      EXPECT_EQ(r->range.lo1, c.range.lo1) << c.tab << "/" << c.row;
      EXPECT_EQ(r->range.hi1, c.range.hi1) << c.tab << "/" << c.row;
      // For the second interval only empty or not is compared. Commits such as 1440 and 1441 in
      // row 0/15 exercise its bounds.
      EXPECT_EQ(r->range.lo2 <= r->range.hi2, c.range.lo2 <= c.range.hi2) << c.tab << "/" << c.row;
    }
    EXPECT_EQ(r->message, c.message) << c.tab << "/" << c.row;
    EXPECT_EQ(r->models, c.models) << c.tab << "/" << c.row;
    EXPECT_EQ(r->models200, c.models200) << c.tab << "/" << c.row;
  }
}

// Walks every row, so a new masked row, or a number row that would let letters through, is noticed
// without a case of its own.
TEST(ConfigTable, MaskedRowsAndDigitsOnlyEdits) {
  std::set<std::pair<int, int>> masked;
  for (size_t t = 0; t < kConfigTabCount; ++t)
    for (const ConfigRowSpec& r : ConfigTabTable()[t].rows) {
      // Keyed by the row's own id within its tab, the same pair that FindConfigRow takes.
      if (r.masked) masked.insert({int(t), int(r.rowId)});
      const bool number = r.storage == Storage::kU8 || r.storage == Storage::kU16 || r.storage == Storage::kU32 ||
                          r.storage == Storage::kOdometer;
      if (number) {
        EXPECT_TRUE(r.digitsOnly) << t << "/" << r.rowId;
      }
      // Text rows may be limited to digits only in tab 12.
      if (r.storage == Storage::kText && r.digitsOnly) {
        EXPECT_EQ(t, 12u) << r.rowId;
      }
    }
  // The two passwords and the two keys.
  EXPECT_EQ(masked, (std::set<std::pair<int, int>>{{0, 3}, {0, 6}, {5, 1}, {14, 20}}));
}

// The order of a list is part of the stored format, because the image keeps a position and not a
// string id. Reordering a list would change the meaning of configurations already saved.
TEST(ConfigTable, OptionLists) {
  struct Case {
    OptionList list;
    std::vector<uint32_t> ids;
  };
  // The shortened output lists are prefixes of the full one, so byte 1 means 902 in all three,
  // while byte 3 has an entry only in the full list. The odometer variant replaces entry 1 alone,
  // 470 by 996, and keeps the other positions.
  const Case cases[] = {
      {OptionList::kYesNo, {162, 163}},
      {OptionList::kAxes, {469, 486, 475, 476, 477, 478, 479}},
      {OptionList::kOutputs, {469, 902, 903, 904}},
      {OptionList::kOutputs12Modem200, {469, 902, 903}},
      {OptionList::kOutputs12, {469, 902}},
      {OptionList::kSirenOutput, {903, 904}},
      {OptionList::kSiren12, {903, 469}},
      {OptionList::kOdometer, {469, 470, 471, 472}},
      {OptionList::kOdometer14, {469, 996, 471, 472}},
      {OptionList::kSerialMode, {1123, 1124, 1125, 1180, 1187, 1214}},
      {OptionList::kBaudRate, {1118, 1119, 1120, 1121, 1122}},
      {OptionList::kPanicMode, {365, 361, 362}},
      {OptionList::kIgnitionFactor, {1020, 1109, 1110, 1019}},
  };
  for (const Case& c : cases) {
    // Has to hold before the loop, which reads as many entries as expected.
    ASSERT_EQ(OptionCount(c.list), c.ids.size()) << int(c.list);
    for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(OptionStrings(c.list)[i], c.ids[i]) << int(c.list);
    // Each list ends with a 0 that the count leaves out, so code may walk it without knowing its
    // length.
    EXPECT_EQ(OptionStrings(c.list)[c.ids.size()], 0u);
  }
  ASSERT_EQ(OptionCount(OptionList::kGmt), 26u);
  // The ids are consecutive, from 291 for position 0 to 316 for position 25.
  for (uint32_t i = 0; i < 26; ++i) EXPECT_EQ(OptionStrings(OptionList::kGmt)[i], 291 + i);
  EXPECT_EQ(OptionCount(OptionList::kNone), 0u);
}

}  // namespace
}  // namespace konsol
