/*
 * Converts between packed parameter messages and a flat image in which values sit at fixed offsets
 * and presence bits tell which of them hold data. One table drives both directions: a row ties an
 * id to its bits, its fields, a read layout and a write layout. Reading walks the rows in id
 * order, measures a value first and stores it only if it arrived whole. Writing walks the same
 * rows, appends what is marked present, and refuses the whole message if one append fails. For id
 * 63 the marks also depend on the capability flags held in the context.
 */
#include "plugins/protocol/parameter_image.h"

#include <algorithm>
#include <cstring>

#include "plugins/protocol/message_writer.h"

namespace kn {
namespace {

// The kind matters mostly when reading: a flag is reduced to 0 or 1 and a text is counted. A write
// sends a flag byte just as the image holds it.
enum FieldKind : uint8_t { kRaw, kFlag, kText };

// One value of a parameter. A text has no length in the image: it ends at a zero byte or
// fills its field; limit is the most bytes a write sends.
struct Field {
  uint16_t offset;
  uint16_t width;  // 0 ends the field list
  FieldKind kind;
  uint8_t limit;
};

// The helpers for numbers give only a width. Values are copied byte for byte both ways, so the
// image holds them in the byte order of the message.
constexpr Field U8(int offset) { return {uint16_t(offset), 1, kRaw, 0}; }
constexpr Field U16(int offset) { return {uint16_t(offset), 2, kRaw, 0}; }
constexpr Field U32(int offset) { return {uint16_t(offset), 4, kRaw, 0}; }
constexpr Field Raw(int offset, int width) { return {uint16_t(offset), uint16_t(width), kRaw, 0}; }
constexpr Field Flag(int offset) { return {uint16_t(offset), 1, kFlag, 0}; }  // read back as 0/1
// limit may be below width: the first text of id 5 accepts 100 bytes when read but sends at most
// 99.
constexpr Field Text(int offset, int width, int limit) {
  return {uint16_t(offset), uint16_t(width), kText, uint8_t(limit)};
}

// A rule needs a case in both ReplySpan and StoreValue, and the two must agree on the bytes used.
// DecodeParameterSet advances by the span alone, so a wrong span shifts the values that follow.
enum ReadRule : uint8_t {
  ReadFields,    // the fields in order; a text as u8 length then its bytes
  ReadFlagText,  // u8 flag; non-zero fills the text's first four bytes with 0x01
  ReadList,      // u8 n, n bytes into the field; one presence bit per byte kept
  ReadMask,      // u8 mask of the presence bits, then the field
  ReadId63,      // five single bytes, then a list of up to four
  ReadOnOff,     // id 62: count, then bitmaps "present" and "off"
  ReadNothing,   // the unit sends no value
};

enum WriteRule : uint8_t {
  WriteFields,        // one item: the fields in order (no texts)
  WriteLengthsFirst,  // one item: every text length, the other fields, then the texts
  WriteZeroLengths,   // as WriteLengthsFirst after a zero byte
  WriteTwoTexts,      // id 6: one item per half {sub-index, length, u16, text}
  WriteTextPerBit,    // id 85: one item per set bit {element, length, text}
  WriteElements,      // one item per set bit {element, value}
  WriteId63,          // nine bytes in the unit's own order
  WriteOnOff,         // id 62: 16-byte bitmap of elements that are off
};

struct ParamRule {
  uint8_t id;
  ReadRule read;
  WriteRule write;
  uint16_t firstBit;  // presence bits firstBit .. firstBit + bitCount - 1
  uint16_t bitCount;
  // Unused entries must come last, because FieldCount stops at the first zero width.
  Field fields[4];
};

constexpr ParamRule Value(int id, int bit, Field f) {
  return {uint8_t(id), ReadFields, WriteFields, uint16_t(bit), 1, {f}};
}
// bits may exceed the number of fields: id 204 has two values but owns 29 bits, 259 to 287. A read
// sets them all, and any one of them makes a write send both values.
constexpr ParamRule Values(int id, int bit, int bits, Field a, Field b = {}, Field c = {}, Field d = {}) {
  return {uint8_t(id), ReadFields, WriteFields, uint16_t(bit), uint16_t(bits), {a, b, c, d}};
}
// Reading and writing differ here: a reply puts each length right before its text, while a write
// puts the lengths together at the front.
constexpr ParamRule Texts(int id, int bit, int bits, Field a, Field b = {}, Field c = {}, Field d = {}) {
  return {uint8_t(id), ReadFields, WriteLengthsFirst, uint16_t(bit), uint16_t(bits), {a, b, c, d}};
}

// Id 62: elements 0-87 own presence bits 122-209, elements 88-101 bits 242-255.
constexpr int kOnOffCountAt = 211;
constexpr int kOnOffAt = 212;
// Wider than the 102 elements in use. With the count byte at 211 the area ends at 467, just before
// the value of id 58.
constexpr int kOnOffField = 256;
constexpr int kOnOffElements = 102;
constexpr int kOnOffLowBit = 122;
constexpr int kOnOffLowElements = 88;
constexpr int kOnOffHighBit = 242;
constexpr int kOnOffWriteBytes = 16;
// The bits come in two runs: element 87 is bit 209, and element 88 continues at bit 242.
constexpr int OnOffBit(int element) {
  return element < kOnOffLowElements ? kOnOffLowBit + element : kOnOffHighBit + (element - kOnOffLowElements);
}

// Id 63: bits 56-64 own 1127-1135; the unit's list part lands at 1129-1132.
constexpr int kId63At = 1127;
constexpr int kId63ListAt = 1129;
constexpr int kId63ListMax = 4;
// Offsets in the order the bytes arrive: the first byte goes to 1128 and the fifth to 1127.
constexpr uint16_t kId63ReadSingles[5] = {1128, 1135, 1133, 1134, 1127};
// A write puts the four list bytes in the middle and sends no count, unlike the reply.
constexpr uint16_t kId63WriteOrder[9] = {1128, 1135, 1129, 1130, 1131, 1132, 1133, 1134, 1127};

// Row order is also the order of values in a reply. The values carry no id or type there, so only
// the row says how long one is, and a wrong width misplaces the ones after it.
constexpr ParamRule kRules[] = {
    {1, ReadFlagText, WriteLengthsFirst, 0, 1, {Text(160, 8, 8)}},
    {2, ReadFields, WriteZeroLengths, 1, 2, {Text(168, 8, 8), Text(176, 8, 8)}},
    {3, ReadFlagText, WriteLengthsFirst, 3, 1, {Text(184, 8, 8)}},
    Value(4, 4, U8(475)),
    Texts(5, 5, 3, Text(476, 100, 99), Text(676, 32, 31), Text(740, 32, 31)),
    {6, ReadFields, WriteTwoTexts, 11, 4, {Text(804, 64, 63), Text(868, 64, 63), U16(932), U16(934)}},
    Value(7, 15, U16(936)),
    Value(8, 17, U16(940)),
    Value(9, 16, U16(942)),
    Value(10, 18, U16(944)),
    Values(11, 20, 2, U8(950), U16(948)),
    Value(12, 22, U16(954)),
    Value(13, 23, U16(956)),
    Value(14, 24, U16(958)),
    Value(15, 25, Flag(960)),
    Value(16, 26, U16(966)),
    Value(17, 27, U16(968)),
    Value(18, 28, U16(970)),
    Values(19, 29, 2, U16(972), U16(974)),
    Texts(20, 31, 1, Text(980, 32, 32)),
    Texts(21, 32, 1, Text(1012, 16, 16)),
    Values(22, 33, 2, U8(978), U8(979)),
    Value(29, 217, Flag(1154)),
    {31, ReadList, WriteElements, 35, 4, {Raw(1107, 4)}},
    Value(34, 40, U8(474)),
    Value(38, 41, Flag(210)),
    Value(40, 42, U8(1112)),
    {48, ReadMask, WriteFields, 43, 8, {U8(208)}},
    Value(52, 51, Flag(1095)),
    Value(53, 52, Flag(1097)),
    Value(54, 53, Flag(1096)),
    Value(58, 54, Flag(468)),
    Value(61, 55, Flag(1098)),
    {62, ReadOnOff, WriteOnOff, kOnOffLowBit, kOnOffLowElements, {Raw(kOnOffCountAt, 1 + kOnOffField)}},
    {63, ReadId63, WriteId63, 56, 9, {Raw(kId63At, 9)}},
    {64, ReadList, WriteFields, 65, 3, {Raw(1119, 3)}},
    Value(65, 68, U16(952)),
    Value(67, 69, U8(1113)),
    Value(68, 70, U8(1126)),
    Value(69, 71, Flag(1114)),
    Value(71, 72, Flag(209)),
    Value(72, 73, U8(965)),
    Value(78, 74, U8(961)),
    Value(79, 75, U8(962)),
    Value(80, 76, U8(963)),
    Value(81, 77, U8(964)),
    Value(83, 78, U8(1094)),
    Value(84, 19, U16(1092)),
    {85, ReadFields, WriteTextPerBit, 79, 3, {Text(1028, 16, 16), Text(1044, 16, 16), Text(1060, 16, 16)}},
    Texts(86, 82, 1, Text(128, 32, 32)),
    Value(88, 83, U8(469)),
    Value(97, 84, U16(946)),
    Value(100, 85, U8(1099)),
    Value(101, 86, Flag(1100)),
    Value(102, 87, Flag(976)),
    Value(107, 88, U8(977)),
    Value(108, 89, U8(1122)),
    Value(110, 90, U8(1123)),
    Value(113, 91, U8(470)),
    Value(114, 92, U8(471)),
    Value(115, 93, U8(938)),
    Value(116, 94, Raw(192, 16)),
    Texts(117, 8, 3, Text(576, 100, 99), Text(708, 32, 31), Text(772, 32, 31)),
    Values(118, 95, 3, U8(1136), U8(1137), U8(1138)),
    Value(119, 98, U8(1106)),
    Values(120, 99, 3, U8(1116), U8(1117), U8(1118)),
    Value(121, 102, U8(1115)),
    Value(123, 103, Flag(951)),
    Values(132, 104, 4, U8(1101), U8(1102), U8(1103), U8(1104)),
    Value(135, 108, U8(1139)),
    Texts(137, 109, 1, Text(1076, 16, 16)),
    Value(139, 110, U8(1105)),
    Value(141, 111, U8(1124)),
    Value(145, 112, U8(1125)),
    Value(147, 113, U8(939)),
    Value(148, 114, Flag(1111)),
    Value(149, 115, U8(1140)),
    Value(150, 116, U8(1141)),
    Value(151, 117, U8(1142)),
    Value(152, 118, U8(1143)),
    Value(153, 119, Flag(1144)),
    Value(154, 210, Flag(1147)),
    Value(155, 211, Flag(1148)),
    Value(156, 212, Flag(1149)),
    Value(157, 213, U8(1150)),
    Value(158, 214, U8(1151)),
    Value(159, 215, Flag(1152)),
    Value(162, 120, Flag(1145)),
    Value(163, 121, U8(1146)),
    Value(165, 39, U16(472)),
    {166, ReadList, WriteElements, 322, 3, {Raw(1425, 3)}},
    Value(167, 325, U8(1428)),
    Values(168, 330, 3, U8(1433), U8(1434), U8(1435)),
    Value(169, 216, Flag(1153)),
    Value(170, 218, Flag(1155)),
    Value(175, 329, U8(1432)),
    Values(177, 219, 2, U16(1156), U16(1158)),
    Value(179, 221, Flag(1320)),
    Texts(180, 222, 4, Text(1160, 64, 63), Text(1224, 32, 31), Text(1256, 64, 63), U16(1322)),
    Value(181, 226, U8(1321)),
    Value(183, 327, Flag(1430)),
    Value(184, 227, U16(1324)),
    Value(185, 328, Flag(1431)),
    Value(186, 321, U8(1424)),
    Value(187, 326, U8(1429)),
    Value(188, 228, U16(1326)),
    Value(189, 229, U16(1328)),
    Value(190, 230, U16(1330)),
    Value(191, 231, U16(1332)),
    Value(192, 232, U16(1334)),
    Value(193, 233, U16(1336)),
    Value(194, 234, U16(1338)),
    Value(195, 235, U16(1340)),
    Value(196, 236, U16(1342)),
    Value(197, 237, U16(1344)),
    {198, ReadNothing, WriteFields, 238, 1, {}},
    Values(199, 239, 2, U8(1346), U8(1347)),
    Value(200, 241, Flag(1348)),
    Value(201, 256, Flag(1349)),
    Value(202, 257, U16(1350)),
    Value(203, 258, Flag(1352)),
    Values(204, 259, 29, U32(1356), U32(1360)),
    Value(205, 288, Flag(1353)),
    Values(206, 289, 32, Raw(1364, 60)),
};

// The table is a file format: ids ascend, and no byte or presence bit has two owners.
constexpr bool RulesAreConsistent() {
  bool byteOwned[kParameterImageSize] = {};
  bool bitOwned[kPresenceBytes * 8] = {};
  int lastId = 0;
  for (const ParamRule& r : kRules) {
    // Ids must rise strictly from 1, which also rules out a duplicate row.
    if (r.id <= lastId || r.id > kMaxParameterId) return false;
    lastId = r.id;
    auto own = [&](int bit) {
      if (bit < 0 || bit >= kPresenceBytes * 8 || bitOwned[bit]) return false;
      bitOwned[bit] = true;
      return true;
    };
    for (int b = 0; b < r.bitCount; ++b)
      if (!own(r.firstBit + b)) return false;
    // The row for id 62 can describe one run of bits only, so its upper 14, bits 242 to 255, are
    // claimed here.
    if (r.read == ReadOnOff)
      for (int e = kOnOffLowElements; e < kOnOffElements; ++e)
        if (!own(OnOffBit(e))) return false;
    for (const Field& f : r.fields) {
      if (f.width == 0) break;
      // Values must start at kParameterValues or later and end inside the image.
      if (f.offset < kParameterValues || f.offset + f.width > kParameterImageSize) return false;
      // A limit above the width would let TextLength search into the next field, and a limit of
      // zero would never send any text.
      if (f.kind == kText && (f.limit == 0 || f.limit > f.width)) return false;
      for (int i = f.offset; i < f.offset + f.width; ++i) {
        if (byteOwned[i]) return false;
        byteOwned[i] = true;
      }
    }
  }
  return true;
}
// Checked by the compiler, so a row that claims a taken byte or bit stops the build.
static_assert(RulesAreConsistent());
// The last element must end just below bit 256, which belongs to id 201.
static_assert(OnOffBit(kOnOffElements - 1) == 255);

int FieldCount(const ParamRule& r) {
  int n = 0;
  while (n < 4 && r.fields[n].width != 0) ++n;
  return n;
}

bool AnyBit(const uint8_t* image, int first, int count) {
  for (int b = first; b < first + count; ++b)
    if (HasPresenceBit(image, b)) return true;
  return false;
}

void SetBits(uint8_t* image, int first, int count) {
  for (int b = first; b < first + count; ++b) SetPresenceBit(image, b);
}

// ---- read reply ----

// Bytes the value of r takes at p, or -1 when it would run past the avail bytes received.
int ReplySpan(const ParamRule& r, const uint8_t* p, int avail) {
  // k counts the bytes accepted so far and never passes avail, so count reads its length byte only
  // after take has proved it is there. With avail 5 and a length byte of 7, only 4 bytes remain
  // and the value is refused.
  int k = 0;
  auto take = [&](int m) {
    if (m > avail - k) return false;
    k += m;
    return true;
  };
  auto count = [&]() { return take(1) ? int(p[k - 1]) : -1; };  // u8 n; -1 when missing
  auto counted = [&]() {                                        // u8 n, then n bytes
    const int n = count();
    return n >= 0 && take(n);
  };
  auto twoBitmaps = [&]() {  // u8 n, then two bitmaps of n bits
    const int n = count();
    // For n = 102 a bitmap takes 13 bytes, so the whole value is 1 + 26 = 27 bytes.
    return n >= 0 && take(2 * ((n + 7) / 8));
  };
  switch (r.read) {
    case ReadFields:
      for (int i = 0; i < FieldCount(r); ++i) {
        const Field& f = r.fields[i];
        // A text counts with the length that was sent, even when it is longer than the field, so
        // that the next value is found correctly.
        if (!(f.kind == kText ? counted() : take(f.width))) return -1;
      }
      return k;
    case ReadFlagText:
      return take(1) ? k : -1;
    case ReadList:
      return counted() ? k : -1;
    case ReadMask:
      return take(2) ? k : -1;
    case ReadId63:
      return take(5) && counted() ? k : -1;
    case ReadOnOff:
      return twoBitmaps() ? k : -1;
    case ReadNothing:
      // Zero is a valid span here; -1 would end the decoding of the ids that follow.
      return 0;
  }
  return -1;
}

// The lowest bit comes first: index 10 is mask 0x04 of the second byte.
bool BitOf(const uint8_t* bitmap, int i) { return (bitmap[i / 8] >> (i % 8)) & 1; }

// Stores the value of r from p, whose span has been checked.
void StoreValue(const ProtocolContext* c, const ParamRule& r, const uint8_t* p, uint8_t* image) {
  const Field& f0 = r.fields[0];
  switch (r.read) {
    case ReadFields:
      for (int i = 0; i < FieldCount(r); ++i) {
        const Field& f = r.fields[i];
        if (f.kind == kText) {
          const int n = *p++;
          std::memcpy(image + f.offset, p, size_t(std::min<int>(n, f.width)));  // the rest is skipped
          // Advances by the length sent, not by the part kept, to stay in step with ReplySpan.
          p += n;
        } else if (f.kind == kFlag) {
          image[f.offset] = *p++ != 0;
        } else {
          std::memcpy(image + f.offset, p, f.width);
          p += f.width;
        }
      }
      // Marked even when a text is empty, so a text that was sent empty differs from one that was
      // not sent.
      SetBits(image, r.firstBit, r.bitCount);
      break;
    case ReadFlagText:
      // The reply carries no text, only whether the flag is set. The rest of the field is zero, so
      // TextLength later sees a four-byte text.
      if (p[0] != 0) std::memset(image + f0.offset, 0x01, 4);
      SetBits(image, r.firstBit, r.bitCount);
      break;
    case ReadList: {
      // Bits beyond the field's elements belong to other parameters, whose values this
      // reply does not carry here: they are not marked.
      const int kept = std::min<int>(p[0], f0.width);
      std::memcpy(image + f0.offset, p + 1, size_t(kept));
      // For id 31 a count of 6 keeps 4 bytes and marks bits 35 to 38; bit 39 belongs to id 165.
      SetBits(image, r.firstBit, kept);
      break;
    }
    case ReadMask:
      for (int k = 0; k < 8; ++k)
        if ((p[0] >> k) & 1) SetPresenceBit(image, r.firstBit + k);
      image[f0.offset] = p[1];
      break;
    case ReadId63: {
      for (int i = 0; i < 5; ++i) image[kId63ReadSingles[i]] = p[i];
      const int kept = std::min<int>(p[5], kId63ListMax);
      std::memcpy(image + kId63ListAt, p + 6, size_t(kept));
      // These flags are copied in by SetCapabilityFlags, so the marks depend on a
      // device-information reply handled earlier. ProtocolCreate zeroes the context, and with
      // zeros this branch is taken while bit 60 stays clear.
      if (c->capability[4] == 0) {  // capability byte 5
        SetPresenceBit(image, 56);
        SetPresenceBit(image, 57);
        SetPresenceBit(image, 59);
      }
      SetPresenceBit(image, 58);
      if (c->capability[5] != 0) SetPresenceBit(image, 60);  // capability byte 6
      // One bit per list byte kept, so two bytes mark bits 61 and 62.
      SetBits(image, 61, kept);
      break;
    }
    case ReadOnOff: {
      const int n = p[0];
      const uint8_t* present = p + 1;
      const uint8_t* off = present + (n + 7) / 8;
      // The count is stored as received, even above 102, and WriteItems uses it later as its own
      // bound.
      image[kOnOffCountAt] = uint8_t(n);
      std::memset(image + kOnOffAt, 0, kOnOffField);
      for (int i = 0; i < std::min(n, kOnOffElements); ++i) {
        if (!BitOf(present, i)) continue;
        // The message marks what is off, but the image holds 1 for on, so the bit is inverted.
        // Elements that are not present stay 0 and unmarked.
        image[kOnOffAt + i] = BitOf(off, i) ? 0 : 1;
        SetPresenceBit(image, OnOffBit(i));
      }
      break;
    }
    case ReadNothing:
      break;
  }
}

// ---- write ----

int TextLength(const uint8_t* image, const Field& f) {
  // A text that fills its limit has no zero byte, so the search stops at limit and that becomes
  // the length. RulesAreConsistent keeps the limit within the field.
  const void* zero = std::memchr(image + f.offset, 0, f.limit);
  return zero ? int(static_cast<const uint8_t*>(zero) - (image + f.offset)) : f.limit;
}

// The results of the appends can be ignored: the writer remembers a failure, and WriteParameterSet
// checks it after each row.
void PutText(MessageWriter& w, const uint8_t* image, const Field& f) {
  const int n = TextLength(image, f);
  w.U8(uint8_t(n));
  w.Bytes(image + f.offset, n);
}

void WriteItems(const ParamRule& r, const uint8_t* image, MessageWriter& w) {
  const int nf = FieldCount(r);
  switch (r.write) {
    case WriteFields:
      // One set bit sends the whole item, including fields whose own bit is clear, so the caller
      // must have filled them all.
      if (!AnyBit(image, r.firstBit, r.bitCount)) return;
      w.U8(r.id);
      for (int i = 0; i < nf; ++i) w.Bytes(image + r.fields[i].offset, r.fields[i].width);
      return;
    case WriteLengthsFirst:
    case WriteZeroLengths:
      if (!AnyBit(image, r.firstBit, r.bitCount)) return;
      w.U8(r.id);
      if (r.write == WriteZeroLengths) w.U8(0);
      // Three passes give the order lengths, numbers, texts. Id 180 sends three length bytes, then
      // its two-byte value, then the three texts, although the value is last in the row.
      for (int i = 0; i < nf; ++i)
        if (r.fields[i].kind == kText) w.U8(uint8_t(TextLength(image, r.fields[i])));
      for (int i = 0; i < nf; ++i)
        if (r.fields[i].kind != kText) w.Bytes(image + r.fields[i].offset, r.fields[i].width);
      for (int i = 0; i < nf; ++i)
        if (r.fields[i].kind == kText) w.Bytes(image + r.fields[i].offset, TextLength(image, r.fields[i]));
      return;
    case WriteTwoTexts:  // fields: text 0, text 1, u16 0, u16 1; two bits per half
      for (int half = 0; half < 2; ++half) {
        // Half 0 depends on bits 11 and 12, half 1 on bits 13 and 14, so either can be sent alone.
        if (!AnyBit(image, r.firstBit + 2 * half, 2)) continue;
        const Field& text = r.fields[half];
        w.U8(r.id);
        w.U8(uint8_t(half));
        w.U8(uint8_t(TextLength(image, text)));
        w.Bytes(image + r.fields[2 + half].offset, 2);
        w.Bytes(image + text.offset, TextLength(image, text));
      }
      return;
    case WriteTextPerBit:
      for (int k = 0; k < r.bitCount; ++k) {
        if (!HasPresenceBit(image, r.firstBit + k)) continue;
        w.U8(r.id);
        // Element numbers start at 1 here, while the halves of id 6 start at 0. Bit 80 sends
        // element 2 of id 85, taken from offset 1044.
        w.U8(uint8_t(k + 1));
        PutText(w, image, r.fields[k]);
      }
      return;
    case WriteElements:
      for (int k = 0; k < r.bitCount; ++k) {
        if (!HasPresenceBit(image, r.firstBit + k)) continue;
        w.U8(r.id);
        w.U8(uint8_t(k + 1));
        // Bit 37 of id 31 sends the bytes 31, 3 and the value at offset 1109.
        w.U8(image[r.fields[0].offset + k]);
      }
      return;
    case WriteId63:
      if (!AnyBit(image, r.firstBit, r.bitCount)) return;
      w.U8(r.id);
      for (uint16_t at : kId63WriteOrder) w.U8(image[at]);
      return;
    case WriteOnOff: {
      const int count = image[kOnOffCountAt];
      bool any = false;
      // The bits lie in two runs, so AnyBit over the row's range would miss elements from 88 up. A
      // count of zero sends nothing, whatever bits are set.
      for (int i = 0; i < std::min(count, kOnOffElements); ++i) any = any || HasPresenceBit(image, OnOffBit(i));
      if (!any) return;
      uint8_t offBits[kOnOffWriteBytes] = {};
      for (int i = 0; i < std::min(count, kOnOffWriteBytes * 8); ++i)
        if (image[kOnOffAt + i] != 1) offBits[i / 8] = uint8_t(offBits[i / 8] | (1u << (i % 8)));
      w.U8(r.id);
      w.Bytes(offBits, kOnOffWriteBytes);
      return;
    }
  }
}

}  // namespace

void DecodeParameterSet(const ProtocolContext* c, const uint8_t* payload, int length, uint8_t* image) {
  // Cleared first, so a refused or cut-off reply leaves no old values or marks behind.
  std::memset(image, 0, kParameterImageSize);
  if (length < 1 || payload[0] != kAllParameters) return;
  uint8_t ids[kIdBitmapBytes] = {};
  // A payload that ends inside the id bitmap leaves the remaining ids zero, which means not sent.
  std::memcpy(ids, payload + 1, size_t(std::clamp(length - 1, 0, kIdBitmapBytes)));
  const uint8_t* p = payload + 1 + kIdBitmapBytes;
  // Zero when the payload stops before the values; ReplySpan then refuses before it reads through
  // p.
  int avail = std::max(0, length - 1 - kIdBitmapBytes);
  for (const ParamRule& r : kRules) {
    if (!BitOf(ids, r.id)) continue;
    const int span = ReplySpan(r, p, avail);
    if (span < 0) break;  // truncated: keep what came before
    StoreValue(c, r, p, image);
    p += span;
    avail -= span;
  }
}

void ReadParameterSet(ProtocolContext* c, const uint8_t* payload, int length) {
  if (length < 1 || payload[0] != kAllParameters) {
    // An event without data reports a reply that holds no usable set. A reply that is merely cut
    // off yields a full-size image, whose presence bits show what arrived.
    Emit(c, EvtParameterSet, nullptr, 0);
    return;
  }
  uint8_t image[kParameterImageSize];
  DecodeParameterSet(c, payload, length, image);
  Emit(c, EvtParameterSet, image, kParameterImageSize);
}

int WriteParameterSet(const uint8_t* image, ProtocolContext* c) {
  if (!image) return 0;
  // The writer fills the context's build buffer, so a message built there earlier is overwritten.
  MessageWriter w(c, 0x33);
  for (const ParamRule& r : kRules) {
    WriteItems(r, image, w);
    if (!w.ok()) return 0;  // the whole write is refused, never a part of it
  }
  // An image with no presence bits gives an empty payload, which is still framed and not treated
  // as a failure.
  return w.Finish();
}

}  // namespace kn
