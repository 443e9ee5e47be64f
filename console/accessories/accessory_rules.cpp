/*
 * Turns text into accessory ids and back, and holds the small decisions the list editor asks for.
 * Bytes go through Feed, which cuts them into lines at CR LF; TakeLine passes each finished line
 * to ParseAccessoryLine and keeps the id it yields. The line buffer and its two flags live between
 * calls, so a file may be fed in chunks of any size.
 */
#include "console/accessories/accessory_rules.h"

#include "console/waypoints/decimal_read.h"

namespace kn {

bool ParseAccessoryLine(const std::string& line, uint32_t* id) {
  std::string_view t(line);
  // The type: blanks, then digits.
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  const UnsignedRead type = ReadUnsigned(t.substr(i));
  if (!type.valid || !type.digits || type.value != 1) return false;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  // Then whitespace and the id.
  const size_t gap = i;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  // At least one blank must part the numbers: "1" alone or "1;7" stops here.
  if (i == gap) return false;
  const UnsignedRead value = ReadUnsigned(t.substr(i));
  if (!value.valid || !value.digits) return false;
  *id = value.value;
  return true;
}

void AccessoryImport::TakeLine() {
  uint32_t id;
  if (!overlong_ && !Full() && ParseAccessoryLine(line_, &id)) ids_.push_back(id);
  line_.clear();
  overlong_ = false;
}

void AccessoryImport::Feed(const uint8_t* bytes, size_t n) {
  for (size_t k = 0; k < n && !Full(); ++k) {
    const char c = char(bytes[k]);
    // The flag outlives the call, so a CR ending one chunk still pairs with an LF starting the
    // next.
    if (cr_ && c == '\n') {
      cr_ = false;
      TakeLine();
      continue;
    }
    if (cr_) {  // a lone CR belongs to the line
      if (line_.size() < kMaxImportLine)
        line_ += '\r';
      else
        overlong_ = true;
    }
    cr_ = c == '\r';
    if (cr_) continue;
    if (line_.size() < kMaxImportLine)
      line_ += c;
    else
      overlong_ = true;
  }
}

std::string AccessoryExportText(const uint32_t* ids, size_t count, int type) {
  std::string out;
  // One type digit, a tab, up to ten id digits and CR LF make 14.
  out.reserve(count * 14);
  const std::string head = std::to_string(type) + '\t';
  for (size_t i = 0; i < count; ++i) {
    out += head;
    out += std::to_string(ids[i]);
    out += "\r\n";
  }
  return out;
}

IdEntry ReadIdEntry(const std::u16string& text) {
  const std::u16string_view t(text.data(), text.size() < kMaxEntryChars ? text.size() : kMaxEntryChars);
  // Blanks are not skipped here: a text that does not start with a digit is 0.
  if (!t.empty() && (t[0] < u'0' || t[0] > u'9')) {
    if (t[0] == u'-' || t[0] == u'+') return {false, 0};
    return {true, 0};
  }
  const UnsignedRead r = ReadUnsigned(t);
  return {r.valid, r.value};
}

AccessoryButtons AccessoryButtonStates(int rows, int32_t curFunc, bool modified) {
  // In the order add, clear, write: the first two are the comparisons rows < kMaxAccessoryRows and
  // rows > 0.
  return {rows<kMaxAccessoryRows, rows> 0, curFunc != 0 && modified};
}

int RowAfterDelete(int removed, int rows) {
  if (rows <= 0) return 0;
  // The next row moves up into the gap: with 4 rows left, removing row 1 gives 1, and removing row
  // 4 gives 3, the new last row.
  return removed < rows ? removed : rows - 1;
}

}  // namespace kn
