/*
 * Turns one payload, whose first byte names a group, into fields of a unit readout. Each group has
 * a constexpr list of steps in payload order; Parse finds the list and runs it with a single
 * Cursor, so every step must use up exactly its own bytes or all later fields shift. Plain steps
 * store into the image at the offset they name, while the identity and wireless steps fill the
 * readout's own text fields through the Store helpers. The lists are checked against the image
 * table at compile time, which lets Parse use the looked-up fields without testing them.
 */
#include "legacy/qlp_protocol/group_parser.h"

#include <cstdio>
#include <cstring>

#include "common/bytes.h"

namespace qlp {

using kn::CodePage;
using kn::Put16;
using kn::Put32;
namespace {

using Op = GroupOp;

// The one-letter builders keep the lists below readable. The first argument is an offset in the
// image, not a position in the payload, where a field's place follows only from the steps before
// it.
constexpr GroupStep V(uint16_t off) { return {Op::kValue, off, 0}; }
// Both ends are offsets of fields and both are included: R(911, 918) starts with the field at 911
// and ends with the one at 918, however many the image table holds between them.
constexpr GroupStep R(uint16_t first, uint16_t last) { return {Op::kRange, first, last}; }
constexpr GroupStep F(uint16_t off) { return {Op::kFlag, off, 0}; }
// `max` is the largest value kept; a larger one is stored as 0, not as `max`.
constexpr GroupStep C(uint16_t off, uint16_t max) { return {Op::kClamp, off, max}; }
constexpr GroupStep L(uint16_t off) { return {Op::kLengthText, off, 0}; }
// Differs from L only for a length of zero: L then stores an empty text, K leaves the text already
// in the image.
constexpr GroupStep K(uint16_t off) { return {Op::kKeepText, off, 0}; }
// `bytes` is the width in the payload, one byte a character. The image is wider: the texts at 5
// and 23 lie 18 bytes apart, which is 8 wide characters and a terminator, while those at 1142 and
// 1182 lie 40 apart, which is 20 characters with no room for one.
constexpr GroupStep T(uint16_t off, uint16_t bytes) { return {Op::kFixedText, off, bytes}; }
// Uses 16 payload bytes and stores them as 32 hex digits.
constexpr GroupStep H(uint16_t off) { return {Op::kHex, off, 0}; }

constexpr GroupStep kGroup0[] = {T(5, 8), T(23, 8), T(41, 8), {Op::kPasswordFlag, 4, 0}};
// Steps stand in payload order, which need not be image order: the field at 676 comes before the
// text at 78 here. Sorting a list by offset would misread the payload.
constexpr GroupStep kGroup2[] = {V(77), V(676), L(78), L(280), L(346)};
constexpr GroupStep kGroup3[] = {L(412), L(542), V(672), V(674)};
constexpr GroupStep kGroup4[] = {V(678), V(680), V(682), V(684), V(685), V(906), V(1139), V(1756)};
constexpr GroupStep kGroup5[] = {F(693), V(687), V(689), V(691), V(962), V(963), V(964), V(965)};
constexpr GroupStep kGroup6[] = {V(694), V(696), V(698), V(700), V(702), V(953), L(1622), V(1752)};
constexpr GroupStep kGroup7[] = {C(804, 2), T(704, 32),  T(770, 16),  C(805, 1),  V(1135),
                                 V(1136),   T(1033, 16), T(1067, 16), T(1101, 16)};
constexpr GroupStep kGroup8[] = {F(806), V(807), V(808), V(811), V(809), H(812)};
// Many of these fields also arrive through groups F1 to F6, but in another order and cut
// differently: the range 1798 to 1803 is one step here, while F1 takes 1798 and F6 takes 1799 to
// 1803. A change to one list therefore says nothing about the others.
constexpr GroupStep kGroup9[] = {
    V(891),        V(894),        V(895),        V(896),       V(897),      V(892),      V(899),        V(900),
    V(902),        V(893),        T(59, 8),      V(898),       V(907),      R(911, 918), V(919),        V(923),
    V(927),        V(931),        R(935, 946),   V(947),       V(949),      V(950),      V(951),        V(952),
    V(954),        V(955),        V(958),        V(960),       V(956),      V(966),      T(967, 32),    V(1138),
    V(1140),       V(1141),       T(1142, 20),   T(1182, 20),  T(1222, 20), T(1262, 20), T(1302, 20),   T(1342, 20),
    T(1382, 20),   T(1422, 20),   T(1462, 20),   T(1502, 20),  T(1542, 20), T(1582, 20), R(1798, 1803), V(1804),
    V(1806),       R(1808, 1815), V(2220),       V(1816),      V(1817),     V(2218),     V(2219),       H(2152),
    R(2221, 2231), V(2232),       R(2234, 2247), R(2282, 2287)};
constexpr GroupStep kGroup10[] = {{Op::kIdentity, 0, 0}};
constexpr GroupStep kGroup11[] = {{Op::kWireless, 0, 0}};
constexpr GroupStep kGroup12[] = {V(901)};
constexpr GroupStep kGroup13[] = {R(878, 882), V(883), V(887), V(1754), V(1755), V(1758), V(1759)};
constexpr GroupStep kGroup15[] = {L(1818), L(2020), L(2086)};
// Starts like group 7, but the texts at 1033, 1067 and 1101 carry a length byte and keep their old
// content when it is zero, and the text at 2248 follows.
constexpr GroupStep kGroupF0[] = {C(804, 2), T(704, 32), T(770, 16), C(805, 1), V(1135),
                                  V(1136),   K(1033),    K(1067),    K(1101),   L(2248)};
constexpr GroupStep kGroupF1[] = {V(891),      V(894),  R(895, 898), V(892),  V(899), V(900), V(893), R(911, 918),
                                  R(935, 946), V(949),  V(950),      V(951),  V(952), V(954), V(955), V(966),
                                  V(1138),     V(1140), V(1141),     V(1798), V(947), V(958), V(960), V(956),
                                  V(902),      V(907),  V(919),      V(923),  V(927), V(931)};
constexpr GroupStep kGroupF2[] = {T(967, 32), T(1542, 20), T(1582, 20)};
constexpr GroupStep kGroupF3[] = {T(1142, 20), T(1182, 20), T(1222, 20)};
constexpr GroupStep kGroupF4[] = {T(1262, 20), T(1302, 20), T(1342, 20)};
constexpr GroupStep kGroupF5[] = {T(1382, 20), T(1422, 20), T(1462, 20)};
constexpr GroupStep kGroupF6[] = {R(1799, 1803), V(1804), V(1806),       R(1808, 1815), V(2220),
                                  V(1816),       V(1817), V(2218),       V(2219),       H(2152),
                                  R(2221, 2231), V(2232), R(2234, 2247), R(2282, 2287)};
// The bytes at 693, 804, 805 and 806 are plain values here, as in group FF, so they are stored as
// sent: a 3 for offset 804 stays 3, while group 7 turns it into 0. Offset 4 likewise comes as a
// byte of its own instead of being derived from the first text.
constexpr GroupStep kGroupFE[] = {{Op::kIdentityFull, 0, 0},
                                  V(77),
                                  V(893),
                                  V(693),
                                  V(891),
                                  V(894),
                                  V(804),
                                  V(806),
                                  R(895, 898),
                                  V(892),
                                  V(901),
                                  V(805),
                                  R(911, 913),
                                  V(915),
                                  V(914),
                                  R(916, 918),
                                  R(944, 946),
                                  V(951),
                                  V(952),
                                  V(955),
                                  V(954),
                                  V(966),
                                  V(1754),
                                  V(962),
                                  V(1138),
                                  V(1141),
                                  V(949),
                                  V(1799),
                                  V(1800),
                                  V(1812),
                                  R(1809, 1811),
                                  V(684),
                                  V(811),
                                  V(807),
                                  V(808),
                                  R(878, 882),
                                  V(900),
                                  V(906),
                                  V(899),
                                  R(935, 943),
                                  V(950),
                                  V(953),
                                  R(963, 965),
                                  V(1135),
                                  V(1139),
                                  V(1140),
                                  V(1755),
                                  V(1758),
                                  V(1759),
                                  V(1798),
                                  V(676),
                                  V(672),
                                  V(674),
                                  V(678),
                                  V(680),
                                  V(682),
                                  V(685),
                                  V(687),
                                  V(689),
                                  V(691),
                                  V(694),
                                  V(696),
                                  V(698),
                                  V(700),
                                  V(702),
                                  V(809),
                                  V(883),
                                  V(947),
                                  V(958),
                                  V(960),
                                  V(956),
                                  V(1136),
                                  V(1752),
                                  V(1756),
                                  V(887),
                                  V(902),
                                  V(907),
                                  H(812),
                                  V(919),
                                  V(923),
                                  V(927),
                                  V(931),
                                  V(4),
                                  L(5),
                                  L(23),
                                  L(41),
                                  L(59),
                                  L(78),
                                  L(280),
                                  L(346),
                                  L(412),
                                  L(542),
                                  L(1622),
                                  L(704),
                                  L(770),
                                  L(967),
                                  L(1760),
                                  R(1801, 1803),
                                  V(1804),
                                  V(1806),
                                  V(1808),
                                  R(1813, 1815),
                                  V(2218),
                                  V(2220),
                                  R(2226, 2229),
                                  V(2225),
                                  V(2230),
                                  V(2231),
                                  R(2234, 2236),
                                  V(2244),
                                  V(2247),
                                  V(2245),
                                  V(2246),
                                  R(2282, 2284),
                                  V(1816),
                                  V(1817),
                                  V(2219),
                                  H(2152),
                                  L(1818),
                                  L(2020),
                                  L(2086),
                                  R(2221, 2224),
                                  V(2232),
                                  R(2237, 2243),
                                  L(2248),
                                  V(2287),
                                  V(2285),
                                  V(2286),
                                  R(2289, 2293),
                                  V(2296),
                                  V(2294),
                                  R(2298, 2302),
                                  V(2304),
                                  V(2306),
                                  R(2308, 2312),
                                  V(2288),
                                  V(2295),
                                  V(2297),
                                  V(2303),
                                  V(2305),
                                  V(2307),
                                  R(2313, 2317),
                                  R(2319, 2321),
                                  R(2323, 2327),
                                  V(2330),
                                  V(2335),
                                  V(2333),
                                  V(2334),
                                  V(2318),
                                  V(2322),
                                  V(2328),
                                  V(2329),
                                  V(2331)};
// Shares its opening and many fields with group FE, but its texts have fixed widths instead of
// length bytes. A three-character text at 78 takes 100 bytes here and 4 in FE, so the two payloads
// cannot be read with each other's list.
constexpr GroupStep kGroupFF[] = {{Op::kIdentityFull, 0, 0},
                                  V(4),
                                  T(5, 8),
                                  T(23, 8),
                                  T(41, 8),
                                  T(59, 8),
                                  V(77),
                                  V(893),
                                  V(676),
                                  T(78, 100),
                                  T(280, 32),
                                  T(346, 32),
                                  T(412, 64),
                                  T(542, 64),
                                  V(672),
                                  V(674),
                                  V(678),
                                  V(680),
                                  V(682),
                                  V(685),
                                  V(684),
                                  V(693),
                                  V(687),
                                  V(689),
                                  V(691),
                                  V(694),
                                  V(696),
                                  V(698),
                                  V(700),
                                  V(702),
                                  V(891),
                                  V(894),
                                  T(704, 32),
                                  T(770, 16),
                                  V(804),
                                  V(811),
                                  V(809),
                                  H(812),
                                  V(807),
                                  V(808),
                                  V(806),
                                  R(878, 882),
                                  V(887),
                                  V(883),
                                  V(900),
                                  V(906),
                                  R(895, 898),
                                  V(892),
                                  V(901),
                                  V(899),
                                  V(805),
                                  V(902),
                                  V(907),
                                  R(911, 918),
                                  V(919),
                                  V(923),
                                  V(927),
                                  V(931),
                                  R(935, 946),
                                  V(947),
                                  R(949, 955),
                                  V(962),
                                  V(958),
                                  V(960),
                                  V(956),
                                  R(963, 966),
                                  T(967, 32),
                                  V(1135),
                                  V(1138),
                                  V(1136),
                                  V(1139),
                                  T(1622, 64),
                                  V(1752),
                                  V(1141),
                                  V(1140),
                                  V(1754),
                                  V(1755),
                                  V(1756),
                                  T(1760, 18),
                                  V(1758),
                                  V(1759),
                                  V(1798)};

// The step count comes from sizeof, so `steps` must be the array itself; a pointer would give a
// wrong count.
#define KN_LAYOUT(g, steps) \
  GroupLayout { g, steps, sizeof(steps) / sizeof(steps[0]) }
// A list takes effect, and gets its compile-time check, only once it is entered here. Numbers
// without an entry, such as 1 and 14, make Parse return false.
constexpr GroupLayout kLayouts[] = {
    KN_LAYOUT(0, kGroup0),     KN_LAYOUT(2, kGroup2),     KN_LAYOUT(3, kGroup3),     KN_LAYOUT(4, kGroup4),
    KN_LAYOUT(5, kGroup5),     KN_LAYOUT(6, kGroup6),     KN_LAYOUT(7, kGroup7),     KN_LAYOUT(8, kGroup8),
    KN_LAYOUT(9, kGroup9),     KN_LAYOUT(10, kGroup10),   KN_LAYOUT(11, kGroup11),   KN_LAYOUT(12, kGroup12),
    KN_LAYOUT(13, kGroup13),   KN_LAYOUT(15, kGroup15),   KN_LAYOUT(0xF0, kGroupF0), KN_LAYOUT(0xF1, kGroupF1),
    KN_LAYOUT(0xF2, kGroupF2), KN_LAYOUT(0xF3, kGroupF3), KN_LAYOUT(0xF4, kGroupF4), KN_LAYOUT(0xF5, kGroupF5),
    KN_LAYOUT(0xF6, kGroupF6), KN_LAYOUT(0xFE, kGroupFE), KN_LAYOUT(0xFF, kGroupFF)};
#undef KN_LAYOUT

// Every offset a layout names starts an image field of a kind its step can store.
constexpr bool StepFits(const GroupStep& s) {
  switch (s.op) {
    case Op::kValue:
    case Op::kFlag:
    case Op::kClamp: {
      const ImageField* f = FindImageField(s.offset);
      if (!f || IsTextKind(f->kind) || f->kind == FieldKind::kUnused) return false;
      // Flag and clamp steps write one byte straight to image[offset] without going through
      // WriteFieldValue, so only a one-byte field can take them.
      return s.op == Op::kValue || f->kind == FieldKind::kU8;
    }
    case Op::kRange: {
      const ImageField* a = FindImageField(s.offset);
      const ImageField* b = FindImageField(s.arg);
      // Both pointers lead into the same table, so comparing them tells whether the ends are
      // swapped. Parse walks a range upwards and would store nothing for a swapped one.
      if (!a || !b || b < a) return false;
      for (const ImageField* f = a; f <= b; ++f)
        if (IsTextKind(f->kind) || f->kind == FieldKind::kUnused) return false;
      return true;
    }
    case Op::kLengthText:
    case Op::kKeepText:
    case Op::kFixedText: {
      const ImageField* f = FindImageField(s.offset);
      // The fixed width must equal the field's character count, so StoreText never has to cut a
      // fixed text. Texts with a length byte have no width to check here and are cut at run time.
      return f && (f->kind == FieldKind::kText || f->kind == FieldKind::kTextFull) &&
             (s.op != Op::kFixedText || s.arg == FieldChars(*f));
    }
    case Op::kHex: {
      const ImageField* f = FindImageField(s.offset);
      return f && f->kind == FieldKind::kHex;
    }
    default:
      // The remaining steps have their targets built into the code and leave the offset at 0, so
      // there is nothing to look up.
      return true;
  }
}
constexpr bool LayoutsFit() {
  for (const GroupLayout& l : kLayouts)
    for (size_t i = 0; i < l.count; ++i)
      if (!StepFits(l.steps[i])) return false;
  return true;
}
// This is what allows Parse to dereference the result of FindImageField unchecked: a mistyped
// offset stops the build instead of giving a null pointer at run time.
static_assert(LayoutsFit(), "a layout names an offset the image table does not hold");

// Reads a payload; past its end every byte reads as zero.
class Cursor {
 public:
  // Keeps the pointer without copying, so the payload must outlive the cursor.
  Cursor(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  uint8_t Byte() {
    // The position moves on even past the end, so a payload that stops early gives zeros for all
    // remaining fields and needs no check in the steps.
    uint8_t b = pos_ < length_ ? data_[pos_] : uint8_t(0);
    ++pos_;
    return b;
  }
  uint32_t Value(size_t width) {
    // Low byte first: the bytes 0x34 0x12 read with width 2 give 0x1234. The width must not exceed
    // 4, as the shift would then pass the 32 bits of the result.
    uint32_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= uint32_t(Byte()) << (8 * i);
    return v;
  }
  // n bytes into out (zeros past the end); out holds n.
  void Bytes(size_t n, uint8_t* out) {
    for (size_t i = 0; i < n; ++i) out[i] = Byte();
  }
  // May go past the end; later reads then give zeros.
  void Skip(size_t n) { pos_ += n; }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 1;  // after the group byte
};

// A text of n unit bytes, up to its first zero, in wide characters.
size_t WideOf(const uint8_t* bytes, size_t n, const CodePage& cp, char16_t* out) {
  // The result is a count of bytes that callers also use as the count of wide characters in `out`,
  // so each byte stands for one character.
  size_t len = 0;
  while (len < n && bytes[len] != 0) ++len;
  cp.ToWide(bytes, len, out);
  return len;
}

// Takes n bytes from the payload whatever the field can hold. With a length byte of 10 for the
// 8-character field at 5, eight bytes are kept and two skipped, so the next step still starts at
// its own first byte.
void StoreText(uint8_t* image, const ImageField& f, Cursor& in, size_t n, const CodePage& cp) {
  // 255 is the most a length byte can announce, so no text step can overrun these buffers.
  uint8_t bytes[255] = {};
  size_t keep = n < FieldChars(f) ? n : FieldChars(f);
  in.Bytes(keep, bytes);
  in.Skip(n - keep);
  char16_t text[255];
  size_t len = WideOf(bytes, keep, cp, text);
  WriteFieldText(image, f, text, len);
}

// A wide text into a readout field, terminated and cut to the field.
void StoreReadoutText(UnitReadout& r, const ReadoutText& t, const char16_t* text, size_t n) {
  uint8_t* p = reinterpret_cast<uint8_t*>(&r) + t.offset;
  // Clearing the whole field first supplies the terminator and removes the rest of a longer
  // earlier text.
  std::memset(p, 0, t.size);
  // One character is held back for the terminator: a field of 64 bytes takes at most 31
  // characters. The size must be at least 2, or the subtraction wraps around.
  size_t max = t.size / 2 - 1;
  if (n > max) n = max;
  for (size_t i = 0; i < n; ++i) Put16(p + 2 * i, text[i]);
}

// Returns the new length and writes no terminator, so calls can be chained by passing the result
// on as `at`. Text that does not fit below `cap` is dropped.
size_t AppendAscii(char16_t* out, size_t at, size_t cap, const char* s) {
  for (; *s && at < cap; ++s) out[at++] = char16_t(uint8_t(*s));
  return at;
}

size_t AppendTime(char16_t* out, size_t at, size_t cap, uint32_t packed) {
  BuildTime t = UnpackBuildTime(packed);
  char buf[48];
  // Adds 20 characters for a four-digit year, in the form _2009-08-05 12:30:00.
  std::snprintf(buf, sizeof buf, "_%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return AppendAscii(out, at, cap, buf);
}

// major, minor, build time, name; the name into its field and the text form into its own.
void StoreFirmware(UnitReadout& r, Cursor& in, const CodePage& cp, const ReadoutText& nameField,
                   const ReadoutText& textField, bool main, uint32_t* buildTime) {
  // Each part is read in its own statement because the order of the reads is the order in the
  // payload.
  uint8_t major = in.Byte();
  uint8_t minor = in.Byte();
  uint32_t packed = in.Value(4);
  uint8_t n = in.Byte();
  uint8_t bytes[255] = {};
  in.Bytes(n, bytes);
  // Has room for the longest case: 255 name characters, the A/B suffix, the version and the time.
  char16_t text[400];
  size_t len = WideOf(bytes, n, cp, text);
  static const char16_t kDualModel[] = u"VEK540";
  // One six-character model name gets the suffix, and only for the main firmware with a major
  // version of 2 or more. It is added before the name is stored, so both the name field and the
  // full text show it.
  if (main && major > 1 && len == 6 && std::memcmp(text, kDualModel, 6 * sizeof(char16_t)) == 0)
    len = AppendAscii(text, len, 400, " A/B");
  StoreReadoutText(r, nameField, text, len);
  // A major version of 0 leaves the version out, so the time follows the name directly. For name
  // ABC, major 2 and minor 5 the text becomes ABC_V02.05 and then the time.
  if (major != 0) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "_V%02d.%02d", major, minor);
    len = AppendAscii(text, len, 400, buf);
  }
  len = AppendTime(text, len, 400, packed);
  StoreReadoutText(r, textField, text, len);
  if (buildTime) *buildTime = packed;
}

void StoreWireless(UnitReadout& r, Cursor& in, const CodePage& cp) {
  uint8_t n = in.Byte();
  char16_t text[400];
  size_t len;
  if (n == 0) {
    // With a zero length no build time is read either, so this part of the payload is the length
    // byte alone.
    len = AppendAscii(text, 0, 400, "NO ZIGBEE");
  } else {
    uint8_t bytes[255] = {};
    // All n bytes are read although at most 64 are used, because the build time comes after the
    // full name.
    in.Bytes(n, bytes);
    len = WideOf(bytes, n < 64 ? n : 64, cp, text);
    len = AppendTime(text, len, 400, in.Value(4));
  }
  StoreReadoutText(r, kWirelessText, text, len);
}

// n must not exceed 64, the size of both buffers; the callers pass 32 and 20.
void StoreFixedReadoutText(UnitReadout& r, Cursor& in, size_t n, const ReadoutText& field, const CodePage& cp) {
  uint8_t bytes[64] = {};
  in.Bytes(n, bytes);
  char16_t text[64];
  StoreReadoutText(r, field, text, WideOf(bytes, n, cp, text));
}

void StoreIdentity(UnitReadout& r, Cursor& in, const CodePage& cp, bool wireless, uint8_t& memoryLayout) {
  char16_t serial[16];
  char buf[16];
  // The largest 32-bit number has ten digits, so it fits both buffers.
  std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(in.Value(4)));
  StoreReadoutText(r, kSerialText, serial, AppendAscii(serial, 0, 16, buf));
  StoreFirmware(r, in, cp, kMainFirmwareName, kMainFirmwareText, true, nullptr);
  uint32_t second = 0;
  StoreFirmware(r, in, cp, kSecondFirmwareName, kSecondFirmwareText, false, &second);
  // Gives 0 only when the top six bits are 9 and the next four are below 9: 0x26000000 holds 9 and
  // 8 and gives 0, 0x26400000 holds 9 and 9 and gives 1. A payload that ends before this time
  // leaves it at zero and so gives 1.
  memoryLayout = (second >> 26) == 9 && ((second >> 22) & 0xF) < 9 ? 0 : 1;
  uint8_t sim = in.Byte();
  // Values above 3 are stored as 0.
  r.simState = sim > 3 ? 0 : sim;
  // Fills the first four bytes of the image, which no value step names.
  Put32(r.image.bytes, in.Value(4));
  // Groups FE and FF carry this part in the middle of the identity, group 10 leaves it out. A
  // wrong flag would shift both texts below and every step after them.
  if (wireless) StoreWireless(r, in, cp);
  StoreFixedReadoutText(r, in, 32, kSimIdentityText, cp);
  StoreFixedReadoutText(r, in, 20, kModemIdentityText, cp);
}

void StoreHex(uint8_t* image, const ImageField& f, Cursor& in) {
  static const char kDigits[] = "0123456789abcdef";
  char16_t text[32];
  for (int i = 0; i < 16; ++i) {
    uint8_t b = in.Byte();
    // High half first: 0x3F becomes 3f.
    text[2 * i] = char16_t(kDigits[b >> 4]);
    text[2 * i + 1] = char16_t(kDigits[b & 0xF]);
  }
  WriteFieldText(image, f, text, 32);
}

}  // namespace

const GroupLayout* FindGroupLayout(uint8_t group) {
  for (const GroupLayout& l : kLayouts)
    if (l.group == group) return &l;
  return nullptr;
}

bool GroupParser::Parse(const uint8_t* payload, size_t length, UnitReadout& r) {
  // Both refusals come before anything is stored, so `r` is unchanged when the result is false.
  if (length == 0) return false;
  const GroupLayout* layout = FindGroupLayout(payload[0]);
  if (!layout) return false;
  // Without a code page of its own the parser reads texts as Latin-1.
  const CodePage& cp = codePage ? *codePage : kn::Latin1CodePage();
  uint8_t* image = r.image.bytes;
  Cursor in(payload, length);
  for (size_t i = 0; i < layout->count; ++i) {
    const GroupStep& s = layout->steps[i];
    // Looked up for every step, but meaningless for the special ones, which do not use it.
    const ImageField* f = FindImageField(s.offset);
    switch (s.op) {
      case Op::kValue:
        WriteFieldValue(image, *f, in.Value(f->width));
        break;
      case Op::kRange:
        // Moves to the next table entry until its offset passes the last one, so the table must be
        // in offset order and must hold a field beyond the end of the range.
        for (const ImageField* g = f; g->offset <= s.arg; ++g) WriteFieldValue(image, *g, in.Value(g->width));
        break;
      case Op::kFlag:
        // Any nonzero byte is stored as 1.
        image[s.offset] = in.Byte() != 0;
        break;
      case Op::kClamp: {
        uint8_t v = in.Byte();
        // With a limit of 2, the byte 2 stays 2 and 3 becomes 0.
        image[s.offset] = v > s.arg ? 0 : v;
        break;
      }
      case Op::kLengthText:
        StoreText(image, *f, in, in.Byte(), cp);
        break;
      case Op::kKeepText: {
        uint8_t n = in.Byte();
        if (n != 0) StoreText(image, *f, in, n, cp);
        break;
      }
      case Op::kFixedText:
        StoreText(image, *f, in, s.arg, cp);
        break;
      case Op::kHex:
        StoreHex(image, *f, in);
        break;
      case Op::kPasswordFlag:
        // Reads the payload directly because the cursor has already passed the three texts.
        // payload[1] is the first byte of the text at 5, so the flag is set exactly when that text
        // is not empty.
        image[4] = length > 1 && payload[1] != 0;
        break;
      case Op::kIdentity:
        // The parser's own memoryLayout is passed by reference, so it is replaced by each identity
        // group and stays as it is for the others.
        StoreIdentity(r, in, cp, false, memoryLayout);
        break;
      case Op::kIdentityFull:
        StoreIdentity(r, in, cp, true, memoryLayout);
        break;
      case Op::kWireless:
        StoreWireless(r, in, cp);
        break;
    }
  }
  // A payload that is too short also ends here with true, its missing fields having been stored as
  // zeros.
  return true;
}

}  // namespace qlp
