/*
 * Turns position records into CSV text and writes it through ExportFile. The header and the record
 * lines walk the same row list with the same validity test, which keeps the columns aligned.
 * WriteCsv pulls records from a callback, gathers their lines into chunks and commits at the end.
 */
#include "console/positions/csv_writer.h"

#include "console/positions/export_file.h"

namespace kn {

std::string AsciiOnly(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  // Works per UTF-16 unit, so a character outside the basic plane becomes two question marks.
  for (char16_t c : text) out.push_back(c < 0x80 ? char(c) : '?');
  return out;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

namespace {
std::u16string Loaded(const FieldTextSource& source, uint32_t id) {
  // Calling an empty std::function would throw, so a missing loader gives empty text.
  return source.loadString ? source.loadString(id) : std::u16string();
}
bool ValidRow(int row) { return row >= 0 && row < kPositionFieldCount; }
}  // namespace

std::string CsvHeaderLine(const std::vector<int>& rows, const FieldTextSource& source, const AnsiConverter& ansi) {
  std::string line;
  for (int row : rows) {
    if (!ValidRow(row)) continue;
    line += CsvField(ansi(Loaded(source, PositionColumnTable[row].headerStringId)));
    line += ',';
  }
  line += "\r\n";
  return line;
}

std::string CsvRecordLine(const std::vector<int>& rows, const uint8_t* record, const FieldTextSource& source,
                          const AnsiConverter& ansi) {
  std::string line;
  char16_t text[kFieldTextMax];
  for (int row : rows) {
    if (!ValidRow(row)) continue;
    text[0] = 0;  // some fields write nothing
    FormatPositionField(text, int(PositionColumnTable[row].fieldId), record, source);
    line += CsvField(ansi(std::u16string(text)));
    line += ',';
  }
  line += "\r\n";
  return line;
}

bool WriteCsv(const char16_t* path, const std::vector<int>& rows, const RecordSource& next,
              const FieldTextSource& source, const AnsiConverter& ansi) {
  if (!path) return false;
  ExportFile out{std::u16string(path)};
  if (!out.ok()) return false;
  out.Write(CsvHeaderLine(rows, source, ansi));
  std::string chunk;
  const uint8_t* record = nullptr;
  while (next(&record)) {
    // Each record is formatted before the next one is requested, so the source may reuse its
    // buffer.
    chunk += CsvRecordLine(rows, record, source, ansi);
    // Limits the memory used by a long export; a chunk exceeds the limit by less than one line.
    if (chunk.size() > 60000) {
      out.Write(chunk);
      chunk.clear();
    }
  }
  out.Write(chunk);
  return out.Commit();
}

std::u16string WithExtension(const std::u16string& path, const std::u16string& dotExtension) {
  // The comparison is case-sensitive: "A.CSV" with ".csv" becomes "A.CSV.csv".
  if (path.size() >= dotExtension.size() &&
      path.compare(path.size() - dotExtension.size(), dotExtension.size(), dotExtension) == 0)
    return path;
  return path + dotExtension;
}

std::u16string ExportNameFromLog(const std::u16string& logPath, const std::u16string& extension) {
  if (logPath.size() < 3) return std::u16string();
  // The dot stays in place, so "trip.log" with "csv" gives "trip.csv".
  return logPath.substr(0, logPath.size() - 3) + extension;
}

}  // namespace kn
