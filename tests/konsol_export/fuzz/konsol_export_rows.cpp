// Rows as the library hands them out are outside input: any bytes, texts without their
// terminators, any entry count. Every cell text and the CSV stay within the rows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "legacy/console/export/export_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The input repeated over the row, so every field and entry sees its bytes.
  std::vector<kn::PositionRow> rows(1);
  for (size_t i = 0; i < kn::kPositionRowSize; ++i) rows[0].bytes[i] = data[i % size];
  const kn::PositionRowSet set{1, rows.data()};
  konsol::ColumnChoice chosen;
  for (size_t c = 0; c < konsol::kExportColumnCount; ++c) chosen[c] = (data[c % size] & 1) != 0;
  chosen[konsol::kAccessoryColumn] = true;
  auto strings = [](uint32_t) { return std::u16string(u"h"); };
  auto ansi = [](const std::u16string& t) { return std::string(t.size(), 'x'); };
  const std::string csv = konsol::BuildPositionsCsv(set, chosen, strings, ansi);
  if (csv.empty()) __builtin_trap();
  for (size_t e = 0; e < konsol::AccessoryEntryCount(rows[0]); ++e)
    if (konsol::AccessoryCellText(rows[0], e, strings).size() >= konsol::kCellTextChars) __builtin_trap();
  return 0;
}
