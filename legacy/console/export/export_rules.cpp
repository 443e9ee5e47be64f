/*
 * Turns position rows into CSV text or a series of spreadsheet calls. Both exports walk the same
 * column table and take their cells from the same two functions, so they show the same texts.
 * Plain columns are wide texts at fixed row offsets, each bounded by the field after it. The
 * accessories column comes last and spreads over one cell per entry, so its width varies from
 * record to record.
 */
#include "legacy/console/export/export_rules.h"

#include <cstring>


namespace konsol {

// 652, then the 58 ids 654 to 711, then five more make 64. Index 63 is 1213, which must stay last
// because kAccessoryColumn is the last index.
const std::array<uint16_t, kExportColumnCount> kExportColumnTable = [] {
  std::array<uint16_t, kExportColumnCount> t{};
  size_t n = 0;
  t[n++] = 652;
  for (uint16_t id = 654; id <= 711; ++id) t[n++] = id;
  for (uint16_t id : {908, 1188, 1189, 1190, 1213}) t[n++] = id;
  return t;
}();

// Entry i belongs to heading i of kExportColumnTable, so the two must change together. The offsets
// are not ascending.
const std::array<uint16_t, kExportColumnCount - 1> kExportColumnOffsets = {
    96,   88,   488, 496,  112,  144,  176,  208,  240, 448, 6583, 6591, 6599, 520,  472,  600,
    6607, 480,  656, 6807, 6759, 6775, 6791, 6639, 528, 536, 544,  552,  6615, 512,  6671, 6687,
    6719, 6823, 704, 712,  720,  728,  744,  760,  296, 640, 288,  304,  328,  352,  376,  400,
    416,  432,  504, 608,  272,  632,  664,  688,  576, 584, 592,  776,  6847, 6871, 6895};
static_assert(kExportColumnOffsets.size() == 63);

namespace {

// A wide text at `offset`, to its terminator, never past `end`.
std::u16string TextAt(const uint8_t* bytes, size_t offset, size_t end) {
  std::u16string out;
  for (size_t i = offset; i + 2 <= end; i += 2) {
    uint16_t c;
    // Copied bytewise because some offsets are odd, such as 6583.
    std::memcpy(&c, bytes + i, 2);
    if (c == 0) break;
    out.push_back(char16_t(c));
  }
  return out;
}

// Where a column's text must end: the next column's field, the entry flag, the free text or
// the row's end, whichever comes first, so a text without its terminator never runs on.
size_t FieldEnd(uint16_t offset) {
  size_t end = offset < kn::kRowAccessoryEntries - 1 ? kn::kRowAccessoryEntries - 1
               : offset < kn::kRowFreeText           ? kn::kRowFreeText
                                                     : kn::kPositionRowSize;
  for (uint16_t o : kExportColumnOffsets)
    if (o > offset && o < end) end = o;
  return end;
}

// Does no range check; the caller must keep `entry` below kAccessoryEntryCount.
const uint8_t* EntryAt(const kn::PositionRow& row, size_t entry) {
  return row.bytes + kn::kRowAccessoryEntries + entry * kn::kAccessoryEntrySize;
}

}  // namespace

// Reading stops at the first character that is not a digit: "7x" gives 7, an empty text 0, and
// "20" is held to 15.
size_t AccessoryEntryCount(const kn::PositionRow& row) {
  const std::u16string text = TextAt(row.bytes, 272, 288);
  size_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    n = n * 10 + size_t(c - u'0');
    // The row has room for 15: a larger count must not read past it.
    if (n > kn::kAccessoryEntryCount) return kn::kAccessoryEntryCount;
  }
  return n;
}

std::u16string PositionCellText(const kn::PositionRow& row, size_t column) {
  if (column >= kAccessoryColumn) return {};
  // The ends are worked out once, on the first call, instead of searching the table for each cell.
  static const std::array<size_t, kExportColumnCount - 1> ends = [] {
    std::array<size_t, kExportColumnCount - 1> e{};
    for (size_t c = 0; c < e.size(); ++c) e[c] = FieldEnd(kExportColumnOffsets[c]);
    return e;
  }();
  return TextAt(row.bytes, kExportColumnOffsets[column], ends[column]);
}

std::u16string AccessoryCellText(const kn::PositionRow& row, size_t entry, const ExportStrings& strings) {
  if (entry >= kn::kAccessoryEntryCount) return {};
  const uint8_t* e = EntryAt(row, entry);
  // The type byte sits directly after the 24-byte name, which is why the name is read with a fixed
  // width.
  if (e[24] != kTagAccessoryType) return {};
  // The decoder's field widths.
  auto field = [&](size_t off, size_t width) { return TextAt(e, off, off + width); };
  // "%s(%s)  ", then "%s %s; " three times, then "%s %s".
  std::u16string out = strings(kStrTagName) + u"(" + field(0, 24) + u")  ";
  out += strings(kStrTagBattery) + u" " + field(41, 8) + u"; ";
  out += strings(kStrTagRssi) + u" " + field(25, 8) + u"; ";
  out += strings(kStrTagButton) + u" " + field(49, 8) + u"; ";
  out += strings(kStrTagTemperature) + u" " + field(81, 16);
  if (out.size() > kCellTextChars - 1) out.resize(kCellTextChars - 1);
  return out;
}

// The text a"b becomes "a""b", while plain text passes through unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string BuildPositionsCsv(const kn::PositionRowSet& rows, const ColumnChoice& chosen, const ExportStrings& strings,
                              const AnsiText& ansi) {
  std::string out;
  bool first = true;
  // An empty text still gets its comma, so later columns keep their place.
  auto field = [&](const std::u16string& text) {
    if (!first) out.push_back(',');
    first = false;
    out += CsvField(ansi(text));
  };
  for (size_t c = 0; c < kExportColumnCount; ++c)
    if (chosen[c]) field(strings(kExportColumnTable[c]));
  out += "\r\n";
  for (uint32_t r = 0; r < rows.count; ++r) {
    const kn::PositionRow& row = rows.rows[r];
    first = true;
    for (size_t c = 0; c < kAccessoryColumn; ++c)
      if (chosen[c]) field(PositionCellText(row, c));
    if (chosen[kAccessoryColumn]) {
      const size_t n = AccessoryEntryCount(row);
      // Each entry is a field of its own under the single heading. One of another type gives an
      // empty field, and a record without entries adds none.
      for (size_t i = 0; i < n; ++i) field(AccessoryCellText(row, i, strings));
    }
    out += "\r\n";
  }
  return out;
}

// A heading of 5 characters gives 9, one of 12 gives 13.
int32_t SheetColumnWidth(const std::u16string& heading) {
  const int32_t w = int32_t(heading.size()) + 1;
  return w < 9 ? 9 : w;
}

bool ExportPositionsSpreadsheet(const kn::PositionRowSet& rows, const ColumnChoice& chosen,
                                const ExportStrings& strings, const std::u16string& path, SheetTarget& sheet) {
  if (!sheet.Begin()) return false;
  // Counts chosen columns only: with table columns 0 and 2 chosen, they land in sheet columns 1
  // and 2. Widths must be set in this rising order, as each call moves on from the previous range.
  uint32_t k = 1;
  for (size_t c = 0; c < kExportColumnCount; ++c) {
    if (!chosen[c]) continue;
    const std::u16string heading = strings(kExportColumnTable[c]);
    if (!sheet.SetCell(1, k, heading) || !sheet.SetNextColumnWidth(k, SheetColumnWidth(heading))) return false;
    for (uint32_t r = 0; r < rows.count; ++r) {
      const kn::PositionRow& row = rows.rows[r];
      if (c != kAccessoryColumn) {
        // Row 1 holds the headings, so record 0 goes to row 2.
        if (!sheet.SetCell(r + 2, k, PositionCellText(row, c))) return false;
        continue;
      }
      const size_t n = AccessoryEntryCount(row);
      // Entries run to the right from column k; no later column can be overwritten, since
      // accessories are last in the table.
      for (size_t i = 0; i < n; ++i)
        if (!sheet.SetCell(r + 2, k + uint32_t(i), AccessoryCellText(row, i, strings))) return false;
    }
    ++k;
  }
  return sheet.SaveAs(path);
}

}  // namespace konsol
