/*
 * Turns a raw position record into display text and comparable numbers, and keeps the colour rules
 * tested against those numbers. One table ties each field id to its caption, record offset, format
 * and value names; FormatPositionField looks up the row and lets the format decide how the bytes
 * are read. The number it returns is what FilterHolds is meant to compare with a rule. A
 * PositionFilterSet keeps its rules packed at the front of a fixed array.
 */
#include "console/sessions/position_fields.h"

#include <cstdio>
#include <ctime>

#include "common/bytes.h"
#include "console/core/text_utils.h"

namespace kn {
namespace {

// The index in a list is the record value and 0 ends the list: with kNoYes a byte of 0 shows
// string 515 and a byte of 1 shows string 514.
constexpr uint32_t kNoYes[] = {515, 514, 0};
constexpr uint32_t kNames13[] = {660, 661, 662, 663, 664, 665, 666, 667, 0};
constexpr uint32_t kNames19[] = {670, 671, 672, 673, 0};
constexpr uint32_t kNames32[] = {668, 669, 0};

}  // namespace

// Row order differs from the field ids: row 6 holds field 50. Each id from 0 to 62 needs a row,
// because FormatPositionField uses the lookup result without a null test. Ids have to stay unique,
// since the lookup stops at the first match.
const PositionColumn PositionColumnTable[kPositionFieldCount] = {
    {0, 587, 0, 0, nullptr, FmtDeviceId, 0},     {1, 588, 0, 0, nullptr, FmtRecvDate, 32},
    {2, 589, 0, 0, nullptr, FmtRecvTime, 32},    {3, 590, 0, 0, nullptr, FmtHexU8Upper, 40},
    {4, 591, 0, 0, nullptr, FmtDecU16, 44},      {5, 592, 0, 0, nullptr, FmtHexU8Lower, 53},
    {50, 593, 0, 0, nullptr, FmtDecI32, 116},    {6, 594, 0, 1, kNoYes, FmtNamesU8, 76},
    {7, 595, 0, 1, kNoYes, FmtNamesU8, 77},      {8, 596, 0, 0, nullptr, FmtUnitDate, 46},
    {9, 597, 0, 0, nullptr, FmtUnitTime, 50},    {10, 598, 0, 0, nullptr, FmtMicroDeg, 56},
    {11, 599, 0, 0, nullptr, FmtMicroDeg, 60},   {12, 600, 0, 1, nullptr, FmtKmh, 91},
    {13, 601, 0, 1, kNames13, FmtNamesU8, 73},   {43, 602, 0, 1, nullptr, FmtDecU8, 104},
    {44, 603, 0, 1, nullptr, FmtDecU8, 105},     {45, 604, 0, 1, nullptr, FmtDecU8, 106},
    {14, 605, 0, 1, kNoYes, FmtNamesU8, 80},     {15, 606, 0, 1, kNoYes, FmtNamesU8, 74},
    {16, 607, 0, 1, kNoYes, FmtNamesU8, 87},     {46, 608, 0, 1, nullptr, FmtDecU8, 107},
    {17, 609, 0, 1, kNoYes, FmtNamesU8, 75},     {51, 610, 0, 1, nullptr, FmtHexU16, 130},
    {52, 611, 0, 1, nullptr, FmtDecU16, 124},    {53, 612, 0, 1, nullptr, FmtDecU16, 126},
    {54, 613, 0, 1, nullptr, FmtHexU16, 128},    {18, 614, 0, 1, kNoYes, FmtNamesU8, 65},
    {19, 615, 0, 1, kNames19, FmtNamesU8, 88},   {20, 616, 0, 1, kNoYes, FmtNamesU8, 78},
    {47, 617, 0, 1, nullptr, FmtMinU16, 54},     {48, 618, 0, 1, nullptr, FmtSignedU8, 41},
    {55, 619, 0, 1, nullptr, FmtMetresU32, 108}, {56, 620, 0, 1, nullptr, FmtMinU32, 112},
    {21, 621, 0, 1, kNoYes, FmtNamesU8, 64},     {22, 622, 0, 1, nullptr, FmtByte674, 66},
    {23, 623, 0, 1, nullptr, FmtByte674, 67},    {24, 624, 0, 1, nullptr, FmtByte674, 68},
    {25, 625, 0, 1, nullptr, FmtByte674, 69},    {26, 626, 0, 1, nullptr, FmtDecU8, 70},
    {27, 627, 0, 1, nullptr, FmtDecU8, 71},      {28, 628, 0, 1, nullptr, FmtDecU8, 72},
    {49, 629, 0, 1, nullptr, FmtMillivolt, 120}, {29, 630, 0, 1, kNoYes, FmtNamesU8, 81},
    {30, 631, 0, 1, kNoYes, FmtNamesU8, 82},     {31, 632, 0, 1, kNoYes, FmtNamesU8, 83},
    {57, 633, 0, 1, nullptr, FmtMinU16, 122},    {32, 634, 0, 1, kNames32, FmtNamesU8, 90},
    {37, 635, 0, 1, kNoYes, FmtNamesU8, 98},     {38, 636, 0, 1, kNoYes, FmtNamesU8, 99},
    {39, 637, 0, 1, kNoYes, FmtNamesU8, 100},    {40, 638, 0, 1, nullptr, FmtTenthG, 101},
    {41, 639, 0, 1, nullptr, FmtTenthG, 102},    {42, 640, 0, 1, nullptr, FmtTenthG, 103},
    {33, 641, 0, 1, nullptr, FmtDecU32, 92},     {34, 642, 0, 1, nullptr, FmtDecU16, 96},
    {35, 643, 0, 1, kNoYes, FmtNamesU8, 85},     {36, 644, 0, 1, kNoYes, FmtNamesU8, 86},
    {58, 842, 0, 1, nullptr, FmtDecU32, 132},    {59, 843, 0, 1, nullptr, FmtDecU8, 136},
    {60, 844, 0, 1, nullptr, FmtDecU32, 132},    {61, 845, 0, 1, kNoYes, FmtNamesU8, 137},
    {62, 846, 0, 0, nullptr, FmtBytesU16, 138},  {63, 846, 0, 0, nullptr, FmtNone, 0},
};

const PositionColumn* FindPositionColumn(int fieldId) {
  for (const PositionColumn& c : PositionColumnTable)
    if (int(c.fieldId) == fieldId) return &c;
  return nullptr;
}

namespace {

// Local broken-down time of a record's receive stamp; false when it is no calendar time.
bool LocalTime(int64_t t, std::tm* out) {
  // The Windows run time handles 1970 .. 3000-12-31; keep both builds to that range.
  if (t < 0 || t > 32535215999LL) return false;
  std::time_t tt = static_cast<std::time_t>(t);
#if defined(_WIN32)
  // The two run times take the arguments in opposite order and report success differently: 0 here,
  // a non-null pointer below. Both fill the caller's tm instead of a shared static one.
  return localtime_s(out, &tt) == 0;
#else
  return localtime_r(&tt, out) != nullptr;
#endif
}

// Cuts to 99 characters so that the terminator still fits; out must have room for kFieldTextMax
// characters.
void Put(char16_t* out, const std::u16string& text) {
  size_t n = text.size() < size_t(kFieldTextMax - 1) ? text.size() : size_t(kFieldTextMax - 1);
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
}

void PutAscii(char16_t* out, const char* text) {
  std::u16string w;
  // Going through uint8_t stops a char above 0x7F from being sign-extended where char is signed:
  // 0xE9 stays 0x00E9 instead of becoming 0xFFE9.
  for (const char* p = text; *p; ++p) w.push_back(char16_t(uint8_t(*p)));
  Put(out, w);
}

// Walks to the end mark instead of indexing with the value, which comes straight from a record
// byte: 200 in a two-name list gives an empty text, not a read past the array.
std::u16string NameText(const uint32_t* names, uint32_t value, const FieldTextSource& source) {
  for (uint32_t i = 0; names[i] != 0; ++i)
    if (i == value) return source.loadString ? source.loadString(names[i]) : std::u16string();
  return std::u16string();  // past the end of the list
}

}  // namespace

// The result is the raw number behind the text, so filters work in record units. Dates, times and
// coordinates return 0, and their rows are marked as not filterable.
int32_t FormatPositionField(char16_t* out, int fieldId, const uint8_t* r, const FieldTextSource& source) {
  if (fieldId < 0 || fieldId > 62) return 0;
  const PositionColumn* col = FindPositionColumn(fieldId);
  const size_t o = col->offset;
  char buf[64];
  int32_t value = 0;
  // Cases that print nothing, such as a receive stamp outside the calendar range, end up as an
  // empty text.
  buf[0] = 0;
  switch (col->format) {
    case FmtDeviceId:
      value = int32_t(source.currentDeviceId);
      std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(source.currentDeviceId));
      break;
    case FmtRecvDate:
    case FmtRecvTime: {
      std::tm tm{};
      if (LocalTime(Load<int64_t>(r, o), &tm)) {
        if (col->format == FmtRecvDate)
          std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
        else
          std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
      }
      break;
    }
    case FmtHexU8Upper:
      value = r[o];
      std::snprintf(buf, sizeof buf, "%02X", unsigned(value));
      break;
    case FmtHexU8Lower:
      value = r[o];
      std::snprintf(buf, sizeof buf, "%02x", unsigned(value));
      break;
    case FmtDecU8:
      value = r[o];
      std::snprintf(buf, sizeof buf, "%d", int(value));
      break;
    case FmtDecU16:
      value = Get16(r + o);
      std::snprintf(buf, sizeof buf, "%d", int(value));
      break;
    case FmtDecI32:
      value = GetI32(r + o);
      std::snprintf(buf, sizeof buf, "%d", int(value));
      break;
    case FmtHexU16:
      value = Get16(r + o);
      std::snprintf(buf, sizeof buf, "%x", unsigned(value));
      break;
    case FmtNamesU8:
      value = r[o];
      // The number is returned even when it has no name, so a filter can still match it.
      Put(out, NameText(col->names, uint32_t(value), source));
      return value;
    case FmtUnitDate:
      std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", int(Get16(r + o)), int(r[o + 2]), int(r[o + 3]));
      break;
    case FmtUnitTime:
      std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(r[o]), int(r[o + 1]), int(r[o + 2]));
      break;
    case FmtMicroDeg: {
      // The helper writes wchar_t, which is 32 bits wide on many POSIX systems, so the characters
      // are converted one by one to char16_t.
      wchar_t w[32];
      size_t n = FormatMicroDegrees(GetI32(r + o), w, 32);
      Put(out, std::u16string(w, w + n));
      return 0;
    }
    case FmtKmh:
      value = r[o];
      std::snprintf(buf, sizeof buf, "%dkm/h", int(value));
      break;
    case FmtMinU16:
      value = Get16(r + o);
      std::snprintf(buf, sizeof buf, "%dmin", int(value));
      break;
    case FmtSignedU8:
      // A byte of 0xF6 reads as -10.
      value = int8_t(r[o]);
      std::snprintf(buf, sizeof buf, "%0d", int(value));
      break;
    case FmtMetresU32:
      value = int32_t(Get32(r + o));
      std::snprintf(buf, sizeof buf, "%lum", static_cast<unsigned long>(Get32(r + o)));
      break;
    case FmtMinU32:
      value = int32_t(Get32(r + o));
      std::snprintf(buf, sizeof buf, "%lumin", static_cast<unsigned long>(Get32(r + o)));
      break;
    case FmtByte674:
      value = r[o];
      // Only the text differs for 3; the returned value is still 3, so a rule can compare with it.
      if (value == 3) {
        Put(out, source.loadString ? source.loadString(674) : std::u16string());
        return value;
      }
      std::snprintf(buf, sizeof buf, "%d", int(value));
      break;
    case FmtMillivolt:
      value = Get16(r + o);
      // 12034 prints as 12.034v; without the padding to three digits it would read as 12.34. A
      // rule on this field compares millivolts.
      std::snprintf(buf, sizeof buf, "%d.%03dv", int(value / 1000), int(value % 1000));
      break;
    case FmtTenthG:
      value = r[o];
      // 15 prints as 1.5G and compares as 15.
      std::snprintf(buf, sizeof buf, "%d.%dG", int(value / 10), int(value % 10));
      break;
    case FmtDecU32:
      value = int32_t(Get32(r + o));
      std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(Get32(r + o)));
      break;
    case FmtBytesU16:
      value = Get16(r + o);
      std::snprintf(buf, sizeof buf, "%d bytes", int(value));
      break;
    case FmtNone:
      break;
  }
  PutAscii(out, buf);
  return value;
}

// The codes equal the positions in the filter dialog's operator box. With a value of 80 and a
// limit of 80, code 5 holds and code 4 does not; code 0 never holds.
bool FilterHolds(const PositionFilter& f, int32_t v) {
  switch (f.op) {
    case 1:
      return v < f.value;
    case 2:
      return v <= f.value;
    case 3:
      return v == f.value;
    case 4:
      return v > f.value;
    case 5:
      return v >= f.value;
    case 6:
      return v != f.value;
    default:
      return false;
  }
}

// The search runs before the room test, so a field that already has a rule can be changed even
// when all 32 entries are taken.
int PositionFilterSet::Set(int32_t fieldId, int32_t op, int32_t value, uint32_t colour) {
  // count is clamped before it serves as an index, because a whole set can be copied in from a log
  // file's header.
  int n = count < 0 ? 0 : (count > kMaxPositionFilters ? kMaxPositionFilters : count);
  for (int i = 0; i < n; ++i) {
    if (entries[i].fieldId == fieldId) {
      entries[i].op = op;
      entries[i].value = value;
      entries[i].colour = colour;
      return 0;
    }
  }
  if (n >= kMaxPositionFilters) return -1;
  entries[n] = {fieldId, op, value, colour};
  count = n + 1;
  return 0;
}

bool PositionFilterSet::Remove(int32_t fieldId) {
  if (fieldId == -1) {
    count = 0;
    for (PositionFilter& e : entries) e = {};
    return true;
  }
  int n = count < 0 ? 0 : (count > kMaxPositionFilters ? kMaxPositionFilters : count);
  for (int i = 0; i < n; ++i) {
    if (entries[i].fieldId != fieldId) continue;
    // Closes the gap so the used entries stay at the front: removing A from A, B, C leaves B, C
    // and a zeroed entry, with count 2.
    for (int j = i; j + 1 < n; ++j) entries[j] = entries[j + 1];
    entries[n - 1] = {};
    count = n - 1;
    return true;
  }
  return false;
}

// The result points into entries, so a later Set or Remove can change or shift what it refers to.
const PositionFilter* PositionFilterSet::Find(int32_t fieldId) const {
  int n = count < 0 ? 0 : (count > kMaxPositionFilters ? kMaxPositionFilters : count);
  for (int i = 0; i < n; ++i)
    if (entries[i].fieldId == fieldId) return &entries[i];
  return nullptr;
}

}  // namespace kn
