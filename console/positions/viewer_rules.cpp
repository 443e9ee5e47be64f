/*
 * Holds the decisions behind the position viewers as plain functions of their inputs, so the
 * dialogs have only to apply the results. Menu states follow from a ViewerState, and cell texts
 * and detail rows from a record's presence bits and the field formatter. ColumnChoice is the one
 * type with lasting state: two lists of table rows that together hold each row once. Texts from
 * the language library pass through a small integer-only format parser, which checks a format and
 * then renders it, so a text that does not fit its values is replaced by a fallback.
 */
#include "console/positions/viewer_rules.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/bytes.h"
#include "console/positions/position_detail.h"

namespace kn {
namespace {

std::u16string Ascii(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(char16_t(uint8_t(*s)));
  return out;
}

// A check of -1 leaves the check mark alone, the default for commands that have none.
MenuItemState Item(int command, ItemEnable e, int check = -1) { return {command, e, check}; }
ItemEnable When(bool on) { return on ? ItemEnable::On : ItemEnable::Off; }

}  // namespace

// curFunc 0 means offline. Opening a log and changing columns or filters depend on that state,
// while saving and exporting need only records.
std::vector<MenuItemState> ListViewerMenu(const ViewerState& s) {
  const bool offline = s.curFunc == 0;
  std::vector<MenuItemState> m = {
      Item(CmdPosOpenLog, When(offline)),
      Item(CmdPosSaveLog, When(s.hasRecords)),
      Item(CmdPosKml, When(s.hasRecords)),
      Item(CmdPosCsv, When(s.hasRecords)),
      Item(CmdPosFocusLatest, offline ? ItemEnable::Off : ItemEnable::Keep, s.focusLatest ? 1 : 0),
  };
  if (offline) {
    m.push_back(Item(CmdPosColumns, When(s.hasRecords)));
    m.push_back(Item(CmdPosFilters, When(s.hasRecords)));
    for (int c : {CmdPosRequest, CmdPosRefuse, CmdPosClear, CmdPosClearStore, CmdPosRs232})
      m.push_back(Item(c, ItemEnable::Off));
  } else {
    // Keep passes on the check mark without deciding whether the command is enabled. Online,
    // CmdPosColumns, CmdPosFilters, CmdPosRequest and CmdPosClearStore get no entry in this list.
    m.push_back(Item(CmdPosRefuse, ItemEnable::Keep, s.refuseReports ? 1 : 0));
    m.push_back(Item(CmdPosClear, When(s.hasRecords)));
    m.push_back(Item(CmdPosRs232, When(s.accessoryPort)));
  }
  return m;
}

// Differs from the list viewer in that columns and filters are off in both states; the rest
// follows the same rules.
std::vector<MenuItemState> DetailViewMenu(const ViewerState& s) {
  const bool offline = s.curFunc == 0;
  std::vector<MenuItemState> m = {
      Item(CmdPosOpenLog, When(offline)),
      Item(CmdPosSaveLog, When(s.hasRecords)),
      Item(CmdPosKml, When(s.hasRecords)),
      Item(CmdPosCsv, When(s.hasRecords)),
      Item(CmdPosColumns, ItemEnable::Off),
      Item(CmdPosFilters, ItemEnable::Off),
      Item(CmdPosFocusLatest, offline ? ItemEnable::Off : ItemEnable::Keep, s.focusLatest ? 1 : 0),
  };
  if (offline) {
    for (int c : {CmdPosRequest, CmdPosRefuse, CmdPosClear, CmdPosClearStore, CmdPosRs232})
      m.push_back(Item(c, ItemEnable::Off));
  } else {
    m.push_back(Item(CmdPosRefuse, ItemEnable::Keep, s.refuseReports ? 1 : 0));
    m.push_back(Item(CmdPosClear, When(s.hasRecords)));
    m.push_back(Item(CmdPosRs232, When(s.accessoryPort)));
  }
  return m;
}

std::u16string ViewerTitle(const std::u16string& kept, int32_t records) {
  // Zero and negative counts both give the bare title.
  if (records <= 0) return kept;
  char b[32];
  std::snprintf(b, sizeof b, " - %d positions", int(records));
  return kept + Ascii(b);
}

// A caption shorter than 20 characters, even an empty one, is returned whole, since substr throws
// only when the start lies past the end.
std::u16string KeepTitle(const std::u16string& caption) { return caption.substr(0, 20); }

std::u16string ListCellText(int fieldId, const uint8_t* record, const FieldTextSource& source) {
  // Fields 1 and 2 are formatted whatever their presence bits say.
  if (!FieldPresent(record, fieldId) && fieldId != 1 && fieldId != 2) return u" ---";
  char16_t text[kFieldTextMax];
  text[0] = 0;
  FormatPositionField(text, fieldId, record, source);
  return std::u16string(text);
}

// Ids are bytes and at most 255 are read; a negative count gives an empty result. Repeated ids
// stay repeated here, unlike in ColumnChoice.
std::vector<int> DisplayColumns(const uint8_t* ids, int32_t count) {
  std::vector<int> out;
  if (count > 255) count = 255;
  for (int32_t i = 0; i < count; ++i)
    if (FindPositionColumn(ids[i])) out.push_back(ids[i]);
  return out;
}

std::vector<FieldDetailRow> FieldDetailRows(const uint8_t* record, const PositionFilterSet& filters,
                                            const FieldTextSource& source) {
  std::vector<FieldDetailRow> rows;
  char16_t text[kFieldTextMax];
  for (int i = 0; i < kPositionFieldCount; ++i) {
    const PositionColumn& c = PositionColumnTable[i];
    if (!FieldPresent(record, int(c.fieldId))) continue;
    text[0] = 0;
    // The formatter gives both the text and a number. The filter is tested against the number, so
    // the wording of the text has no effect on colouring.
    const int32_t value = FormatPositionField(text, int(c.fieldId), record, source);
    FieldDetailRow r{i, source.loadString ? source.loadString(c.headerStringId) : std::u16string(),
                     std::u16string(text), false, 0};
    if (const PositionFilter* f = filters.Find(int32_t(c.fieldId)); f && FilterHolds(*f, value)) {
      r.coloured = true;
      r.colour = f->colour;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

namespace {
// Maps a field id to its index in the column table, or -1. ColumnChoice stores these indexes, not
// field ids.
int TableRowOf(int fieldId) {
  for (int i = 0; i < kPositionFieldCount; ++i)
    if (int(PositionColumnTable[i].fieldId) == fieldId) return i;
  return -1;
}
}  // namespace

// `taken` marks the rows already placed. Ids 5, 9, 5 put the rows of 5 and 9 in chosen_ and skip
// the second 5; the rows left unmarked then go to other_, so no row is in both.
ColumnChoice::ColumnChoice(const uint8_t* ids, int32_t count) {
  bool taken[kPositionFieldCount] = {};
  if (count > 255) count = 255;
  for (int32_t i = 0; i < count; ++i) {
    const int row = TableRowOf(ids[i]);
    if (row < 0 || taken[row]) continue;
    taken[row] = true;
    chosen_.push_back(row);
  }
  for (int row = 0; row < kPositionFieldCount; ++row)
    if (!taken[row]) other_.push_back(row);
}

// The row is appended before it is erased, so it is never missing from both lists. An entry sent
// back to other_ stands last there, not at its table place.
int ColumnChoice::Move(std::vector<int>& from, std::vector<int>& to, int i) {
  if (i < 0 || size_t(i) >= from.size()) return i;
  to.push_back(from[size_t(i)]);
  from.erase(from.begin() + i);
  if (from.empty()) return -1;
  // The selection stays at the same index, which is now the next entry. If the last entry was
  // moved it steps back: index 2 of three entries becomes 1.
  return std::min(i, int(from.size()) - 1);
}
int ColumnChoice::ToChosen(int i) { return Move(other_, chosen_, i); }
int ColumnChoice::ToOther(int i) { return Move(chosen_, other_, i); }

int ColumnChoice::Up(int i) {
  // Index 0 has nothing above it, so it is returned unchanged, as is an index outside the list.
  if (i <= 0 || size_t(i) >= chosen_.size()) return i;
  std::swap(chosen_[size_t(i)], chosen_[size_t(i) - 1]);
  return i - 1;
}
int ColumnChoice::Down(int i) {
  if (i < 0 || size_t(i) + 1 >= chosen_.size()) return i;
  std::swap(chosen_[size_t(i)], chosen_[size_t(i) + 1]);
  return i + 1;
}

// Returns the ids in chosen order and in the byte form the constructor takes, so a choice can be
// rebuilt from them.
std::vector<uint8_t> ColumnChoice::ChosenIds() const {
  std::vector<uint8_t> ids;
  for (int row : chosen_) ids.push_back(uint8_t(PositionColumnTable[row].fieldId));
  return ids;
}

const char16_t* const kFilterOperators[7] = {u"---", u"<", u"<=", u"=", u">", u">=", u"<>"};

std::vector<int> FilterableRows() {
  std::vector<int> rows;
  for (int i = 0; i < kPositionFieldCount; ++i)
    if (PositionColumnTable[i].filterable) rows.push_back(i);
  return rows;
}

// The names form an array ended by a zero id, or a null pointer for a row without names. A row
// index outside the table gives an empty result.
std::vector<uint32_t> ValueNames(int tableRow) {
  std::vector<uint32_t> out;
  if (tableRow < 0 || tableRow >= kPositionFieldCount) return out;
  for (const uint32_t* n = PositionColumnTable[tableRow].names; n && *n; ++n) out.push_back(*n);
  return out;
}

// Accepts digits alone: no sign, no spaces. Leading zeros are allowed, so "007" gives 7. On
// failure *value is left as it was.
bool ParseUnsignedText(const std::u16string& text, uint32_t* value) {
  if (text.empty() || text.size() > 99) return false;
  uint64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + uint64_t(c - u'0');
    // Testing after each digit keeps v within 32 bits before the next multiplication, so even 99
    // digits cannot overflow the 64-bit sum.
    if (v > 0xFFFFFFFFull) return false;
  }
  *value = uint32_t(v);
  return true;
}

std::vector<CellRow> CellRows(const uint8_t* r) {
  std::vector<CellRow> rows;
  // Forty-six entries of 12 bytes from 152 end at 704, the lead byte of the event block.
  const int n = std::min<int>(r[146], 46);  // the record has room for 46
  for (int i = 0; i < n; ++i) {
    const uint8_t* e = r + 152 + 12 * i;
    // The last column is a byte stored with an offset of 110, so 40 shows as -70. The first column
    // numbers the rows from 1.
    rows.push_back({{i + 1, Get16(e + 4), Get16(e + 6), Get16(e + 8), int32_t(Get32(e)), int32_t(e[10]) - 110}});
  }
  return rows;
}

// The user types an inclusive last index, while the result holds an exclusive end. With a ring
// from 100 to 200, the texts "100" and "199" give first 100 and end 200. Texts that do not parse,
// or exceed 65535, leave the result invalid.
DownloadRange CheckDownloadRange(uint16_t F, uint16_t L, const std::u16string& firstText,
                                 const std::u16string& lastText) {
  DownloadRange out;
  uint32_t a = 0, last = 0;
  if (!ParseUnsignedText(firstText, &a) || !ParseUnsignedText(lastText, &last)) return out;
  if (a > 0xFFFF || last > 0xFFFF) return out;
  const uint32_t e = last + 1 > 0xFFFF ? 0 : last + 1;
  bool valid;
  if (F < L) {
    // Compared unwrapped: a last index of 65535 ends past the ring, not at index 0.
    const uint32_t end = last + 1;
    valid = F <= a && a <= L && F <= end && end <= L && end >= a;
  } else {
    // With F at or above L the stored part wraps past 65535, and the indexes strictly between L
    // and F are not stored. When F equals L there is no such gap, and only the order test below
    // can refuse a range.
    auto inGap = [&](uint32_t x) { return L < x && x < F; };
    // Both ends must also follow each other in ring order from the first index.
    const uint16_t da = uint16_t(a - F), de = uint16_t(e - F);
    valid = !inGap(a) && !inGap(e) && da <= de;
  }
  if (!valid) return out;
  out.valid = true;
  out.first = uint16_t(a);
  out.end = uint16_t(e);
  return out;
}

namespace {

// One parsed printf conversion. A precision of -1 means none was given, which differs from a
// precision of 0.
struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0, precision = -1;
  char16_t conv = 0;
};

// Parses one conversion after '%'; false for anything but an integer conversion.
bool ParseSpec(const std::u16string& f, size_t* i, Spec* s) {
  // Parsing works on a copy of the index, and *i moves past the conversion only on success. On
  // entry *i is the character after the percent sign.
  size_t k = *i;
  for (; k < f.size(); ++k) {
    const char16_t c = f[k];
    if (c == u'-')
      s->left = true;
    else if (c == u'+')
      s->plus = true;
    else if (c == u' ')
      s->space = true;
    else if (c == u'#')
      s->alt = true;
    else if (c == u'0')
      s->zero = true;
    else
      break;
  }
  // Leading zeros were already taken as flags, so "05" is the zero flag with width 5. Width and
  // precision are capped at 64, which bounds the output and keeps the sum from overflowing on long
  // digit runs.
  for (; k < f.size() && f[k] >= u'0' && f[k] <= u'9'; ++k) s->width = std::min(s->width * 10 + (f[k] - u'0'), 64);
  if (k < f.size() && f[k] == u'.') {
    s->precision = 0;
    for (++k; k < f.size() && f[k] >= u'0' && f[k] <= u'9'; ++k)
      s->precision = std::min(s->precision * 10 + (f[k] - u'0'), 64);
  }
  while (k < f.size() && (f[k] == u'h' || f[k] == u'l')) ++k;
  // Reached when the text ends inside a conversion, as with a lone percent sign at the end. A star
  // is refused just below, because it is not among the accepted letters.
  if (k >= f.size()) return false;
  const char16_t c = f[k];
  if (c != u'd' && c != u'i' && c != u'u' && c != u'x' && c != u'X' && c != u'o') return false;
  s->conv = c;
  *i = k + 1;
  return true;
}

// Follows the rules of C's printf for integers, built by hand so that a text from the language
// library is never passed to printf itself. h and l are parsed but have no effect: the value is
// cut to 32 bits.
std::u16string Render(const Spec& s, int64_t value) {
  std::string digits;
  bool negative = false;
  if (s.conv == u'd' || s.conv == u'i') {
    // Holding the 32-bit value in 64 bits lets the lowest int32 be negated.
    int64_t v = int32_t(value);
    negative = v < 0;
    digits = std::to_string(negative ? -v : v);
  } else {
    const uint32_t v = uint32_t(value);
    char b[16];
    std::snprintf(b, sizeof b, s.conv == u'u' ? "%u" : s.conv == u'o' ? "%o" : s.conv == u'x' ? "%x" : "%X", v);
    digits = b;
  }
  if (s.precision >= 0) {
    // As in C, the value 0 with precision 0 has no digits.
    if (s.precision == 0 && digits == "0") digits.clear();
    if (int(digits.size()) < s.precision) digits.insert(0, size_t(s.precision) - digits.size(), '0');
  }
  std::string prefix;
  if (negative)
    prefix = "-";
  else if ((s.conv == u'd' || s.conv == u'i') && s.plus)
    prefix = "+";
  else if ((s.conv == u'd' || s.conv == u'i') && s.space)
    prefix = " ";
  if (s.alt && (s.conv == u'x' || s.conv == u'X') && uint32_t(value) != 0) prefix += s.conv == u'x' ? "0x" : "0X";
  // The leading zero is added after the precision step, and only if that step did not already put
  // one there.
  if (s.alt && s.conv == u'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
  std::string body = prefix + digits;
  const int pad = s.width - int(body.size());
  if (pad > 0) {
    if (s.left)
      body.append(size_t(pad), ' ');
    else if (s.zero && s.precision < 0)
      body.insert(prefix.size(), size_t(pad), '0');
    else
      body.insert(0, size_t(pad), ' ');
  }
  return Ascii(body.c_str());
}

}  // namespace

// Walks the text the same way FormatInts does. The two must stay in step, or a format accepted
// here would take the wrong number of values there.
bool IntFormatMatches(const std::u16string& f, size_t count) {
  size_t n = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') continue;
    if (i + 1 < f.size() && f[i + 1] == u'%') {
      ++i;
      continue;
    }
    ++i;
    Spec s;
    if (!ParseSpec(f, &i, &s)) return false;
    // ParseSpec leaves i just past the conversion; stepping back makes up for the loop's own
    // increment, which would otherwise skip one character.
    --i;
    ++n;
  }
  return n == count;
}

std::u16string FormatInts(const std::u16string& format, const std::u16string& fallback,
                          const std::vector<int64_t>& values) {
  const std::u16string& f = IntFormatMatches(format, values.size()) ? format : fallback;
  std::u16string out;
  size_t arg = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != u'%') {
      out.push_back(f[i]);
      continue;
    }
    if (i + 1 < f.size() && f[i + 1] == u'%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    ++i;
    Spec s;
    if (!ParseSpec(f, &i, &s)) break;  // only a fallback that does not match gets here
    --i;
    // A fallback with more conversions than values gets 0 for the missing ones; surplus values are
    // ignored.
    out += Render(s, arg < values.size() ? values[arg] : 0);
    ++arg;
  }
  return out;
}

std::u16string RecordLine(const std::u16string& format887, const uint8_t* r) {
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const int64_t t = Load<int64_t>(r, 32);
  // A stamp that is no calendar time shows zeros.
  if (t >= 0 && t <= 32535215999LL) {
    std::tm tm{};
    std::time_t tt = static_cast<std::time_t>(t);
#if defined(_WIN32)
    // The two platform calls take their arguments in opposite order and report success
    // differently, hence the common `ok`.
    const bool ok = localtime_s(&tm, &tt) == 0;
#else
    const bool ok = localtime_r(&tt, &tm) != nullptr;
#endif
    if (ok) {
      // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
      year = tm.tm_year + 1900;
      month = tm.tm_mon + 1;
      day = tm.tm_mday;
      hour = tm.tm_hour;
      minute = tm.tm_min;
      second = tm.tm_sec;
    }
  }
  // The fallback has seven conversions for the seven values: sequence 42 at 2024-01-05 07:08:09
  // local time gives "00042  2024-01-05 07:08:09". A language text needs seven integer conversions
  // too, in this order, or the fallback is used.
  return FormatInts(format887, u"%05d  %04d-%02d-%02d %02d:%02d:%02d",
                    {Get16(r + 44), year, month, day, hour, minute, second});
}

}  // namespace kn
