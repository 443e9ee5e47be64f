/*
 * Holds the constant description of the configuration editor: tabs of rows, each with its string
 * ids, editor, place in the image, accepted values and model masks. Short builder functions expand
 * the table lines into full ConfigRowSpec entries, kTabs collects the tables, and kLists gives the
 * string ids behind each option list. TableChecks runs over the whole set during compilation, so a
 * row that disagrees with the image field table stops the build. At run time only lookups by tab,
 * row or list remain, and they hand out pointers into this constant data.
 */
#include "legacy/console/config/config_rows.h"

#include <initializer_list>

#include "legacy/qlp_protocol/config_image.h"

namespace konsol {
namespace {

using E = EditorKind;
using L = OptionList;
using S = Storage;

// Sets one bit per model number, so M({2, 3}) is 4 + 8 = 12. Numbers must lie between 0 and 31: a
// shift outside that is an error in a constant expression and will not compile.
constexpr uint32_t M(std::initializer_list<int> models) {
  uint32_t mask = 0;
  for (int m : models) mask |= 1u << m;
  return mask;
}
constexpr uint32_t kAll = kAllModels;
// Masks formed by taking models away from kAll follow kAllModels when it changes. Those that list
// their models must be edited by hand.
constexpr uint32_t kAllBut0To3 = kAll & ~M({0, 1, 2, 3});
constexpr uint32_t kAllBut12And14 = kAll & ~M({12, 14});
constexpr uint32_t kAllBut17 = kAll & ~M({17});
constexpr uint32_t kAllButSmall = kAll & ~M({0, 1, 4, 8, 13, 18, 21});
// Model sets that recur.
constexpr uint32_t kAccel = M({2, 3, 7, 9, 10, 11, 12, 14, 17});
// This is kAccel without models 2 and 3; taking out model 7 as well gives kTol9To17. A model added
// to one set is not added to the others, so check all three.
constexpr uint32_t kAccelOut = M({7, 9, 10, 11, 12, 14, 17});
constexpr uint32_t kTol9To17 = M({9, 10, 11, 12, 14, 17});
constexpr uint32_t kRadio = M({1, 3, 6, 9, 10, 14, 16, 20});
constexpr uint32_t kRadio2 = M({6, 9, 14, 16, 20});
constexpr uint32_t kWide = M({5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 20});
constexpr uint32_t kInputs2 = M({2, 3, 7, 9, 10, 11, 12, 14, 15, 16, 17});
// In the tables the place of this mask matters: straight after the preceding columns it fills
// models, while after a 0 it fills models200.
constexpr uint32_t k12And14 = M({12, 14});
constexpr uint32_t k9And14 = M({9, 14});
constexpr uint32_t kCall = M({4});

// The second interval, 1 to 0, holds no number, so only lo to hi counts.
constexpr ValueRange R(uint32_t lo, uint32_t hi) { return {lo, hi, 1, 0}; }
// For values with a gap: R(0, 0, 5, 65535) takes 0 or anything from 5 up, and leaves out 1 to 4.
constexpr ValueRange R(uint32_t lo1, uint32_t hi1, uint32_t lo2, uint32_t hi2) { return {lo1, hi1, lo2, hi2}; }
// Both intervals are empty. It fills the range column of rows that hold no number; on a numeric
// row RowIsConsistent would reject it, because 1 is greater than 0.
constexpr ValueRange kNoRange = {1, 0, 1, 0};

// For numbers typed as text: digitsOnly is set, and the limits come from the range, not from
// maxChars, which stays 0. The storage must match the width of the image field, or RowFitsImage
// fails.
constexpr ConfigRowSpec Num(uint32_t id, uint32_t name, uint32_t help, S storage, uint16_t offset, ValueRange range,
                            uint32_t message, uint32_t models, uint32_t models200 = 0) {
  return {id, name, help, E::kText, L::kNone, true, false, storage, offset, 0, 0, range, message, models, models200};
}
// maxChars leaves out the terminator, so a row with 31 needs a field of at least 32 characters.
// The builder fixes models200 at 0, so a text row can be given to models only through the first
// mask.
constexpr ConfigRowSpec Txt(uint32_t id, uint32_t name, uint32_t help, uint16_t offset, uint8_t maxChars,
                            uint32_t message, uint32_t models, bool masked = false, bool digitsOnly = false) {
  return {id,     name, help,     E::kText, L::kNone, digitsOnly, masked, S::kText,
          offset, 0,    maxChars, kNoRange, message,  models,     0};
}
// For digit strings that are stored as text and not as a number, so they have a length limit but
// no range. The two flags passed on are masked, then digitsOnly.
constexpr ConfigRowSpec Dig(uint32_t id, uint32_t name, uint32_t help, uint16_t offset, uint8_t maxChars,
                            uint32_t message, uint32_t models) {
  return Txt(id, name, help, offset, maxChars, message, models, false, true);
}
// Keys are secrets: masked like the passwords.
constexpr ConfigRowSpec Key(uint32_t id, uint32_t name, uint32_t help, S storage, uint16_t offset, uint32_t message,
                            uint32_t models) {
  // The 32 characters fill the whole field, which RowFitsImage requires to be a hex field of
  // exactly that length; unlike Txt, no extra character is asked for. The flags here are in
  // structure order, digitsOnly before masked.
  return {id, name, help, E::kText, L::kNone, false, true, storage, offset, 0, 32, kNoRange, message, models, 0};
}
// The bit comes last and matters only for kBit882 storage, so a row that sets it must also spell
// out models200, as in "kRadio, 0, 1". Message stays 0 and the range empty, since the user picks
// and does not type.
constexpr ConfigRowSpec Lst(uint32_t id, uint32_t name, uint32_t help, S storage, uint16_t offset, L list,
                            uint32_t models, uint32_t models200 = 0, uint8_t bit = 0) {
  return {id, name, help, E::kList, list, false, false, storage, offset, bit, 0, kNoRange, 0, models, models200};
}
// Fixes the storage to kPosition. Rows stored as kPositionPlus1 have to call Lst themselves.
constexpr ConfigRowSpec Pos(uint32_t id, uint32_t name, uint32_t help, uint16_t offset, L list, uint32_t models,
                            uint32_t models200 = 0) {
  return Lst(id, name, help, S::kPosition, offset, list, models, models200);
}
// Fixes both the storage and the yes/no list. A flag shown with other words needs Lst, as row 11
// of kTab1 does with kRamp.
constexpr ConfigRowSpec Flag(uint32_t id, uint32_t name, uint32_t help, uint16_t offset, uint32_t models,
                             uint32_t models200 = 0) {
  return Lst(id, name, help, S::kFlag, offset, L::kYesNo, models, models200);
}
constexpr ConfigRowSpec Dlg(uint32_t id, uint32_t name, uint32_t help, uint16_t offset, uint32_t models,
                            uint32_t models200 = 0) {
  return {id,     name, help, E::kDialog, L::kNone, false,  false,    S::kDialogByte,
          offset, 0,    0,    kNoRange,   0,        models, models200};
}

// Each option array lists string ids in order and ends with a 0 that is not an option: this one
// has three elements but two choices. A 0 in the middle would make the terminator and the count
// disagree.
constexpr uint32_t kYesNo[] = {162, 163, 0};
constexpr uint32_t kProtocol[] = {137, 136, 0};
constexpr uint32_t kPriorityIp[] = {583, 917, 918, 0};
constexpr uint32_t kFactor100[] = {1020, 1019, 1018, 0};
constexpr uint32_t kFactor1000[] = {1020, 1019, 1018, 1017, 0};
constexpr uint32_t kIgnitionFactor[] = {1020, 1109, 1110, 1019, 0};
constexpr uint32_t kAxes[] = {469, 486, 475, 476, 477, 478, 479, 0};
constexpr uint32_t kOutputs[] = {469, 902, 903, 904, 0};
// This and kOutputs12 are shortened forms of kOutputs with the same leading entries, so a given
// index names the same string in each list that reaches that far.
constexpr uint32_t kOutputs12Modem200[] = {469, 902, 903, 0};
constexpr uint32_t kOutputs12[] = {469, 902, 0};
constexpr uint32_t kSmsSending[] = {348, 349, 350, 0};
constexpr uint32_t kSmsSenders[] = {382, 383, 0};
constexpr uint32_t kRole[] = {1102, 1103, 1104, 0};
constexpr uint32_t kSirenOutput[] = {903, 904, 0};
constexpr uint32_t kSiren12[] = {903, 469, 0};
constexpr uint32_t kOdometer[] = {469, 470, 471, 472, 0};
// Differs from kOdometer only at index 1, 996 instead of 470. The length and the other positions
// are the same.
constexpr uint32_t kOdometer14[] = {469, 996, 471, 472, 0};
constexpr uint32_t kPanicInput[] = {993, 994, 472, 0};
constexpr uint32_t kInput[] = {469, 1161, 1162, 1163, 0};
constexpr uint32_t kRainSignal[] = {1195, 1196, 0};
constexpr uint32_t kBlockingMode[] = {1230, 1231, 0};
constexpr uint32_t kPreAlarm[] = {538, 1266, 1267, 1268, 0};
constexpr uint32_t kRingMode[] = {538, 539, 540, 541, 0};
constexpr uint32_t kSerialMode[] = {1123, 1124, 1125, 1180, 1187, 1214, 0};
constexpr uint32_t kBaudRate[] = {1118, 1119, 1120, 1121, 1122, 0};
constexpr uint32_t kLogout[] = {1177, 1176, 0};
constexpr uint32_t kGmt[] = {291, 292, 293, 294, 295, 296, 297, 298, 299, 300, 301, 302, 303, 304,
                             305, 306, 307, 308, 309, 310, 311, 312, 313, 314, 315, 316, 0};
constexpr uint32_t kPanicMode[] = {365, 361, 362, 0};
constexpr uint32_t kResetButton[] = {450, 451, 0};
constexpr uint32_t kRamp[] = {1105, 1106, 0};

// Points at the arrays above without owning them; they are namespace constants, so the pointers
// hold for the whole run.
struct ListEntry {
  const uint32_t* ids;
  size_t count;
};
template <size_t N>
constexpr ListEntry Entry(const uint32_t (&ids)[N]) {
  // Leaves the closing 0 out of the count: kYesNo has N = 3 and gets 2. An array written without
  // that 0 would lose its last option.
  return {ids, N - 1};
}
// In OptionList order.
constexpr ListEntry kLists[] = {
    {nullptr, 0},        Entry(kYesNo),        Entry(kProtocol),       Entry(kPriorityIp),
    Entry(kFactor100),   Entry(kFactor1000),   Entry(kIgnitionFactor), Entry(kAxes),
    Entry(kOutputs),     Entry(kSmsSending),   Entry(kSmsSenders),     Entry(kRole),
    Entry(kSirenOutput), Entry(kOdometer),     Entry(kPanicInput),     Entry(kInput),
    Entry(kRainSignal),  Entry(kBlockingMode), Entry(kPreAlarm),       Entry(kRingMode),
    Entry(kSerialMode),  Entry(kBaudRate),     Entry(kLogout),         Entry(kGmt),
    Entry(kPanicMode),   Entry(kResetButton),  Entry(kRamp),           Entry(kOutputs12Modem200),
    Entry(kOutputs12),   Entry(kSiren12),      Entry(kOdometer14),
};
// kLists is indexed by the enum value, so it needs one entry per enumerator up to kOdometer14,
// which has to remain the last one. A new list needs an enumerator and an entry at the same
// position.
static_assert(sizeof(kLists) / sizeof(kLists[0]) == size_t(L::kOdometer14) + 1);
// Two spot checks on the order, one by length and one by address: an entry missing or added before
// kGmt or kRamp shifts them and fails here. The order of the remaining entries has to be kept by
// hand.
static_assert(kLists[size_t(L::kGmt)].count == 26 && kLists[size_t(L::kRamp)].ids == kRamp);

// In this and the following tables the first argument is the row id and must equal the row's
// position, so inserting a row means renumbering those after it. The true that ends rows 3 and 6
// masks their text.
constexpr ConfigRowSpec kTab0[] = {
    Pos(0, 128, 138, 77, L::kProtocol, kAll),
    Txt(1, 129, 139, 78, 99, 110, kAll),
    Txt(2, 130, 140, 280, 31, 111, kAll),
    Txt(3, 131, 141, 346, 31, 112, kAll, true),
    Txt(4, 909, 910, 1818, 99, 110, kAllBut0To3),
    Txt(5, 911, 912, 2020, 31, 111, kAllBut0To3),
    Txt(6, 913, 914, 2086, 31, 112, kAllBut0To3, true),
    Txt(7, 132, 142, 412, 63, 114, kAll),
    Num(8, 133, 143, S::kU16, 672, R(0, 65535), 1145, kAll),
    Txt(9, 134, 144, 542, 63, 115, kAll),
    Num(10, 135, 145, S::kU16, 674, R(0, 65535), 1145, kAll),
    Num(11, 168, 169, S::kU16, 676, R(0, 65535), 1146, kAll),
    Pos(12, 915, 916, 2218, L::kPriorityIp, kAllBut0To3),
    Flag(13, 965, 966, 2231, M({10})),
    Flag(14, 1159, 1160, 2304, 0, k12And14),
    Num(15, 1258, 1259, S::kU16, 2331, R(0, 0, 3, 1440), 1146, 0, k12And14),
};

// Row 7 spells out the same models as kAccel, so a change to kAccel does not reach it. Row 11 is
// stored as a flag but offers the two kRamp strings in place of yes and no.
constexpr ConfigRowSpec kTab1[] = {
    Num(0, 148, 153, S::kU16, 678, R(0, 0, 5, 65535), 164, kAll),
    Num(1, 149, 154, S::kU16, 680, R(0, 0, 5, 65535), 164, kAll),
    Num(2, 150, 155, S::kU16, 682, R(0, 0, 5, 65535), 164, kAll),
    Pos(3, 1130, 1131, 2292, L::kFactor100, k12And14),
    Num(4, 151, 156, S::kU8, 684, R(3, 10), 319, kAll),
    Num(5, 233, 234, S::kU16, 685, R(10, 60), 332, kAll),
    Dlg(6, 384, 385, 906, kAll),
    Num(7, 546, 547, S::kU8, 1139, R(0, 255), 716, M({2, 3, 7, 9, 10, 11, 12, 14, 17})),
    Num(8, 817, 821, S::kU16, 1756, R(0, 65535), 826, kAllBut0To3),
    Num(9, 818, 822, S::kU8, 1755, R(0, 255), 827, kRadio2),
    Num(10, 819, 823, S::kU8, 1758, R(0, 255), 828, kRadio2),
    Lst(11, 962, 963, S::kFlag, 2230, L::kRamp, M({4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 20})),
    Num(12, 1064, 1065, S::kU8, 2287, R(0, 255), 1066, M({7, 9, 10, 12, 14, 17})),
};

// Rows 4 to 7 apply to kAccel but the output choices in rows 8 to 10 only to kAccelOut, so models
// 2 and 3 get the former without the latter.
constexpr ConfigRowSpec kTab2[] = {
    Num(0, 173, 179, S::kU16, 687, R(0, 65535), 185, kAll),
    Num(1, 174, 180, S::kU16, 689, R(0, 65535), 185, kAll),
    Num(2, 229, 230, S::kU16, 691, R(5, 65535), 333, kAll),
    Flag(3, 175, 181, 693, kAll),
    Pos(4, 480, 481, 962, L::kAxes, kAccel),
    Num(5, 482, 483, S::kU8, 963, R(0, 16), 717, kAccel),
    Num(6, 487, 488, S::kU8, 964, R(0, 16), 717, kAccel),
    Num(7, 484, 485, S::kU8, 965, R(2, 16), 718, kAccel),
    Pos(8, 952, 953, 2227, L::kOutputs, kAccelOut),
    Pos(9, 954, 955, 2228, L::kOutputs, kAccelOut),
    Pos(10, 956, 957, 2229, L::kOutputs, kAccelOut),
    Num(11, 1082, 1083, S::kU8, 2288, R(0, 10), 1084, M({17})),
};

// Rows 1 and 2 share message 335 although their minimums differ, 3 and 300, so a change to that
// string affects both.
constexpr ConfigRowSpec kTab3[] = {
    Num(0, 176, 182, S::kU16, 694, R(0, 65535), 334, kAll),
    Num(1, 214, 206, S::kU16, 696, R(3, 65535), 335, kAll),
    Num(2, 338, 341, S::kU16, 698, R(300, 65535), 335, kAll),
    Num(3, 339, 342, S::kU16, 700, R(5, 65535), 343, kAll),
    Num(4, 351, 352, S::kU16, 702, R(0, 0, 5, 65535), 343, kAll),
    Num(5, 458, 459, S::kU8, 953, R(4, 255), 719, kAll),
    Flag(6, 841, 842, 1800, kAllBut0To3),
    Num(7, 873, 874, S::kU8, 1808, R(0, 255), 875, kAccelOut),
    Flag(8, 960, 961, 2225, k9And14),
};

// Rows 6 to 9 are alike in length and message, but their offsets are not evenly spaced: 1033, 1067
// and 1101 are 34 apart, while the fourth is at 2248. An offset must therefore be read from the
// row, not calculated.
constexpr ConfigRowSpec kTab4[] = {
    Txt(0, 177, 183, 704, 31, 186, kAll),
    Txt(1, 178, 184, 770, 15, 187, kAll),
    Pos(2, 346, 347, 804, L::kSmsSending, kAll),
    Pos(3, 378, 379, 805, L::kSmsSenders, kAll),
    Num(4, 493, 494, S::kU8, 1135, R(0, 255), 721, kAll),
    Num(5, 495, 496, S::kU16, 1136, R(5, 65535), 722, kAll),
    Txt(6, 497, 498, 1033, 15, 723, kAll),
    Txt(7, 499, 500, 1067, 15, 723, kAll),
    Txt(8, 501, 502, 1101, 15, 723, kAll),
    Txt(9, 1039, 1040, 2248, 15, 723, kAll),
};

// Rows 4 and 5 share byte 882, as bit 1 and bit 0, so storing one must leave the other bit as it
// was. Each mask in this table lies within kRadio, so a model outside that set has no row here.
constexpr ConfigRowSpec kTab5[] = {
    Flag(0, 337, 340, 806, kRadio),
    Key(1, 204, 213, S::kAccessoryKey, 812, 205, kRadio),
    Num(2, 366, 371, S::kU8, 878, R(1, 16), 563, kRadio),
    Num(3, 367, 372, S::kU8, 879, R(0, 3), 564, kRadio),
    Lst(4, 376, 377, S::kBit882, 882, L::kYesNo, kRadio, 0, 1),
    Lst(5, 446, 447, S::kBit882, 882, L::kYesNo, kRadio, 0, 0),
    Flag(6, 403, 404, 915, M({3, 9, 10, 14})),
    Num(7, 829, 830, S::kU8, 1759, R(0, 15), 831, kRadio2),
    Num(8, 855, 856, S::kU8, 1802, R(0, 0, 5, 255), 857, kRadio2),
    Flag(9, 888, 889, 1812, kRadio2),
    Num(10, 974, 975, S::kU16, 2232, R(0, 65535), 976, kRadio2),
    Flag(11, 1067, 1068, 2286, kRadio2),
    Flag(12, 1031, 1032, 2244, kRadio2),
    Pos(13, 1100, 1101, 2290, L::kRole, M({6})),
    Pos(14, 896, 899, 1809, L::kOutputs, k9And14),
    Num(15, 919, 920, S::kU8, 2219, R(2, 255), 930, k9And14),
};

constexpr uint32_t k9 = M({9});
constexpr uint32_t k9_12_14 = M({9, 12, 14});
// Rows with k9 followed by k12And14 name model 9 in the first mask and models 12 and 14 in
// models200, whereas k9_12_14 puts all three in the first. Row 11 goes through Lst because its
// storage is kPositionPlus1.
constexpr ConfigRowSpec kTab6[] = {
    Flag(0, 393, 394, 912, kAccel),
    Flag(1, 395, 396, 913, kAccel),
    Flag(2, 397, 398, 914, kAccel),
    Flag(3, 414, 415, 918, kAccel),
    Flag(4, 422, 419, 944, kAccel),
    Flag(5, 417, 420, 945, k9, k12And14),
    Flag(6, 418, 421, 946, k9),
    Num(7, 835, 836, S::kU8, 1798, R(0, 99), 837, kAccelOut),
    Num(8, 890, 891, S::kU8, 1813, R(0, 255), 905, k9, k12And14),
    Num(9, 892, 893, S::kU8, 1814, R(0, 255), 906, k9, k12And14),
    Num(10, 894, 895, S::kU8, 1815, R(0, 255), 907, k9, k12And14),
    Lst(11, 931, 932, S::kPositionPlus1, 2220, L::kSirenOutput, k9, k12And14),
    Num(12, 945, 946, S::kU8, 2221, R(5, 255), 1135, kAccelOut),
    Pos(13, 958, 959, 2226, L::kOutputs, k9_12_14),
    Num(14, 1023, 1024, S::kU8, 2240, R(0, 255), 1033, k9_12_14),
    Num(15, 1025, 1026, S::kU8, 2241, R(0, 255), 1034, k9_12_14),
    Num(16, 1027, 1028, S::kU8, 2242, R(0, 255), 1035, k9_12_14),
    Num(17, 1029, 1030, S::kU8, 2243, R(0, 255), 1036, k9_12_14),
    Flag(18, 1149, 1150, 2299, 0, k12And14),
    Flag(19, 1155, 1156, 2300, 0, k12And14),
    Flag(20, 1157, 1158, 2301, 0, k12And14),
};

// Rows do not follow the image order: offset 936 comes in row 8, after 943. Row 7 starts at 1
// while the other numeric rows allow 0, though all of them use message 185.
constexpr ConfigRowSpec kTab7[] = {
    Num(0, 423, 432, S::kU8, 935, R(0, 255), 185, kAccel),
    Num(1, 425, 434, S::kU8, 937, R(0, 255), 185, kAllButSmall),
    Num(2, 426, 435, S::kU8, 938, R(0, 255), 185, kInputs2),
    Num(3, 427, 436, S::kU8, 939, R(0, 255), 185, k9_12_14 | M({3})),
    Num(4, 428, 437, S::kU8, 940, R(0, 255), 185, M({3, 9})),
    Num(5, 429, 438, S::kU8, 941, R(0, 255), 185, kAccel),
    Num(6, 430, 439, S::kU8, 942, R(0, 255), 185, kAll),
    Num(7, 431, 440, S::kU8, 943, R(1, 255), 185, kInputs2),
    Num(8, 424, 433, S::kU8, 936, R(0, 255), 185, kAll),
    Num(9, 939, 940, S::kU8, 2222, R(0, 255), 185, kTol9To17),
    Num(10, 941, 942, S::kU8, 2223, R(0, 255), 185, kTol9To17),
    Num(11, 943, 944, S::kU8, 2224, R(0, 255), 185, kTol9To17),
    Pos(12, 1015, 1016, 2246, L::kFactor100, kTol9To17),
    Num(13, 1009, 1010, S::kU8, 2237, R(0, 255), 185, k9And14),
    Num(14, 1011, 1012, S::kU8, 2238, R(0, 255), 185, k9And14),
    Num(15, 1013, 1014, S::kU8, 2239, R(0, 255), 185, k9And14),
};

// Rows 8 and 10 are both lists but are stored differently, kPosition and kPositionPlus1, so code
// that reads or writes them must go by the storage and not by the editor.
constexpr ConfigRowSpec kTab8[] = {
    Flag(0, 235, 238, 895, kAllButSmall),
    Flag(1, 236, 239, 896, kInputs2),
    Flag(2, 237, 240, 897, M({3, 5, 6, 9, 12, 14, 19, 20})),
    Flag(3, 380, 381, 898, M({3, 9})),
    Flag(4, 1197, 1198, 2312, 0, k12And14),
    Flag(5, 1199, 1200, 2313, 0, k12And14),
    Flag(6, 1201, 1202, 2314, 0, k12And14),
    Flag(7, 839, 840, 1799, kAccelOut),
    Pos(8, 467, 468, 955, L::kOdometer, k9And14),
    Num(9, 462, 463, S::kU16, 958, R(0, 65535), 731, k9And14),
    Lst(10, 991, 992, S::kPositionPlus1, 2234, L::kPanicInput, kRadio2),
    Flag(11, 1133, 1134, 2293, 0, k12And14),
    Pos(12, 1153, 1154, 2302, L::kInput, 0, k12And14),
    Pos(13, 1203, 1204, 2315, L::kRainSignal, 0, k12And14),
    Pos(14, 1205, 1206, 2316, L::kInput, 0, k12And14),
};

// Row 15 uses byte 2335, the last byte that the checksum of the configuration file covers. Rows 11
// to 15 have 0 as their first mask and apply through models200 alone.
constexpr ConfigRowSpec kTab9[] = {
    Flag(0, 454, 455, 951, kAccel),
    Flag(1, 391, 392, 911, M({3, 9, 12, 14})),
    Pos(2, 897, 900, 1810, L::kOutputs, kAccelOut),
    Pos(3, 898, 901, 1811, L::kOutputs, kAccelOut),
    Flag(4, 998, 999, 2236, M({10})),
    Pos(5, 1075, 1076, 2285, L::kOutputs, kAccelOut),
    Pos(6, 989, 990, 2235, L::kOutputs, kRadio2),
    Num(7, 1164, 1165, S::kU8, 2305, R(0, 100), 1178, M({14})),
    Pos(8, 1166, 1167, 2306, L::kOutputs, M({14})),
    Num(9, 1168, 1169, S::kU8, 2307, R(0, 100), 1179, M({14})),
    Pos(10, 1170, 1171, 2308, L::kOutputs, M({14})),
    Pos(11, 1207, 1208, 2317, L::kOutputs, 0, k12And14),
    Num(12, 1209, 1210, S::kU8, 2318, R(0, 255), 728, 0, k12And14),
    Pos(13, 1238, 1239, 2325, L::kOutputs, 0, M({12})),
    Pos(14, 1260, 1261, 2334, L::kBlockingMode, 0, k12And14),
    Pos(15, 1262, 1263, 2335, L::kPreAlarm, 0, k12And14),
};

// Models 9 and 14 share this table except for row 2, which model 14 does not have.
constexpr ConfigRowSpec kTab10[] = {
    Num(0, 473, 474, S::kU16, 960, R(0, 65535), 732, k9And14),
    Pos(1, 1021, 1022, 2245, L::kFactor1000, k9And14),
    Flag(2, 1037, 1038, 2247, k9),
    Num(3, 464, 465, S::kU16, 956, R(0, 65535), 733, k9And14),
    Num(4, 866, 867, S::kU16, 1806, R(0, 65535), 863, k9And14),
    Num(5, 868, 869, S::kU8, 1803, R(0, 255), 865, k9And14),
    Num(6, 870, 871, S::kU16, 1804, R(0, 65535), 864, k9And14),
    Pos(7, 1069, 1072, 2282, L::kOutputs, k9And14),
    Pos(8, 1070, 1073, 2283, L::kOutputs, k9And14),
    Pos(9, 1071, 1074, 2284, L::kOutputs, k9And14),
};

constexpr uint32_t k12 = M({12});
// Each row passes 0 for models, so the table applies only through models200, and there only to
// model 12.
constexpr ConfigRowSpec kTab11[] = {
    Pos(0, 1215, 1216, 2319, L::kOutputs, 0, k12),
    Dlg(1, 1217, 1218, 2320, 0, k12),
    Flag(2, 1219, 1220, 2321, 0, k12),
    Num(3, 1221, 1222, S::kU8, 2322, R(0, 255), 185, 0, k12),
    Flag(4, 1223, 1224, 2323, 0, k12),
    Pos(5, 1225, 1226, 2324, L::kBlockingMode, 0, k12),
    Flag(6, 1240, 1241, 2326, 0, k12),
    Flag(7, 1248, 1249, 2327, 0, k12),
    Num(8, 1250, 1251, S::kU8, 2328, R(4, 255), 1254, 0, k12),
    Num(9, 1252, 1253, S::kU8, 2329, R(0, 255), 1255, 0, k12),
};

// Rows 3 to 12 lie 40 bytes apart from 1142, so row 5 is at 1142 + 2 * 40 = 1222. Rows 1 and 2
// come first in the table but last in the image, at 1582 and 1542 or, in row order, 1542 and 1582.
constexpr ConfigRowSpec kTab12[] = {
    Num(0, 534, 535, S::kU8, 1140, R(0, 255), 725, kCall),
    Dig(1, 510, 522, 1542, 19, 726, kCall),
    Dig(2, 511, 523, 1582, 19, 726, kCall),
    Dig(3, 512, 524, 1142, 19, 726, kCall),
    Dig(4, 513, 525, 1182, 19, 726, kCall),
    Dig(5, 514, 526, 1222, 19, 726, kCall),
    Dig(6, 515, 527, 1262, 19, 726, kCall),
    Dig(7, 516, 528, 1302, 19, 726, kCall),
    Dig(8, 517, 529, 1342, 19, 726, kCall),
    Dig(9, 518, 530, 1382, 19, 726, kCall),
    Dig(10, 519, 531, 1422, 19, 726, kCall),
    Dig(11, 520, 532, 1462, 19, 726, kCall),
    Dig(12, 521, 533, 1502, 19, 726, kCall),
    Pos(13, 536, 537, 1141, L::kRingMode, kCall),
    Flag(14, 412, 413, 917, kAllBut12And14),
    Flag(15, 460, 461, 954, kAllBut12And14),
    Num(16, 507, 508, S::kU8, 1138, R(1, 10), 734, kAllBut12And14),
    Flag(17, 491, 492, 966, kCall),
};

// Like kTab11, this table applies through models200 alone, here for models 12 and 14.
constexpr ConfigRowSpec kTab13[] = {
    Pos(0, 1112, 1113, 2294, L::kSerialMode, 0, k12And14),
    Num(1, 1114, 1115, S::kU8, 2295, R(0, 255), 1126, 0, k12And14),
    Pos(2, 1116, 1117, 2296, L::kBaudRate, 0, k12And14),
    Num(3, 1143, 1144, S::kU8, 2297, R(20, 255), 1138, 0, k12And14),
    Flag(4, 1141, 1142, 2298, 0, k12And14),
    Flag(5, 1172, 1173, 2309, 0, k12And14),
    Pos(6, 1174, 1175, 2310, L::kLogout, 0, k12And14),
    Flag(7, 1191, 1192, 2311, 0, k12And14),
};

// Row 0 edits the text at offset 967, the same field ReferenceTextChanges compares. Row 10 allows
// the full 32-bit range, so no number that fits its storage is refused.
constexpr ConfigRowSpec kTab14[] = {
    Txt(0, 489, 490, 967, 31, 727, kAll),
    Flag(1, 330, 331, 893, kAll),
    Pos(2, 317, 318, 899, L::kGmt, kAll),
    Pos(3, 363, 364, 901, L::kPanicMode, kAll),
    Flag(4, 158, 160, 891, kAllBut17),
    Flag(5, 353, 354, 892, kAll),
    Flag(6, 165, 166, 894, kAllBut17),
    Flag(7, 456, 457, 952, kAccel),
    Num(8, 159, 161, S::kU8, 900, R(0, 255), 728, kAll),
    Num(9, 1151, 1152, S::kU8, 2303, R(0, 255), 728, 0, k12And14),
    Num(10, 321, 329, S::kOdometer, 902, R(0, 0xFFFFFFFFu), 1147, kAll),
    Flag(11, 405, 406, 916, kAll),
    Num(12, 386, 387, S::kU32, 907, R(0, 71582788), 1148, kAccel),
    Num(13, 452, 453, S::kU8, 950, R(0, 255), 730, kAccel),
    Pos(14, 1107, 1108, 2291, L::kIgnitionFactor, k12And14),
    Flag(15, 1256, 1257, 2330, 0, k12And14),
    Flag(16, 1264, 1265, 2333, 0, k12And14),
    Num(17, 441, 442, S::kU16, 947, R(0, 10000), 729, kAll),
    Num(18, 921, 922, S::kU8, 1816, R(0, 255), 927, kWide),
    Num(19, 923, 924, S::kU8, 1817, R(10, 180), 928, kWide),
    Key(20, 925, 926, S::kPacketKey, 2152, 929, kWide),
    Pos(21, 448, 449, 949, L::kResetButton, kAllBut12And14),
    Flag(22, 1098, 1099, 2289, k12And14),
};

// The first number must equal the position, because FindConfigRow indexes this array directly with
// the tab number. The second is a string id, and the row count is taken from each table's own
// size.
constexpr ConfigTab kTabs[] = {
    {0, 127, kTab0},    {1, 146, kTab1},    {2, 170, kTab2},   {3, 171, kTab3},    {4, 172, kTab4},
    {5, 196, kTab5},    {6, 443, kTab6},    {7, 444, kTab7},   {8, 1193, kTab8},   {9, 1194, kTab9},
    {10, 1077, kTab10}, {11, 1247, kTab11}, {12, 509, kTab12}, {13, 1111, kTab13}, {14, 147, kTab14},
};

// Each row checked against the image table: a field of its offset whose width and kind fit
// the storage, a text with its terminator within the field, bits within a byte, ranges within
// the width, row ids in order and lists where the editor needs them.
constexpr bool RowFitsImage(const ConfigRowSpec& r) {
  const qlp::ImageField* f = qlp::FindImageField(r.offset);
  if (!f) return false;
  switch (r.storage) {
    case S::kU8:
      // The width test keeps a range from admitting what the field cannot hold: R(0, 255) passes
      // for one byte, R(0, 256) would stop the build.
      return f->kind == qlp::FieldKind::kU8 && r.range.Max() <= 0xFF;
    case S::kU16:
      return f->kind == qlp::FieldKind::kU16 && r.range.Max() <= 0xFFFF;
    case S::kU32:
    case S::kOdometer:
      // No range test is needed, since the limits are 32-bit values themselves.
      return f->kind == qlp::FieldKind::kU32;
    case S::kText:
      return (f->kind == qlp::FieldKind::kText || f->kind == qlp::FieldKind::kTextFull) && r.maxChars > 0 &&
             r.maxChars + 1u <= qlp::FieldChars(*f);
    case S::kAccessoryKey:
    case S::kPacketKey:
      return f->kind == qlp::FieldKind::kHex && qlp::FieldChars(*f) == 32;
    case S::kPosition:
    case S::kPositionPlus1:
    case S::kFlag:
    case S::kDialogByte:
      return f->kind == qlp::FieldKind::kU8;
    case S::kBit882:
      // The storage kind is tied to byte 882, so a row with any other offset is rejected even if
      // that field is a single byte.
      return f->kind == qlp::FieldKind::kU8 && r.offset == 882 && r.bit < 8;
  }
  return false;
}
constexpr bool RowIsConsistent(const ConfigRowSpec& r) {
  const bool listed = r.list != L::kNone;
  const bool numeric = r.storage == S::kU8 || r.storage == S::kU16 || r.storage == S::kU32 || r.storage == S::kOdometer;
  switch (r.editor) {
    case E::kText:
      // A typed value needs a message id, and a numeric one also needs digitsOnly and a first
      // interval that is not empty. The last condition rejects bits for models outside kAllModels.
      return !listed && r.message != 0 && (numeric ? r.digitsOnly && r.range.lo1 <= r.range.hi1 : true) &&
             ((r.models | r.models200) & ~kAllModels) == 0;
    case E::kList:
      // A list row must name a list and may not use numeric, text or dialog storage, which catches
      // a builder called with the wrong storage.
      return listed && !numeric && r.storage != S::kText && r.storage != S::kDialogByte;
    case E::kDialog:
      return !listed && r.storage == S::kDialogByte;
  }
  return false;
}
constexpr bool TableChecks() {
  size_t total = 0;
  for (size_t t = 0; t < kConfigTabCount; ++t) {
    if (kTabs[t].kind != t) return false;
    for (size_t i = 0; i < kTabs[t].rows.size(); ++i) {
      const ConfigRowSpec& r = kTabs[t].rows[i];
      // With the row id equal to its index, FindConfigRow can use a row id as a subscript without
      // searching.
      if (r.rowId != i || !RowFitsImage(r) || !RowIsConsistent(r)) return false;
    }
    total += kTabs[t].rows.size();
  }
  // The total is compared with a constant declared elsewhere, so adding or removing a row also
  // means changing kConfigRowCount.
  return total == kConfigRowCount;
}
// TableChecks visits exactly kConfigTabCount entries, so this makes sure that no tab lies beyond
// its loop.
static_assert(sizeof(kTabs) / sizeof(kTabs[0]) == kConfigTabCount);
static_assert(TableChecks(), "every row must fit its image field");

}  // namespace

std::span<const ConfigTab> ConfigTabTable() { return kTabs; }

// Gives null for a tab or row outside the tables, otherwise a pointer to constant data that stays
// valid and is not to be freed. The model masks are not looked at, so the caller must test whether
// the row applies.
const ConfigRowSpec* FindConfigRow(int tab, int row) {
  if (tab < 0 || size_t(tab) >= kConfigTabCount) return nullptr;
  if (row < 0 || size_t(row) >= kTabs[tab].rows.size()) return nullptr;
  return &kTabs[tab].rows[size_t(row)];
}

// kNone gives null and a count of 0. The value is used as an index without a test, so it must be
// one of the enumerators that kLists covers.
const uint32_t* OptionStrings(OptionList list) { return kLists[size_t(list)].ids; }
size_t OptionCount(OptionList list) { return kLists[size_t(list)].count; }

}  // namespace konsol
