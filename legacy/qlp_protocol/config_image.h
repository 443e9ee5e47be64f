/*
 * Describes every byte of a packed configuration image in one constexpr table, so that code can
 * read, write or compare a field by its row instead of through struct members. A row gives the
 * place and kind of a field; the accessors take the image's start and a row and work out the
 * address themselves. Compile-time checks prove that the rows cover the image without gap or
 * overlap, and the row search relies on the order they prove. Changing a width therefore means
 * moving every later offset, and with it the file layout.
 */
#pragma once
// ConfigImage: a legacy unit's configuration as one packed 2336-byte record. The legacy
// console stores it raw in its .cfg files, so this table is a file layout as well: every row
// is a field at a fixed offset with its width, kind and the parameter id (and sub-index) a
// write sends it under (id 0: never written).
#include <cstddef>
#include <cstdint>

#include "common/code_page.h"

namespace qlp {

// Equals the last row's offset plus its width, 2335 + 1; TilesImage fails the build when the two
// part.
constexpr size_t kConfigImageSize = 2336;

// A plain byte array, because many fields sit at odd offsets (a u16 at 685, a u32 at 887) where
// ordinary struct members would bring in padding.
struct ConfigImage {
  uint8_t bytes[kConfigImageSize];
};
// The record is stored raw, so its size in memory must be exactly its size in the file.
static_assert(sizeof(ConfigImage) == kConfigImageSize);

// The kind decides which accessor works on a row and which widths KindFitsWidth allows. A new kind
// needs a case there, and one in IsTextKind if it holds characters.
enum class FieldKind : uint8_t {
  kUnused,  // a gap no field uses
  kU8,
  kU16,
  kU32,
  kText,      // wide text of (width - 2) / 2 characters and its terminator
  kTextFull,  // wide text filling the field, no terminator
  kHex,       // 32 hex digits of 16 bytes, as a terminated wide text
};

// Marks a row without a sub-index. Zero can't serve for this, since 0 is a real sub-index in the
// rows of ids 6 and 90.
constexpr uint8_t kNoSub = 0xFF;

// Offset and width count bytes, not characters. Both need 16 bits: offsets run up to 2335 and the
// widest field has 202 bytes.
struct ImageField {
  uint16_t offset;
  uint16_t width;
  FieldKind kind;
  uint8_t id;
  uint8_t sub;
};

// An id doesn't identify a row, and neither does an id with its sub-index: id 5 is on three text
// rows, {6, 0} is on a text at 412 and a number at 672, and {90, 1} is on ten rows in succession.
// Ids don't rise with the offset either; 41 at offset 878 comes before 29 at 891. Only the offset
// is unique, which is why lookups go by it. A new row must be put at its place in offset order,
// not at its id's.
inline constexpr ImageField kConfigImageFields[] = {
    {0, 4, FieldKind::kU32, 0, kNoSub},        {4, 1, FieldKind::kU8, 0, kNoSub},
    {5, 18, FieldKind::kText, 1, kNoSub},      {23, 18, FieldKind::kText, 2, kNoSub},
    {41, 18, FieldKind::kText, 3, kNoSub},     {59, 18, FieldKind::kText, 0, kNoSub},
    {77, 1, FieldKind::kU8, 4, kNoSub},        {78, 202, FieldKind::kText, 5, kNoSub},
    {280, 66, FieldKind::kText, 5, kNoSub},    {346, 66, FieldKind::kText, 5, kNoSub},
    {412, 130, FieldKind::kText, 6, 0},        {542, 130, FieldKind::kText, 6, 1},
    {672, 2, FieldKind::kU16, 6, 0},           {674, 2, FieldKind::kU16, 6, 1},
    {676, 2, FieldKind::kU16, 7, kNoSub},      {678, 2, FieldKind::kU16, 8, kNoSub},
    {680, 2, FieldKind::kU16, 9, kNoSub},      {682, 2, FieldKind::kU16, 10, kNoSub},
    {684, 1, FieldKind::kU8, 11, kNoSub},      {685, 2, FieldKind::kU16, 11, kNoSub},
    {687, 2, FieldKind::kU16, 12, kNoSub},     {689, 2, FieldKind::kU16, 13, kNoSub},
    {691, 2, FieldKind::kU16, 14, kNoSub},     {693, 1, FieldKind::kU8, 15, kNoSub},
    {694, 2, FieldKind::kU16, 16, kNoSub},     {696, 2, FieldKind::kU16, 17, kNoSub},
    {698, 2, FieldKind::kU16, 18, kNoSub},     {700, 2, FieldKind::kU16, 19, kNoSub},
    {702, 2, FieldKind::kU16, 19, kNoSub},     {704, 66, FieldKind::kText, 20, kNoSub},
    {770, 34, FieldKind::kText, 21, kNoSub},   {804, 1, FieldKind::kU8, 22, kNoSub},
    {805, 1, FieldKind::kU8, 22, kNoSub},      {806, 1, FieldKind::kU8, 23, kNoSub},
    {807, 1, FieldKind::kU8, 24, kNoSub},      {808, 1, FieldKind::kU8, 25, kNoSub},
    {809, 2, FieldKind::kU16, 27, kNoSub},     {811, 1, FieldKind::kU8, 26, kNoSub},
    {812, 66, FieldKind::kHex, 28, kNoSub},    {878, 1, FieldKind::kU8, 41, kNoSub},
    {879, 1, FieldKind::kU8, 42, kNoSub},      {880, 1, FieldKind::kU8, 43, kNoSub},
    {881, 1, FieldKind::kU8, 44, kNoSub},      {882, 1, FieldKind::kU8, 46, kNoSub},
    {883, 2, FieldKind::kU16, 45, kNoSub},     {885, 2, FieldKind::kUnused, 0, kNoSub},
    {887, 4, FieldKind::kU32, 0, kNoSub},      {891, 1, FieldKind::kU8, 29, kNoSub},
    {892, 1, FieldKind::kU8, 39, kNoSub},      {893, 1, FieldKind::kU8, 38, kNoSub},
    {894, 1, FieldKind::kU8, 30, kNoSub},      {895, 1, FieldKind::kU8, 31, 1},
    {896, 1, FieldKind::kU8, 31, 2},           {897, 1, FieldKind::kU8, 31, 3},
    {898, 1, FieldKind::kU8, 31, 4},           {899, 1, FieldKind::kU8, 33, kNoSub},
    {900, 1, FieldKind::kU8, 34, kNoSub},      {901, 1, FieldKind::kU8, 40, kNoSub},
    {902, 4, FieldKind::kU32, 37, kNoSub},     {906, 1, FieldKind::kU8, 48, kNoSub},
    {907, 4, FieldKind::kU32, 47, kNoSub},     {911, 1, FieldKind::kU8, 49, kNoSub},
    {912, 1, FieldKind::kU8, 52, kNoSub},      {913, 1, FieldKind::kU8, 54, kNoSub},
    {914, 1, FieldKind::kU8, 53, kNoSub},      {915, 1, FieldKind::kU8, 57, kNoSub},
    {916, 1, FieldKind::kU8, 58, kNoSub},      {917, 1, FieldKind::kU8, 60, kNoSub},
    {918, 1, FieldKind::kU8, 61, kNoSub},      {919, 4, FieldKind::kU32, 0, kNoSub},
    {923, 4, FieldKind::kU32, 0, kNoSub},      {927, 4, FieldKind::kU32, 0, kNoSub},
    {931, 4, FieldKind::kU32, 0, kNoSub},      {935, 1, FieldKind::kU8, 63, kNoSub},
    {936, 1, FieldKind::kU8, 63, kNoSub},      {937, 1, FieldKind::kU8, 63, kNoSub},
    {938, 1, FieldKind::kU8, 63, kNoSub},      {939, 1, FieldKind::kU8, 63, kNoSub},
    {940, 1, FieldKind::kU8, 63, kNoSub},      {941, 1, FieldKind::kU8, 63, kNoSub},
    {942, 1, FieldKind::kU8, 63, kNoSub},      {943, 1, FieldKind::kU8, 63, kNoSub},
    {944, 1, FieldKind::kU8, 64, kNoSub},      {945, 1, FieldKind::kU8, 64, kNoSub},
    {946, 1, FieldKind::kU8, 64, kNoSub},      {947, 2, FieldKind::kU16, 65, kNoSub},
    {949, 1, FieldKind::kU8, 67, kNoSub},      {950, 1, FieldKind::kU8, 68, kNoSub},
    {951, 1, FieldKind::kU8, 69, kNoSub},      {952, 1, FieldKind::kU8, 71, kNoSub},
    {953, 1, FieldKind::kU8, 72, kNoSub},      {954, 1, FieldKind::kU8, 73, kNoSub},
    {955, 1, FieldKind::kU8, 74, kNoSub},      {956, 2, FieldKind::kU16, 75, kNoSub},
    {958, 2, FieldKind::kU16, 76, kNoSub},     {960, 2, FieldKind::kU16, 77, kNoSub},
    {962, 1, FieldKind::kU8, 78, kNoSub},      {963, 1, FieldKind::kU8, 79, kNoSub},
    {964, 1, FieldKind::kU8, 80, kNoSub},      {965, 1, FieldKind::kU8, 81, kNoSub},
    {966, 1, FieldKind::kU8, 82, kNoSub},      {967, 66, FieldKind::kText, 86, kNoSub},
    {1033, 34, FieldKind::kText, 85, 1},       {1067, 34, FieldKind::kText, 85, 2},
    {1101, 34, FieldKind::kText, 85, 3},       {1135, 1, FieldKind::kU8, 83, kNoSub},
    {1136, 2, FieldKind::kU16, 84, kNoSub},    {1138, 1, FieldKind::kU8, 89, kNoSub},
    {1139, 1, FieldKind::kU8, 88, kNoSub},     {1140, 1, FieldKind::kU8, 91, kNoSub},
    {1141, 1, FieldKind::kU8, 92, kNoSub},     {1142, 40, FieldKind::kTextFull, 90, 1},
    {1182, 40, FieldKind::kTextFull, 90, 1},   {1222, 40, FieldKind::kTextFull, 90, 1},
    {1262, 40, FieldKind::kTextFull, 90, 1},   {1302, 40, FieldKind::kTextFull, 90, 1},
    {1342, 40, FieldKind::kTextFull, 90, 1},   {1382, 40, FieldKind::kTextFull, 90, 1},
    {1422, 40, FieldKind::kTextFull, 90, 1},   {1462, 40, FieldKind::kTextFull, 90, 1},
    {1502, 40, FieldKind::kTextFull, 90, 1},   {1542, 40, FieldKind::kTextFull, 90, 0},
    {1582, 40, FieldKind::kTextFull, 90, 0},   {1622, 130, FieldKind::kText, 6, 2},
    {1752, 2, FieldKind::kU16, 6, 2},          {1754, 1, FieldKind::kU8, 93, kNoSub},
    {1755, 1, FieldKind::kU8, 96, kNoSub},     {1756, 2, FieldKind::kU16, 97, kNoSub},
    {1758, 1, FieldKind::kU8, 94, kNoSub},     {1759, 1, FieldKind::kU8, 99, kNoSub},
    {1760, 38, FieldKind::kText, 95, kNoSub},  {1798, 1, FieldKind::kU8, 100, kNoSub},
    {1799, 1, FieldKind::kU8, 101, kNoSub},    {1800, 1, FieldKind::kU8, 102, kNoSub},
    {1801, 1, FieldKind::kU8, 103, kNoSub},    {1802, 1, FieldKind::kU8, 104, kNoSub},
    {1803, 1, FieldKind::kU8, 105, kNoSub},    {1804, 2, FieldKind::kU16, 105, kNoSub},
    {1806, 2, FieldKind::kU16, 106, kNoSub},   {1808, 1, FieldKind::kU8, 107, kNoSub},
    {1809, 1, FieldKind::kU8, 109, kNoSub},    {1810, 1, FieldKind::kU8, 108, kNoSub},
    {1811, 1, FieldKind::kU8, 110, kNoSub},    {1812, 1, FieldKind::kU8, 111, kNoSub},
    {1813, 1, FieldKind::kU8, 112, kNoSub},    {1814, 1, FieldKind::kU8, 112, kNoSub},
    {1815, 1, FieldKind::kU8, 112, kNoSub},    {1816, 1, FieldKind::kU8, 113, kNoSub},
    {1817, 1, FieldKind::kU8, 114, kNoSub},    {1818, 202, FieldKind::kText, 117, kNoSub},
    {2020, 66, FieldKind::kText, 117, kNoSub}, {2086, 66, FieldKind::kText, 117, kNoSub},
    {2152, 66, FieldKind::kHex, 116, kNoSub},  {2218, 1, FieldKind::kU8, 115, kNoSub},
    {2219, 1, FieldKind::kU8, 109, kNoSub},    {2220, 1, FieldKind::kU8, 112, kNoSub},
    {2221, 1, FieldKind::kU8, 119, kNoSub},    {2222, 1, FieldKind::kU8, 118, kNoSub},
    {2223, 1, FieldKind::kU8, 118, kNoSub},    {2224, 1, FieldKind::kU8, 118, kNoSub},
    {2225, 1, FieldKind::kU8, 122, kNoSub},    {2226, 1, FieldKind::kU8, 121, kNoSub},
    {2227, 1, FieldKind::kU8, 120, kNoSub},    {2228, 1, FieldKind::kU8, 120, kNoSub},
    {2229, 1, FieldKind::kU8, 120, kNoSub},    {2230, 1, FieldKind::kU8, 123, kNoSub},
    {2231, 1, FieldKind::kU8, 124, kNoSub},    {2232, 2, FieldKind::kU16, 125, kNoSub},
    {2234, 1, FieldKind::kU8, 128, kNoSub},    {2235, 1, FieldKind::kU8, 129, kNoSub},
    {2236, 1, FieldKind::kU8, 130, kNoSub},    {2237, 1, FieldKind::kU8, 131, kNoSub},
    {2238, 1, FieldKind::kU8, 131, kNoSub},    {2239, 1, FieldKind::kU8, 131, kNoSub},
    {2240, 1, FieldKind::kU8, 132, kNoSub},    {2241, 1, FieldKind::kU8, 132, kNoSub},
    {2242, 1, FieldKind::kU8, 132, kNoSub},    {2243, 1, FieldKind::kU8, 132, kNoSub},
    {2244, 1, FieldKind::kU8, 133, kNoSub},    {2245, 1, FieldKind::kU8, 134, kNoSub},
    {2246, 1, FieldKind::kU8, 135, kNoSub},    {2247, 1, FieldKind::kU8, 136, kNoSub},
    {2248, 34, FieldKind::kText, 137, kNoSub}, {2282, 1, FieldKind::kU8, 138, kNoSub},
    {2283, 1, FieldKind::kU8, 138, kNoSub},    {2284, 1, FieldKind::kU8, 138, kNoSub},
    {2285, 1, FieldKind::kU8, 139, kNoSub},    {2286, 1, FieldKind::kU8, 140, kNoSub},
    {2287, 1, FieldKind::kU8, 141, kNoSub},    {2288, 1, FieldKind::kU8, 142, kNoSub},
    {2289, 1, FieldKind::kU8, 143, kNoSub},    {2290, 1, FieldKind::kU8, 144, kNoSub},
    {2291, 1, FieldKind::kU8, 145, kNoSub},    {2292, 1, FieldKind::kU8, 147, kNoSub},
    {2293, 1, FieldKind::kU8, 148, kNoSub},    {2294, 1, FieldKind::kU8, 149, kNoSub},
    {2295, 1, FieldKind::kU8, 150, kNoSub},    {2296, 1, FieldKind::kU8, 151, kNoSub},
    {2297, 1, FieldKind::kU8, 152, kNoSub},    {2298, 1, FieldKind::kU8, 153, kNoSub},
    {2299, 1, FieldKind::kU8, 154, kNoSub},    {2300, 1, FieldKind::kU8, 155, kNoSub},
    {2301, 1, FieldKind::kU8, 156, kNoSub},    {2302, 1, FieldKind::kU8, 157, kNoSub},
    {2303, 1, FieldKind::kU8, 158, kNoSub},    {2304, 1, FieldKind::kU8, 159, kNoSub},
    {2305, 1, FieldKind::kU8, 160, kNoSub},    {2306, 1, FieldKind::kU8, 160, kNoSub},
    {2307, 1, FieldKind::kU8, 161, kNoSub},    {2308, 1, FieldKind::kU8, 161, kNoSub},
    {2309, 1, FieldKind::kU8, 162, kNoSub},    {2310, 1, FieldKind::kU8, 163, kNoSub},
    {2311, 1, FieldKind::kU8, 164, kNoSub},    {2312, 1, FieldKind::kU8, 166, 1},
    {2313, 1, FieldKind::kU8, 166, 2},         {2314, 1, FieldKind::kU8, 166, 3},
    {2315, 1, FieldKind::kU8, 167, kNoSub},    {2316, 1, FieldKind::kU8, 168, kNoSub},
    {2317, 1, FieldKind::kU8, 168, kNoSub},    {2318, 1, FieldKind::kU8, 168, kNoSub},
    {2319, 1, FieldKind::kU8, 171, kNoSub},    {2320, 1, FieldKind::kU8, 171, kNoSub},
    {2321, 1, FieldKind::kU8, 172, kNoSub},    {2322, 1, FieldKind::kU8, 172, kNoSub},
    {2323, 1, FieldKind::kU8, 173, kNoSub},    {2324, 1, FieldKind::kU8, 171, kNoSub},
    {2325, 1, FieldKind::kU8, 175, kNoSub},    {2326, 1, FieldKind::kU8, 176, kNoSub},
    {2327, 1, FieldKind::kU8, 178, kNoSub},    {2328, 1, FieldKind::kU8, 178, kNoSub},
    {2329, 1, FieldKind::kU8, 178, kNoSub},    {2330, 1, FieldKind::kU8, 183, kNoSub},
    {2331, 2, FieldKind::kU16, 184, kNoSub},   {2333, 1, FieldKind::kU8, 185, kNoSub},
    {2334, 1, FieldKind::kU8, 186, kNoSub},    {2335, 1, FieldKind::kU8, 187, kNoSub},
};

// Taken from the array, so that rows can be split or joined without a count to keep in step.
inline constexpr size_t kConfigImageFieldCount = sizeof(kConfigImageFields) / sizeof(kConfigImageFields[0]);

// Hex rows count as text: their digits are stored as wide characters, and the text accessors
// handle them unchanged.
constexpr bool IsTextKind(FieldKind k) {
  return k == FieldKind::kText || k == FieldKind::kTextFull || k == FieldKind::kHex;
}

// Characters a text field holds, its terminator not counted.
constexpr size_t FieldChars(const ImageField& f) {
  // Worked widths: kText of 18 bytes holds (18 - 2) / 2 = 8 characters, kTextFull of 40 bytes
  // holds 20, and kHex of 66 bytes holds 32. Numbers and gaps give 0, so a text read of such a row
  // returns an empty text. Testing the kind first also keeps a one-byte field away from the
  // unsigned subtraction, which would wrap.
  return f.kind == FieldKind::kTextFull ? f.width / 2u : IsTextKind(f.kind) ? (f.width - 2u) / 2u : 0u;
}

namespace detail {
// Ties each kind to the widths its accessor can handle. The accessors go by the kind for numbers
// and by the width for texts and don't check one against the other, so a wrong pair must be caught
// here.
constexpr bool KindFitsWidth(const ImageField& f) {
  switch (f.kind) {
    case FieldKind::kU8:
      return f.width == 1;
    case FieldKind::kU16:
      return f.width == 2;
    case FieldKind::kU32:
      return f.width == 4;
    case FieldKind::kText:
      // At least one character and the terminator. An odd width would leave a stray byte that no
      // character covers.
      return f.width >= 4 && f.width % 2 == 0;
    case FieldKind::kTextFull:
      // Without a terminator a single character, 2 bytes, is enough.
      return f.width >= 2 && f.width % 2 == 0;
    case FieldKind::kHex:
      // 32 digits and a terminator, 33 characters of 2 bytes each.
      return f.width == 66;
    case FieldKind::kUnused:
      // A gap may have any width but must carry id 0, so that it counts as never written.
      return f.width > 0 && f.id == 0;
  }
  // Reached for a value outside the enumerators, which then fails the table check.
  return false;
}
// Walks the rows with a running end position. The first rows go 0 + 4 = 4, 4 + 1 = 5, 5 + 18 = 23,
// and each sum must be the next row's offset. An overlap, a gap or two swapped rows breaks the
// chain at the first wrong row.
constexpr bool TilesImage() {
  size_t at = 0;
  for (const ImageField& f : kConfigImageFields) {
    if (f.offset != at || !KindFitsWidth(f)) return false;
    at += f.width;
  }
  // Catches a table that is consistent in itself but stops short of the image's end or runs past
  // it.
  return at == kConfigImageSize;
}
}  // namespace detail

// Rows in offset order, each starting where the one before ends, the last ending the image.
static_assert(detail::TilesImage(), "the field table must tile the image");

// The row that starts at offset, or null.
constexpr const ImageField* FindImageField(size_t offset) {
  // Binary search for the first row whose offset is not below the wanted one. It needs the rows in
  // rising order, which TilesImage guarantees.
  size_t lo = 0, hi = kConfigImageFieldCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kConfigImageFields[mid].offset < offset) {
      lo = mid + 1;
    } else {
      // The middle row may itself be the answer, so it stays in the range.
      hi = mid;
    }
  }
  // The search also stops on a row when no field starts at the offset: 24 lies inside the field at
  // 23 and ends on the row at 41, which the comparison turns into null. Offset 2336 ends past the
  // last row, so the count is tested before the row is read.
  return lo < kConfigImageFieldCount && kConfigImageFields[lo].offset == offset ? &kConfigImageFields[lo] : nullptr;
}

// Numeric fields, little-endian.
uint32_t ReadFieldValue(const uint8_t* image, const ImageField& f);
// The value is cut to the field's width: 0x1FF written to a kU8 field stores 0xFF. Text rows and
// gaps are left untouched, and ReadFieldValue returns 0 for them.
void WriteFieldValue(uint8_t* image, const ImageField& f, uint32_t value);

// The text of a text field, read within the field: it ends at its terminator or where the
// field's characters end, whichever comes first. Returns its length; out holds FieldChars.
size_t ReadFieldText(const uint8_t* image, const ImageField& f, char16_t* out);
// Clears the field and stores at most FieldChars of the text (terminated when it has room).
void WriteFieldText(uint8_t* image, const ImageField& f, const char16_t* text, size_t n);
// Texts compared as strings, each read within its field.
bool FieldTextsEqual(const uint8_t* a, const uint8_t* b, const ImageField& f);
// Whole field bytes.
bool FieldBytesEqual(const uint8_t* a, const uint8_t* b, const ImageField& f);

// Set by the widest text rows, 202 bytes at offsets 78 and 1818: (202 - 2) / 2 = 100. A buffer of
// this many characters takes the text of any row, but it has no room for an added terminator.
constexpr size_t kMaxFieldChars = 100;

// The code page texts of the image travel in to and from the unit: the system's, set by the
// library's Windows shell; Latin-1 until then.
void SetUnitCodePage(const kn::CodePage* codePage);
// Refers to the code page that was set, or to the Latin-1 one when none is, so callers need no
// null check.
const kn::CodePage& UnitCodePage();

}  // namespace qlp
