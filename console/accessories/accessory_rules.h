#pragma once
// The accessory id list editor's rules: the text file (one "type<TAB>id" line per id, CR LF),
// the typed id, the buttons, and where the selection goes after a delete.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kn {

constexpr int kMaxAccessoryRows = 5000;
constexpr size_t kMaxEntryChars = 100;
// A line is judged by its first bytes; one longer than this is not an id line.
constexpr size_t kMaxImportLine = 256;

// Reads an id file as a stream: lines ending in CR LF whose two numbers were read and whose
// type is 1; a sign or an id past 32 bits skips the line; a last line without CR LF is not
// read; reading stops at 5000 ids.
class AccessoryImport {
 public:
  void Feed(const uint8_t* bytes, size_t n);
  bool Full() const { return ids_.size() >= size_t(kMaxAccessoryRows); }
  const std::vector<uint32_t>& Ids() const { return ids_; }

 private:
  void TakeLine();
  std::vector<uint32_t> ids_;
  std::string line_;
  bool overlong_ = false;
  bool cr_ = false;  // the byte before was CR
};
// One line without its CR LF: the id when the line carries one.
bool ParseAccessoryLine(const std::string& line, uint32_t* id);

// "%d\t%lu\r\n" per id.
std::string AccessoryExportText(const uint32_t* ids, size_t count, int type);

// The typed id. Mode 2 with the same id changes nothing; text that starts without a digit
// is 0; a sign or more than 32 bits enters nothing.
struct IdEntry {
  bool valid;
  uint32_t id;
};
IdEntry ReadIdEntry(const std::u16string& text);

struct AccessoryButtons {
  bool add, clear, write;
};
AccessoryButtons AccessoryButtonStates(int rows, int32_t curFunc, bool modified);

// The current row after the row at `removed` left a list that now holds `rows`.
int RowAfterDelete(int removed, int rows);

}  // namespace kn
