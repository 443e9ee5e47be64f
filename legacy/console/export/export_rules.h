#pragma once
// Export of position rows: the 64 columns in their fixed order, each record's cell texts,
// the CSV bytes and the spreadsheet's calls (through an interface the Windows side gives
// the automation client, tests a recorder).
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "legacy/qlp_protocol/pos_file.h"

namespace konsol {

constexpr size_t kExportColumnCount = 64;
// Heading string ids in export order; the last is the accessories column.
extern const std::array<uint16_t, kExportColumnCount> kExportColumnTable;
constexpr uint16_t kAccessoryColumnId = 1213;
constexpr size_t kAccessoryColumn = kExportColumnCount - 1;
// Row offset of each plain column's text.
extern const std::array<uint16_t, kExportColumnCount - 1> kExportColumnOffsets;

constexpr size_t kCellTextChars = 400;  // an accessory cell, terminator included

enum ExportString : uint32_t {
  kStrYes = 613,
  kStrNo = 614,
  kStrExported = 599,
  kStrTagName = 577,
  kStrTagBattery = 737,
  kStrTagRssi = 832,
  kStrTagButton = 738,
  kStrTagTemperature = 742,
};
constexpr uint8_t kTagAccessoryType = 33;

// The console's strings by id.
using ExportStrings = std::function<std::u16string(uint32_t id)>;
// Wide text into the ANSI code page.
using AnsiText = std::function<std::string(const std::u16string& text)>;

// Entries a record holds: its text at 272 as an unsigned decimal, at most the 15 a row has.
size_t AccessoryEntryCount(const kn::PositionRow& row);
// A plain column's text of a row (column below kAccessoryColumn), never past its field.
std::u16string PositionCellText(const kn::PositionRow& row, size_t column);
// An accessory entry's text (entry below AccessoryEntryCount): the five parts for type 33,
// else empty; at most kCellTextChars - 1 characters.
std::u16string AccessoryCellText(const kn::PositionRow& row, size_t entry, const ExportStrings& strings);

// Which columns the user chose, by table index.
using ColumnChoice = std::array<bool, kExportColumnCount>;

// A CSV field: quoted (quotes doubled) only when it holds a comma, a quote or a line break,
// so such texts cannot shift the columns.
std::string CsvField(const std::string& text);
// The whole CSV: heading line, then one line per record from row 0.
std::string BuildPositionsCsv(const kn::PositionRowSet& rows, const ColumnChoice& chosen, const ExportStrings& strings,
                              const AnsiText& ansi);

// The spreadsheet program as the export uses it; each call false when it failed.
class SheetTarget {
 public:
  virtual ~SheetTarget() = default;
  virtual bool Begin() = 0;  // Visible false, a new workbook, its "sheet1", every cell empty
  virtual bool SetCell(uint32_t row, uint32_t column, const std::u16string& text) = 0;  // 1-based
  // Width of the k-th exported column: the entire column of "A1" for k 1, else the range
  // after the previous one.
  virtual bool SetNextColumnWidth(uint32_t k, int32_t width) = 0;
  virtual bool SaveAs(const std::u16string& path) = 0;  // then Visible true
};
// A heading's column width: its length + 1, at least 9.
int32_t SheetColumnWidth(const std::u16string& heading);
// Stops at the first failed call (false).
bool ExportPositionsSpreadsheet(const kn::PositionRowSet& rows, const ColumnChoice& chosen,
                                const ExportStrings& strings, const std::u16string& path, SheetTarget& sheet);

}  // namespace konsol
