#pragma once
// CSV export of position records: the ticked columns of the field table, one line per
// record, every field followed by a comma, CR LF line ends, ANSI text.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/sessions/position_fields.h"

namespace kn {

// Wide text into the ANSI code page.
using AnsiConverter = std::function<std::string(const std::u16string&)>;
// Host fallback: ASCII as it is, anything else as '?'.
std::string AsciiOnly(const std::u16string& text);

// A field as CSV text: quoted (quotes doubled) only when it holds a comma, a quote or a
// line break, so such texts cannot shift the columns.
std::string CsvField(const std::string& text);

// `rows` are PositionColumnTable row indexes in table order.
std::string CsvHeaderLine(const std::vector<int>& rows, const FieldTextSource& source, const AnsiConverter& ansi);
std::string CsvRecordLine(const std::vector<int>& rows, const uint8_t* record, const FieldTextSource& source,
                          const AnsiConverter& ansi);

// Yields the next record (false at the end).
using RecordSource = std::function<bool(const uint8_t** record)>;

// Writes the header and every record to a wide path; false when the file could not be
// written whole (an existing file is then kept).
bool WriteCsv(const char16_t* path, const std::vector<int>& rows, const RecordSource& next,
              const FieldTextSource& source, const AnsiConverter& ansi);

// The path with ".csv" / ".kml" appended unless its last four characters are exactly that.
std::u16string WithExtension(const std::u16string& path, const std::u16string& dotExtension);
// A log path with its last three characters replaced by the extension ("csv", "kml");
// empty for a path shorter than three characters.
std::u16string ExportNameFromLog(const std::u16string& logPath, const std::u16string& extension);

}  // namespace kn
