/*
 * Describes where each configuration parameter lives in the image, which values it takes and how
 * it is shown, and builds the lookup tables from that while compiling. FieldFor gives the storage
 * of an id, kOrder the display order; from them come kFields by id, kRows by position and
 * kRowIndex to get from one to the other. The static assertions then refuse a build in which an id
 * is missing or listed twice, two fields overlap or a rule does not fit its field. At run time the
 * lookups just index these constants.
 */
#include "console/config/config_table.h"

#include <array>

namespace kn {

namespace {

// Option lists (string ids, 0-terminated).
constexpr uint32_t kNoYes[] = {515, 514, 0};
// The position in a list is the stored value, so entries cannot be reordered without changing what
// existing images mean: value 1 of kList33 shows string 536. The closing 0 is where OptionCount
// stops.
constexpr uint32_t kList4[] = {532, 531, 0};
constexpr uint32_t kList33[] = {535, 536, 537, 0};
constexpr uint32_t kList34[] = {538, 539, 0};
constexpr uint32_t kList42[] = {523, 529, 530, 0};
constexpr uint32_t kList69[] = {527, 528, 0};
constexpr uint32_t kList74[] = {523, 540, 541, 542, 543, 544, 545, 546, 0};
constexpr uint32_t kOffOn[] = {523, 524, 0};
constexpr uint32_t kList93[] = {523, 533, 534, 0};
constexpr uint32_t kList103[] = {517, 516, 0};
constexpr uint32_t kList108[] = {520, 519, 518, 0};
// Similar strings but other positions: value 1 is string 519 in the list above and 521 here, so
// the two cannot be merged.
constexpr uint32_t kList112[] = {520, 521, 522, 519, 0};
constexpr uint32_t kList115[] = {814, 815, 816, 817, 818, 0};
constexpr uint32_t kList117[] = {819, 820, 821, 822, 823, 0};
constexpr uint32_t kList121[] = {824, 825, 0};
constexpr uint32_t kList213[] = {523, 622, 623, 0};
constexpr uint32_t kList226[] = {814, 904, 816, 0};
constexpr uint32_t kList321[] = {1122, 1123, 0};
constexpr uint32_t kList325[] = {1120, 1121, 0};
constexpr uint32_t kList326[] = {814, 1124, 1125, 1126, 0};
// One element more than there are zones: the last stays 0 and ends the list. The order follows
// TimeZoneMinutes, so entry 13, 0 minutes, is string 560.
constexpr std::array<uint32_t, kTimeZoneCount + 1> kTimeZoneList = [] {
  std::array<uint32_t, kTimeZoneCount + 1> a{};
  for (int i = 0; i < kTimeZoneCount; ++i) a[size_t(i)] = uint32_t(547 + i);
  return a;
}();

// The width follows from the type. With zeroToo, 0 is accepted although it lies below lo:
// parameter 16 takes 0 and 5 to 65535 but refuses 1 to 4.
constexpr ConfigField Number(FieldType t, int offset, int32_t lo, int32_t hi, bool zeroToo = false) {
  ConfigField f;
  f.type = t;
  f.offset = uint16_t(offset);
  f.width = t == FieldType::U16 ? 2 : 1;
  f.store = StoreRule::Range;
  f.shown = Shown::Decimal;
  f.lo = lo;
  f.hi = hi;
  f.zeroToo = zeroToo;
  return f;
}
constexpr ConfigField U8(int offset, int32_t lo = 0, int32_t hi = 255) { return Number(FieldType::U8, offset, lo, hi); }
constexpr ConfigField U16(int offset, int32_t lo = 0, int32_t hi = 65535) {
  return Number(FieldType::U16, offset, lo, hi);
}
constexpr ConfigField LowBits(FieldType t, int offset) {
  ConfigField f = Number(t, offset, 0, 0);
  f.store = StoreRule::LowBits;
  return f;
}
constexpr ConfigField Option(int offset, StoreRule rule) {
  ConfigField f;
  f.type = FieldType::U8;
  f.offset = uint16_t(offset);
  f.width = 1;
  f.store = rule;
  f.shown = Shown::List;
  return f;
}
constexpr ConfigField Index(int offset) { return Option(offset, StoreRule::Index); }
constexpr ConfigField OneOrZero(int offset) { return Option(offset, StoreRule::OneOrZero); }
// The width is that of the unit the bit is read from, not of the parameter: one byte for Bit208,
// eight for Bit64. The bit number counts from the lowest bit of that unit.
constexpr ConfigField Bit(FieldType t, int offset, int bit) {
  ConfigField f;
  f.type = t;
  f.offset = uint16_t(offset);
  f.width = t == FieldType::Bit64 ? 8 : 1;
  f.bit = uint8_t(bit);
  f.store = StoreRule::Bit;
  f.shown = Shown::List;
  return f;
}
// width counts bytes in the image, the two limits count characters. A maximum one below the width
// keeps a zero after the text; where both are equal a full text has no terminator and readers must
// stop at the width. The minimum does not apply to an empty text, which clears the field.
constexpr ConfigField Text(int offset, int width, int minChars, int maxChars, TextChars chars, Shown shown) {
  ConfigField f;
  f.type = FieldType::Text;
  f.offset = uint16_t(offset);
  f.width = uint8_t(width);
  f.store = StoreRule::Text;
  f.shown = shown;
  f.minChars = uint8_t(minChars);
  f.maxChars = uint8_t(maxChars);
  f.chars = chars;
  return f;
}
constexpr ConfigField Plain(int offset, int width, int maxChars) {
  return Text(offset, width, 0, maxChars, TextChars::Any, Shown::Text);
}
constexpr ConfigField Digits(int offset) { return Text(offset, 16, 8, 15, TextChars::Digits, Shown::Text); }

// Bit of each parameter from 259 on, by position: 259 is bit 3, 266 is bit 16. The order is not
// ascending, so it cannot be computed from the id. Bits 2 and 26 belong to no parameter and keep
// their value when others are stored.
constexpr int kBits1356[] = {3,  4,  5,  6,  11, 12, 13, 16, 14, 15, 28, 1,  0,  7, 8,
                             10, 17, 18, 19, 20, 21, 22, 23, 24, 25, 9,  27, 29, 30};
static_assert(sizeof kBits1356 / sizeof kBits1356[0] == 287 - 259 + 1);

// Single ids and short runs are cases of the switch; longer runs with a regular layout are
// computed after it. An id handled nowhere gets an empty field, which OwnershipHolds rejects for
// any id but 238, so a forgotten entry stops the build.
constexpr ConfigField FieldFor(int id) {
  using T = TextChars;
  // Runs of single-byte rows.
  constexpr int u8Offsets58[] = {1135, 1133, 1134, 1129, 1130, 1131, 1132};  // 58-64
  // Offsets do not follow the ids: 52 is byte 1097, 53 is byte 1096 and 54 lies far away at 468.
  constexpr int yesNo51[] = {1095, 1097, 1096, 468, 1098};                   // 51-55
  constexpr int index99[] = {1116, 1117, 1118, 1115};                        // 99-102
  switch (id) {
    case 0:
      // Parameters 0 and 3 are the two passwords that configuration files leave out by byte
      // position, so moving either field also means changing the ranges kept there.
      return Text(160, 8, 4, 8, T::Alnum, Shown::Masked);
    case 1:
      return Text(168, 8, 4, 8, T::Digits, Shown::Masked);
    case 2:
      return Text(176, 8, 8, 8, T::Digits, Shown::Masked);
    case 3:
      return Text(184, 8, 4, 4, T::Alnum, Shown::Masked);
    case 4:
      return Index(475);
    case 5:
      return Plain(476, 100, 99);
    case 6:
      return Plain(676, 32, 31);
    case 7:
      return Text(740, 32, 0, 31, T::Any, Shown::Masked);
    case 8:
      return Plain(576, 100, 99);
    case 9:
      return Plain(708, 32, 31);
    case 10:
      return Text(772, 32, 0, 31, T::Any, Shown::Masked);
    case 11:
      return Plain(804, 64, 63);
    case 12:
      return U16(932);
    case 13:
      return Plain(868, 64, 63);
    case 14:
      return U16(934);
    case 15:
      return U16(936);
    case 16:
      return Number(FieldType::U16, 942, 5, 65535, true);
    case 17:
      return Number(FieldType::U16, 940, 5, 65535, true);
    case 18:
      return Number(FieldType::U16, 944, 5, 65535, true);
    case 19:
      return U16(1092, 5);
    case 20:
      return U8(950, 3, 10);
    case 21:
      return U16(948, 10, 60);
    case 22:
      return U16(954, 3, 1000);
    case 23:
      return U16(956, 5);
    case 24:
      return U16(958, 5);
    case 25:
      return OneOrZero(960);
    case 26:
      return U16(966);
    case 27:
      return U16(968, 0, 240);
    case 28:
      return U16(970, 0, 240);
    case 29:
      return U16(972, 5, 180);
    case 30:
      return U16(974, 5, 180);
    case 31:
      return Plain(980, 32, 26);
    case 32:
      return Digits(1012);
    case 33:
      return Index(978);
    case 34:
      return Index(979);
    case 35:
    case 36:
    case 37:
    case 38:
      return OneOrZero(1107 + (id - 35));
    case 39: {
      // Option prepares a one-byte field; type and width are replaced because offsets such as -210
      // minutes need two signed bytes.
      ConfigField f = Option(472, StoreRule::TimeZone);
      f.type = FieldType::I16;
      f.width = 2;
      return f;
    }
    case 40:
      return U8(474);
    case 41:
      return OneOrZero(210);
    case 42:
      return Index(1112);
    case 56:
      return U8(1128, 2);
    case 57:
      return U8(1127, 2);
    case 65:
    case 66:
    case 67:
      return OneOrZero(1119 + (id - 65));
    case 68:
      return U16(952, 0, kParameter68Max);
    case 69:
      return Index(1113);
    case 70:
      return U8(1126);
    case 71:
      return OneOrZero(1114);
    case 72:
      return OneOrZero(209);
    case 73:
      return U8(965, 4);
    case 74:
      return Index(961);
    case 75:
      return U8(962, 0, 16);
    case 76:
      return U8(963, 0, 16);
    case 77:
      return U8(964, 2, 16);
    case 78:
      return U8(1094);
    case 79:
      return Digits(1028);
    case 80:
      return Digits(1044);
    case 81:
      return Digits(1060);
    case 82:
      // Starts right behind the 128 presence bytes. The text may fill all 32 bytes, so its end is
      // the width when no zero comes before.
      return Plain(128, 32, 32);
    case 83:
      return U8(469);
    case 84:
      return U16(946);
    case 85:
      // The range is not the whole rule: StoreNumber also refuses multiples of ten, so 20 and 90
      // fail.
      return U8(1099, 11, 99);
    case 86:
      return OneOrZero(1100);
    case 87:
      return OneOrZero(976);
    case 88:
      return U8(977);
    case 89:
      return Index(1122);
    case 90:
      return Index(1123);
    case 91:
      return Number(FieldType::U8, 470, 3, 255, true);
    case 92:
      return Number(FieldType::U8, 471, 10, 180, true);
    case 93:
      return Index(938);
    case 94: {
      // Filled in member by member because its text and its storage differ in length: 32 hex
      // digits are entered for 16 raw bytes.
      ConfigField f;
      f.type = FieldType::Key;
      f.offset = kKeyOffset;
      f.width = 16;
      f.store = StoreRule::Key;
      f.shown = Shown::Key;
      return f;
    }
    case 95:
    case 96:
    case 97:
      return U8(1136 + (id - 95));
    case 98:
      return U8(1106, 5);
    case 103:
      return OneOrZero(951);
    case 104:
    case 105:
    case 106:
    case 107:
      return U8(1101 + (id - 104));
    case 108:
      return Index(1139);
    case 109:
      return Digits(1076);
    case 110:
      return Index(1105);
    case 111:
      return U8(1124);
    case 112:
      return Index(1125);
    case 113:
      return Index(939);
    case 114:
      return OneOrZero(1111);
    case 115:
      return Index(1140);
    case 116:
      return U8(1141);
    case 117:
      return Index(1142);
    case 118:
      return U8(1143, 20);
    case 119:
      return OneOrZero(1144);
    case 120:
      return OneOrZero(1145);
    case 121:
      return Index(1146);
    case 210:
    case 211:
    case 212:
      return OneOrZero(1147 + (id - 210));
    case 213:
      return Index(1150);
    case 214:
      return U8(1151);
    case 215:
    case 216:
    case 217:
    case 218:
      return OneOrZero(1152 + (id - 215));
    case 219:
      return U16(1158, 4);
    case 220:
      return Number(FieldType::U16, 1156, 4, 65535, true);
    case 221:
      return OneOrZero(1320);
    case 222:
      return Plain(1256, 64, 63);
    case 223:
      return U16(1322);
    case 224:
      return Plain(1160, 64, 63);
    case 225:
      return Text(1224, 32, 0, 31, T::Any, Shown::Masked);
    case 226:
      return Index(1321);
    case 227:
      return Number(FieldType::U16, 1324, 3, 1440, true);
    case 238:
      // Has a row but no bytes, so it never counts as changed and is never marked for writing.
      return ConfigField{};
    case 239:
      return LowBits(FieldType::U8, 1346);
    case 240:
      return LowBits(FieldType::U8, 1347);
    case 241:
      return OneOrZero(1348);
    case 256:
      return OneOrZero(1349);
    case 257:
      return U16(1350);
    case 258:
      return OneOrZero(1352);
    case 288:
      return OneOrZero(1353);
    case 321:
      return Index(1424);
    case 322:
    case 323:
    case 324:
      return OneOrZero(1425 + (id - 322));
    case 325:
      return Index(1428);
    case 326:
      return Index(1429);
    case 327:
      return OneOrZero(1430);
    case 328:
      return OneOrZero(1431);
    case 329:
      return Index(1432);
    case 330:
      return Index(1433);
    case 331:
      return Index(1434);
    case 332:
      return U8(1435);
    default:
      break;
  }
  // Eight parameters share byte 208, one bit each: parameter 46 is bit 3.
  if (id >= 43 && id <= 50) return Bit(FieldType::Bit208, 208, id - 43);
  if (id >= 51 && id <= 55) return OneOrZero(yesNo51[id - 51]);
  if (id >= 58 && id <= 64) return U8(u8Offsets58[id - 58]);
  if (id >= 99 && id <= 102) return Index(index99[id - 99]);
  if (id >= 122 && id <= 209) return Index(id + 90);
  if (id >= 228 && id <= 237) return Number(FieldType::U16, 1326 + 2 * (id - 228), 4, 65535, true);
  if (id >= 242 && id <= 255) return Index(id + 58);
  if (id >= 259 && id <= 287) return Bit(FieldType::Bit64, 1356, kBits1356[id - 259]);
  // Parameter 303 is 14 places in: group 3, member 2, base 1382, hence a two-byte number at 1384.
  if (id >= 289 && id <= 320) {
    // Eight groups of {option u8, number u8, number u16, number u16} over six bytes.
    const int group = (id - 289) / 4, member = (id - 289) % 4, base = 1364 + 6 * group;
    if (member == 0) return Index(base);
    if (member == 1) return LowBits(FieldType::U8, base + 1);
    return LowBits(FieldType::U16, base + 2 + 2 * (member - 2));
  }
  return ConfigField{};
}

// Called for option rows alone. An id without a case falls through to the no and yes list, so a
// row with other choices needs an entry here.
constexpr const uint32_t* OptionsFor(int id) {
  switch (id) {
    case 4:
      return kList4;
    case 33:
      return kList33;
    case 34:
      return kList34;
    case 39:
      return kTimeZoneList.data();
    case 42:
      return kList42;
    case 69:
      return kList69;
    case 74:
      return kList74;
    case 93:
      return kList93;
    case 103:
      return kList103;
    case 108:
    case 113:
      return kList108;
    case 112:
      return kList112;
    case 115:
      return kList115;
    case 117:
      return kList117;
    case 121:
      return kList121;
    case 213:
    case 330:
      return kList213;
    case 226:
      return kList226;
    case 321:
      return kList321;
    case 325:
      return kList325;
    case 326:
      return kList326;
    case 89:
    case 90:
    case 99:
    case 100:
    case 101:
    case 102:
    case 110:
    case 329:
    case 331:
      return kOffOn;
    default:
      break;
  }
  if (id >= 289 && id <= 320 && (id - 289) % 4 == 0) return kOffOn;
  return kNoYes;  // every other option row
}

// Ids 0 and 3 are tested first, since their masked text would otherwise give EditSecret.
constexpr uint32_t EditKindFor(int id, const ConfigField& f) {
  if (id == 0 || id == 3) return EditPassword;
  switch (f.store) {
    case StoreRule::Index:
    case StoreRule::OneOrZero:
    case StoreRule::Bit:
    case StoreRule::TimeZone:
      return EditOptions;
    case StoreRule::Key:
      return EditText;
    case StoreRule::Text:
      // Masking is tested before the character set: parameters 1 and 2 take digits but have to
      // stay hidden while typed.
      if (f.shown == Shown::Masked) return EditSecret;
      return f.chars == TextChars::Digits ? EditDigits : EditText;
    default:
      return EditNumber;
  }
}

// Name and help string ids by parameter id.
struct Names {
  uint32_t name, help;
};
// The tests run in ascending order and each bound relies on the lower ids having returned already.
// In pair, name and help strings alternate: parameter 117 is index 2 from 800, which gives 804 and
// 805.
constexpr Names NamesFor(int id) {
  auto pair = [](int base, int index) { return Names{uint32_t(base + 2 * index), uint32_t(base + 2 * index + 1)}; };
  if (id <= 1) return {uint32_t(id + 113), uint32_t(id + 307)};
  // Parameter 2 stands outside the numbering: 1 has name 114 and 3 has 115, hence the offset one
  // lower from 3 on.
  if (id == 2) return {501, 502};
  if (id <= 114) return {uint32_t(id + 112), uint32_t(id + 306)};
  if (id <= 121) return pair(800, id - 115);
  if (id <= 201) return {uint32_t(id + 105), uint32_t(id + 299)};
  if (id <= 209) return {uint32_t(id + 624), uint32_t(id + 632)};
  if (id <= 214) return pair(859, id - 210);
  switch (id) {
    case 215:
      return {857, 858};
    case 216:
      return {876, 877};
    case 217:
      return {878, 879};
    case 218:
      return {883, 884};
    case 219:
      return {128, 886};
    case 220:
      return {129, 885};
    case 221:
      return {905, 906};
    case 222:
      return {911, 912};
    case 223:
      return {913, 914};
    case 224:
      return {907, 908};
    case 225:
      return {909, 910};
    case 226:
      return {915, 916};
    case 227:
      return {920, 921};
    case 228:
      return {972, 973};
    case 229:
      return {974, 975};
    case 241:
      return {970, 971};
    case 254:
      return {1021, 1022};
    case 255:
      return {1023, 1024};
    case 287:
      return {1020, 1019};
    case 288:
      return {983, 984};
    case 321:
      return {1102, 1103};
    default:
      break;
  }
  // Parameters 228 and 229 must have been answered in the switch, as this formula would give 228
  // the strings 920 and 921 of parameter 227.
  if (id <= 240) return pair(924, id - 230);
  if (id <= 253) return pair(946, id - 242);
  if (id <= 258) return pair(976, id - 256);
  if (id <= 286) return {uint32_t(id + 727), 1019};
  if (id <= 320) return pair(1025, id - 289);
  if (id <= 324) return pair(1096, id - 322);
  return pair(1104, id - 325);
}

// Display order: per tab, runs of parameter ids.
struct Run {
  uint16_t tab, first, last;
};
// Rows appear in exactly this sequence. A new parameter has to be put into a run of its tab and
// the tabs must stay in ascending order, or OrderIsComplete fails the build.
constexpr Run kOrder[] = {
    {0, 4, 10},     {0, 93, 93},    {0, 11, 15},    {0, 215, 215},  {0, 227, 227},  {1, 17, 17},    {1, 220, 220},
    {1, 113, 113},  {1, 16, 16},    {1, 219, 219},  {1, 84, 84},    {1, 18, 18},    {1, 20, 21},    {1, 91, 92},
    {1, 103, 103},  {2, 26, 30},    {2, 73, 73},    {2, 87, 88},    {2, 221, 221},  {2, 224, 225},  {2, 222, 223},
    {3, 22, 25},    {3, 74, 75},    {3, 95, 95},    {3, 99, 99},    {3, 76, 76},    {3, 96, 96},    {3, 100, 100},
    {3, 77, 77},    {3, 97, 97},    {3, 101, 101},  {3, 108, 108},  {3, 228, 238},  {3, 289, 320},  {4, 31, 31},
    {4, 3, 3},      {4, 32, 34},    {4, 218, 218},  {4, 19, 19},    {4, 78, 81},    {4, 109, 109},  {5, 35, 38},
    {5, 322, 324},  {5, 42, 42},    {5, 114, 114},  {5, 321, 321},  {5, 213, 213},  {5, 325, 325},  {5, 86, 86},
    {5, 71, 71},    {5, 216, 216},  {5, 89, 90},    {5, 326, 327},  {5, 329, 331},  {6, 56, 64},    {7, 122, 209},
    {7, 242, 255},  {8, 43, 50},    {9, 51, 51},    {9, 55, 55},    {9, 110, 110},  {9, 53, 53},    {9, 52, 52},
    {9, 102, 102},  {9, 104, 107},  {9, 65, 67},    {9, 85, 85},    {9, 98, 98},    {9, 210, 212},  {10, 115, 121},
    {11, 82, 82},   {11, 0, 2},     {11, 94, 94},   {11, 217, 217}, {11, 39, 39},   {11, 41, 41},   {11, 226, 226},
    {11, 40, 40},   {11, 214, 214}, {11, 332, 332}, {11, 54, 54},   {11, 68, 70},   {11, 112, 112}, {11, 328, 328},
    {11, 111, 111}, {11, 72, 72},   {11, 83, 83},   {11, 239, 241}, {12, 288, 288}, {12, 256, 287},
};

constexpr std::array<ConfigField, kConfigParameterCount> kFields = [] {
  std::array<ConfigField, kConfigParameterCount> a{};
  for (int id = 0; id < kConfigParameterCount; ++id) a[size_t(id)] = FieldFor(id);
  return a;
}();

constexpr std::array<ConfigParameterRow, kConfigParameterCount> kRows = [] {
  std::array<ConfigParameterRow, kConfigParameterCount> a{};
  size_t n = 0;
  for (const Run& r : kOrder)
    for (int id = r.first; id <= r.last; ++id) {
      // Stops a kOrder that is too long from writing past the array; OrderLength counts the runs
      // separately and so still sees the excess.
      if (n == a.size()) return a;  // caught by the checks below
      const ConfigField& f = kFields[size_t(id)];
      Names names = NamesFor(id);
      uint32_t kind = EditKindFor(id, f);
      a[n++] = {uint32_t(id), r.tab, names.name, names.help, kind, kind == EditOptions ? OptionsFor(id) : nullptr};
    }
  return a;
}();

constexpr size_t OrderLength() {
  size_t n = 0;
  for (const Run& r : kOrder) n += size_t(r.last - r.first + 1);
  return n;
}

// Every id exactly once, tabs in order.
constexpr bool OrderIsComplete() {
  // With the length right and no id seen twice, none can be missing.
  if (OrderLength() != size_t(kConfigParameterCount)) return false;
  bool seen[kConfigParameterCount] = {};
  uint32_t tab = 0;
  for (const ConfigParameterRow& r : kRows) {
    if (r.id >= uint32_t(kConfigParameterCount) || seen[r.id] || r.tab < tab || r.tab >= kConfigTabCount) return false;
    seen[r.id] = true;
    tab = r.tab;
  }
  return true;
}
static_assert(OrderIsComplete(), "every parameter once, in tab order");

// No byte and no bit of the image has two owners, and every field lies among the values.
constexpr bool OwnershipHolds() {
  // Per byte: 0 free, 1 whole-byte owner, 2 bit owner; per bit of the bit fields an owner flag.
  uint8_t byteOwner[kConfigImageSize] = {};
  bool bits208[8] = {};
  bool bits1356[64] = {};
  for (int id = 0; id < kConfigParameterCount; ++id) {
    const ConfigField& f = kFields[size_t(id)];
    if (f.type == FieldType::None) {
      if (id != 238) return false;  // the one row without a field
      continue;
    }
    // The lower bound keeps values out of the presence bits, which MarkChangedParameters clears
    // before it compares.
    if (f.offset < kConfigPresenceBytes || f.offset + f.width > kConfigImageSize) return false;
    if (f.type == FieldType::Bit208 || f.type == FieldType::Bit64) {
      bool* bits = f.type == FieldType::Bit208 ? bits208 : bits1356;
      if (f.bit >= 8 * f.width || bits[f.bit]) return false;
      bits[f.bit] = true;
      for (int i = 0; i < f.width; ++i) {
        if (byteOwner[f.offset + i] == 1) return false;
        // Claims the whole unit, even bytes in which no parameter has a bit, because SetBit writes
        // the full unit back. Another bit field may share them, a whole-byte field may not.
        byteOwner[f.offset + i] = 2;
      }
      continue;
    }
    for (int i = 0; i < f.width; ++i) {
      if (byteOwner[f.offset + i] != 0) return false;
      byteOwner[f.offset + i] = 1;
    }
  }
  return true;
}
static_assert(OwnershipHolds(), "no byte or bit of the image with two owners");

// Option lists on option rows only; text rules fit their fields.
constexpr bool RulesAreConsistent() {
  for (const ConfigParameterRow& r : kRows) {
    const ConfigField& f = kFields[r.id];
    if ((r.editKind == EditOptions) != (r.options != nullptr)) return false;
    // StoreText copies up to maxChars bytes, so this bound keeps it inside the field.
    if (f.store == StoreRule::Text && (f.maxChars > f.width || f.minChars > f.maxChars)) return false;
    // A table limit that fits the width means that a number accepted under it is stored whole.
    if (f.store == StoreRule::Range && (f.lo < 0 || f.lo > f.hi || f.hi > (f.width == 1 ? 255 : 65535))) return false;
  }
  return true;
}
static_assert(RulesAreConsistent());

// The reverse of kRows: display position by id. It depends on OrderIsComplete, because an id
// without a row would be left at 0 and point to the first row.
constexpr std::array<int16_t, kConfigParameterCount> kRowIndex = [] {
  std::array<int16_t, kConfigParameterCount> a{};
  for (size_t i = 0; i < kRows.size(); ++i) a[kRows[i].id] = int16_t(i);
  return a;
}();

}  // namespace

const ConfigParameterRow* const ConfigParameterTable = kRows.data();

const uint32_t ConfigTabNames[kConfigTabCount] = {503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 768, 513, 1018};
const uint32_t BasicParameterList[kBasicParameterCount] = {4,  5,   6,  7,   8,  9,  10, 11, 12, 13, 14,
                                                           17, 220, 16, 219, 18, 42, 71, 82, 0,  40};
// The position in this table is the option value, the entry the stored minutes. The steps are
// uneven (330, 345, 360), so a value is searched for and not computed.
const int16_t TimeZoneMinutes[kTimeZoneCount] = {-720, -660, -600, -540, -480, -420, -360, -300, -240, -210, -180,
                                                 -120, -60,  0,    60,   120,  180,  210,  240,  270,  300,  330,
                                                 345,  360,  390,  420,  480,  540,  570,  600,  660,  720,  780};

// An unknown id gives a reference to an empty field that lives as long as the program, so callers
// such as IsSecretParameter can read it before checking the range.
const ConfigField& ConfigFieldOf(int id) {
  static const ConfigField none{};
  return id >= 0 && id < kConfigParameterCount ? kFields[size_t(id)] : none;
}

const ConfigParameterRow* ConfigRowOf(int id) {
  return id >= 0 && id < kConfigParameterCount ? &ConfigParameterTable[kRowIndex[size_t(id)]] : nullptr;
}

int ConfigRowIndexOf(int id) { return id >= 0 && id < kConfigParameterCount ? kRowIndex[size_t(id)] : -1; }

}  // namespace kn
