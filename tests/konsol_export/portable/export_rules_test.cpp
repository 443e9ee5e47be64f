/*
 * Checks the export rules without a window or a spreadsheet program: the column table, the texts
 * cut from raw rows, the CSV bytes and the sequence of calls into a spreadsheet target. Rows
 * builds zeroed records whose fields hold codes unique to record and column, so a wrong offset or
 * order shows up in the text. Tests then overwrite single fields, above all the entry count at
 * offset 272, and compare whole outputs. Strings and Ansi take the place of the string table and
 * the code page, while Recorder logs calls and can fail a chosen one.
 */
#include "legacy/console/export/export_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace konsol {
namespace {

// Fields may start at odd offsets such as 6583, so each unit goes in by memcpy. The terminator is
// written too: a 3-character code takes 8 bytes.
void Put(uint8_t* at, const std::u16string& text) {
  for (size_t i = 0; i <= text.size(); ++i) {
    const char16_t c = i < text.size() ? text[i] : u'\0';
    std::memcpy(at + 2 * i, &c, 2);
  }
}

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A distinct text per record and offset, short enough for the narrowest field (3 characters):
// column letter, column group, record digit.
std::u16string Code(size_t r, uint16_t off) {
  // The search has no end check, so off must be one of kExportColumnOffsets.
  size_t i = 0;
  while (kExportColumnOffsets[i] != off) ++i;
  // Column 30 of record 2 gives "E12": 30 % 26 = 4 is E, 30 / 26 = 1, then the record. Records
  // must stay below 10 to remain a digit.
  return {char16_t(u'A' + i % 26), char16_t(u'0' + i / 26), char16_t(u'0' + r)};
}
std::string C(size_t r, uint16_t off) {
  const std::u16string c = Code(r, off);
  return std::string(c.begin(), c.end());
}

struct Rows {
  std::vector<kn::PositionRow> rows;
  // Points into rows, so the vector must not grow once the constructor has set it.
  kn::PositionRowSet set{0, nullptr};
  explicit Rows(size_t n) : rows(n) {
    std::memset(rows.data(), 0, n * sizeof(kn::PositionRow));
    for (size_t r = 0; r < n; ++r)
      for (uint16_t off : kExportColumnOffsets)
        if (off != 272) Put(rows[r].bytes + off, Code(r, off));
    // Offset 272 is read as the number of accessory entries, so it starts at "0" instead of a
    // code, and tests that want entries set it themselves.
    for (size_t r = 0; r < n; ++r) Put(rows[r].bytes + 272, u"0");
    set = {uint32_t(n), rows.data()};
  }
  uint8_t* Entry(size_t r, size_t i) { return rows[r].bytes + kn::kRowAccessoryEntries + i * kn::kAccessoryEntrySize; }
  // Fills one entry but leaves the count at 272 alone. The id may have at most 11 characters: it
  // is written after the type byte at 24, and a longer one would overwrite it.
  void Tag(size_t r, size_t i, const std::string& id) {
    uint8_t* e = Entry(r, i);
    e[24] = kTagAccessoryType;
    Put(e, U(id));
    Put(e + 25, u"-70");
    Put(e + 41, u"90%");
    Put(e + 49, u"1");
    Put(e + 81, u"25");
  }
};

std::u16string Strings(uint32_t id) {
  switch (id) {
    case kStrTagName:
      return u"LQ 410";
    case kStrTagBattery:
      return u"BAT:";
    case kStrTagRssi:
      return u"RSSI:";
    case kStrTagButton:
      return u"BTN:";
    case kStrTagTemperature:
      return u"TEMP:";
    default:
      // Headings come out as "h652" and the like, so an expected line shows which column id was
      // asked for.
      return U("h" + std::to_string(id));
  }
}
std::string Ansi(const std::u16string& t) {
  std::string s;
  for (char16_t c : t) s.push_back(c < 0x100 ? char(c) : '?');
  return s;
}

TEST(ExportColumns, TableOrderAndOffsets) {
  EXPECT_EQ(kExportColumnTable.front(), 652);
  EXPECT_EQ(kExportColumnTable[1], 654);
  EXPECT_EQ(kExportColumnTable[58], 711);
  EXPECT_EQ(kExportColumnTable[59], 908);
  EXPECT_EQ(kExportColumnTable[62], 1190);
  EXPECT_EQ(kExportColumnTable[kAccessoryColumn], kAccessoryColumnId);
  struct Case {
    uint16_t id, offset;
  } cases[] = {{652, 96},  {654, 88},   {657, 112}, {663, 6583},  {666, 520},  {672, 6807}, {676, 6639},
               {682, 512}, {686, 6823}, {687, 704}, {693, 296},   {704, 608},  {705, 272},  {706, 632},
               {707, 664}, {711, 592},  {908, 776}, {1188, 6847}, {1190, 6895}};
  Rows rows(1);
  for (const Case& c : cases) {
    // Finds the position by id, so the offset is checked against the id and not against a fixed
    // index. An id absent from the table would run past its end.
    size_t column = 0;
    while (kExportColumnTable[column] != c.id) ++column;
    EXPECT_EQ(kExportColumnOffsets[column], c.offset) << c.id;
    // The row holds "0" at 272, not a code, so the text comparison would not hold there.
    if (c.offset != 272) {
      EXPECT_EQ(PositionCellText(rows.rows[0], column), Code(0, c.offset));
    }
  }
}

TEST(ExportCells, TextsWithoutTerminatorStopAtTheirField) {
  Rows rows(1);
  kn::PositionRow& row = rows.rows[0];
  for (size_t off = 96; off < 112; off += 2) std::memcpy(row.bytes + off, u"7", 2);  // counter, 8 characters
  // Byte 792, the first entry's type byte, is filled as well, so no zero ends the text: only the
  // field's width of 16 bytes can.
  for (size_t off = 776; off < 793; ++off) row.bytes[off] = 0x41;                    // RPM runs into the entries
  for (size_t off = 6895; off < kn::kPositionRowSize; ++off) row.bytes[off] = 0x42;  // the last column
  size_t counter = 0, rpm = 0, last = 0;
  for (size_t c = 0; c < kAccessoryColumn; ++c) {
    if (kExportColumnOffsets[c] == 96) counter = c;
    if (kExportColumnOffsets[c] == 776) rpm = c;
    if (kExportColumnOffsets[c] == 6895) last = c;
  }
  // The next field at 112 holds its own code, so reading on would lengthen the text instead of
  // meeting a zero.
  EXPECT_EQ(PositionCellText(row, counter), u"77777777");
  EXPECT_EQ(PositionCellText(row, rpm).size(), 8u);    // 776 up to the entry flag at 792
  EXPECT_EQ(PositionCellText(row, last).size(), 12u);  // up to the free text at 6919
}

TEST(ExportCells, AccessoryTextsAndCounts) {
  Rows rows(1);
  kn::PositionRow& row = rows.rows[0];
  rows.Tag(0, 0, "7001");
  // An entry of another type gives an empty text even though its id field is filled.
  rows.Entry(0, 1)[24] = 244;
  Put(rows.Entry(0, 1), u"9");
  // The count at 272 still reads "0" here: AccessoryCellText goes by index and type, and keeping
  // to the count is left to its caller.
  EXPECT_EQ(AccessoryCellText(row, 0, Strings), u"LQ 410(7001)  BAT: 90%; RSSI: -70; BTN: 1; TEMP: 25");
  EXPECT_EQ(AccessoryCellText(row, 1, Strings), u"");
  // Entries run from 0 to 14, so index 15 is the first one outside and gives an empty text.
  EXPECT_EQ(AccessoryCellText(row, 15, Strings), u"");
  struct Case {
    std::u16string text;
    size_t want;
  } counts[] = {{u"", 0}, {u"0", 0}, {u"3", 3}, {u"15", 15}, {u"16", 15}, {u"65535", 15}, {u"2x", 2}};
  for (const Case& c : counts) {
    Put(row.bytes + 272, c.text);
    EXPECT_EQ(AccessoryEntryCount(row), c.want) << std::string(c.text.begin(), c.text.end());
  }
  // A field without its terminator stays within the entry.
  Rows full(1);
  uint8_t* last = full.Entry(0, 14);
  full.Tag(0, 14, "1");
  // Fills the last entry from its temperature text to its end with no terminator, so a reader
  // without a limit would leave the entry.
  for (size_t off = 81; off + 2 <= kn::kAccessoryEntrySize; off += 2) std::memcpy(last + off, u"T", 2);
  const std::u16string text = AccessoryCellText(full.rows[0], 14, Strings);
  EXPECT_LE(text.size(), kCellTextChars - 1);
  // Six characters of "TEMP: " and eight T make the 14 compared.
  EXPECT_EQ(text.substr(text.size() - 14), u"TEMP: TTTTTTTT");  // its 16 bytes
}

// Starts with every column off. The choice holds flags, not an order, so Only({1, 0}) equals
// Only({0, 1}).
ColumnChoice Only(std::initializer_list<size_t> columns) {
  ColumnChoice c{};
  for (size_t i : columns) c[i] = true;
  return c;
}

TEST(ExportCsv, BytesOfASmallSet) {
  Rows rows(3);
  // The three records have 2, 0 and 15 entries, so their lines differ in length.
  Put(rows.rows[0].bytes + 272, u"2");
  rows.Tag(0, 0, "11");
  Put(rows.rows[2].bytes + 272, u"15");
  for (size_t i = 0; i < 15; ++i) rows.Entry(2, i)[24] = 1;  // other types: empty fields
  ColumnChoice all;
  all.fill(true);

  // Every column: 64 headings; 63 fields plus one per entry.
  const std::string csv = BuildPositionsCsv(rows.set, all, Strings, Ansi);
  // Splits at CRLF, which works because no field here contains one. Text after the last CRLF would
  // be dropped; the size check further down catches that.
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(csv.substr(at, end - at));
  ASSERT_EQ(lines.size(), 4u);
  // Counts separators and adds one, which holds while no field contains a comma.
  auto fields = [](const std::string& l) { return size_t(std::count(l.begin(), l.end(), ',')) + 1; };
  EXPECT_EQ(fields(lines[0]), 64u);
  EXPECT_EQ(lines[0].substr(0, 9), "h652,h654");
  // 63 plus 2 entries, then 63 plus none, then 63 plus 15. The heading line has one accessory
  // heading however many entries follow.
  EXPECT_EQ(fields(lines[1]), 65u);
  EXPECT_EQ(fields(lines[2]), 63u);
  EXPECT_EQ(fields(lines[3]), 78u);
  EXPECT_EQ(lines[1].substr(0, 7), C(0, 96) + "," + C(0, 88));
  // The comma at the end belongs to the second entry, which is empty.
  EXPECT_NE(lines[1].find(",LQ 410(11)  BAT: 90%; RSSI: -70; BTN: 1; TEMP: 25,"), std::string::npos);
  EXPECT_EQ(lines[3].substr(lines[3].size() - 15), ",,,,,,,,,,,,,,,");
  // Heading line and its CRLF, the three record lines and their three CRLFs (6 bytes): nothing may
  // precede or follow them.
  EXPECT_EQ(csv.size(), csv.find("\r\n") + 2 + lines[1].size() + lines[2].size() + lines[3].size() + 6);

  // With no column chosen, the heading and each record still end their line. With accessories
  // alone, 2, 0 and 15 entries give one comma, an empty line and 14 commas.
  struct Case {
    const char* what;
    ColumnChoice chosen;
    std::string want;
  } cases[] = {
      {"none", ColumnChoice{}, "\r\n\r\n\r\n\r\n"},
      {"accessories only", Only({kAccessoryColumn}),
       "h1213\r\nLQ 410(11)  BAT: 90%; RSSI: -70; BTN: 1; TEMP: 25,\r\n\r\n,,,,,,,,,,,,,,\r\n"},
      {"two, in table order", Only({1, 0}),
       "h652,h654\r\n" + C(0, 96) + "," + C(0, 88) + "\r\n" + C(1, 96) + "," + C(1, 88) + "\r\n" + C(2, 96) + "," +
           C(2, 88) + "\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildPositionsCsv(rows.set, c.chosen, Strings, Ansi), c.want) << c.what;
}

TEST(ExportCsv, FieldsThatWouldShiftColumnsAreQuoted) {
  struct Case {
    std::string in, out;
  } cases[] = {{"plain", "plain"},
               {"a,b", "\"a,b\""},
               {"say \"x\"", "\"say \"\"x\"\"\""},
               {"l1\r\nl2", "\"l1\r\nl2\""},
               {"", ""}};
  // A comma, a quote or a line break puts the field in quotes, and quotes inside are doubled;
  // other texts pass unchanged.
  for (const Case& c : cases) EXPECT_EQ(CsvField(c.in), c.out);
  Rows rows(1);
  Put(rows.rows[0].bytes + 96, u"1,2");
  EXPECT_EQ(BuildPositionsCsv(rows.set, Only({0, 1}), Strings, Ansi), "h652,h654\r\n\"1,2\"," + C(0, 88) + "\r\n");
}

// Every call the export makes, in order.
class Recorder : public SheetTarget {
 public:
  std::vector<std::string> calls;
  // Index of the call to fail, counted from 0; -1 matches none.
  int failAt = -1;
  bool Step(std::string call) {
    // Recorded before the result is decided, so a failed call is the last one in the list.
    calls.push_back(std::move(call));
    return int(calls.size()) - 1 != failAt;
  }
  bool Begin() override { return Step("begin"); }
  bool SetCell(uint32_t row, uint32_t column, const std::u16string& text) override {
    return Step("cell " + std::to_string(row) + "," + std::to_string(column) + "=" + Ansi(text));
  }
  bool SetNextColumnWidth(uint32_t k, int32_t width) override {
    return Step("width " + std::to_string(k) + "=" + std::to_string(width));
  }
  bool SaveAs(const std::u16string& path) override { return Step("save " + Ansi(path)); }
};

TEST(ExportSpreadsheet, CallsInOrderWidthsAndAccessoryCells) {
  Rows rows(2);
  // Two entries with only the second tagged: the first must still take its cell, so the tag lands
  // in column 4 and not in column 3.
  Put(rows.rows[1].bytes + 272, u"2");
  rows.Tag(1, 1, "5");
  auto strings = [](uint32_t id) -> std::u16string {
    if (id == 652) return u"ABC";
    if (id == 654) return std::u16string(20, u'x');
    return Strings(id);
  };
  Recorder rec;
  ASSERT_TRUE(ExportPositionsSpreadsheet(rows.set, Only({0, 1, kAccessoryColumn}), strings, u"C:\\o.xls", rec));
  // The export goes column by column: heading in sheet row 1, then the width, then record r in row
  // r + 2. Entry i of a record goes i columns to the right of the accessory heading. Record 0 has
  // no entries and so makes no call there.
  const std::vector<std::string> want = {
      "begin",
      "cell 1,1=ABC",
      "width 1=9",
      "cell 2,1=" + C(0, 96),
      "cell 3,1=" + C(1, 96),
      "cell 1,2=xxxxxxxxxxxxxxxxxxxx",
      "width 2=21",
      "cell 2,2=" + C(0, 88),
      "cell 3,2=" + C(1, 88),
      "cell 1,3=h1213",
      "width 3=9",
      "cell 3,3=",
      "cell 3,4=LQ 410(5)  BAT: 90%; RSSI: -70; BTN: 1; TEMP: 25",
      "save C:\\o.xls",
  };
  EXPECT_EQ(rec.calls, want);
  // A failed call stops the export there.
  for (int at : {0, 3, 13}) {
    Recorder failing;
    failing.failAt = at;
    EXPECT_FALSE(ExportPositionsSpreadsheet(rows.set, Only({0, 1, kAccessoryColumn}), strings, u"C:\\o.xls", failing));
    EXPECT_EQ(failing.calls.size(), size_t(at) + 1);
  }
  // The width is the heading's length plus one, but at least 9: 8 characters give 9, and 9 give
  // 10.
  EXPECT_EQ(SheetColumnWidth(u"ABCDEFGH"), 9);
  EXPECT_EQ(SheetColumnWidth(u"ABCDEFGHI"), 10);
}

}  // namespace
}  // namespace konsol
