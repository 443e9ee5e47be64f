/*
 * Turns one raw position record into display text by reading fields at fixed byte offsets.
 * BuildPositionDetail starts from the empty lists, fills seven of them from field groups filtered
 * by the presence bits, then hands the record to one decoder per optional block. A decoder gives
 * up when its block's lead byte is zero, and clamps the stored entry count to the room the record
 * has before it loops. Nothing is kept between calls. Offsets are not checked against a length,
 * and reads reach byte 6704, so the caller must pass a full-size record.
 */
#include "console/positions/position_detail.h"

#include <cstdio>

#include "common/bytes.h"
#include "console/lang/ids_positions.h"

namespace kn {
namespace {

// One list control and the string id of its header.
struct ListSpec {
  int controlId;
  uint32_t header;
};
// The position in this table is the list's index in PositionDetail::lists. The first seven entries
// line up with kGroups and the rest with ListIndex, so a reordering here has to be made in those
// two as well.
constexpr ListSpec kLists[kDetailListCount] = {
    {IDC_NOR_REPORT, 888}, {IDC_NOR_INPUTS, 109},   {IDC_NOR_BLOCK_A, 155},  {IDC_NOR_CELL, 890},
    {IDC_NOR_STATUS, 772}, {IDC_NOR_POSITION, 889}, {IDC_NOR_COUNTERS, 871}, {IDC_NOR_SETTINGS, 982},
    {IDC_NOR_DELTA, 1091}, {IDC_NOR_RANGES, 1092},  {IDC_NOR_ACCEL, 1093},   {IDC_NOR_TRACK, 1094},
    {IDC_NOR_SPEED, 1089}};
// Lists filled by their own code, not by a field group. The numbers continue after the seven
// groups and must match the positions in kLists.
enum ListIndex { LSettings = 7, LDelta = 8, LRanges = 9, LAccel = 10, LTrack = 11, LSpeed = 12 };

// The seven field groups, lists 1031 and 1041-1046.
const std::vector<int> kGroups[7] = {
    {0, 3, 4, 5, 50},
    {49, 29, 30, 31, 57},
    {33, 34, 35, 36},
    {15, 16, 46, 17, 51, 52, 53, 54},
    {18, 32, 21, 22, 23, 24, 25, 26, 27, 28, 20, 19},
    {6, 7, 8, 9, 10, 11, 12, 13, 43, 44, 45, 14},
    {47, 48, 55, 56, 58, 59, 60, 61, 62, 63},
};

// Settings block rows: mask bit, value kind, offset or flag bit, row string.
enum SettingKind { U8, U16, U32, Always, Flag };
// One row of the settings list. `at` is read according to `kind`: a byte offset into the record
// for U8, U16 and U32, a bit number in the flag word for Flag, and unused for Always.
struct SettingRow {
  int bit;
  SettingKind kind;
  int at;  // record offset, or flag-word bit
  uint32_t label;
};
// Rows appear in table order, which is not bit order: bit 1 comes before bit 0, and bit 16 after
// bit 15 although its flag bit is 7.
constexpr SettingRow kSettings[] = {
    {1, U16, 5928, 997},   {0, U16, 5930, 998},   {2, U32, 5932, 619},   {7, U8, 5936, 999},    {8, U8, 5937, 1000},
    {10, U16, 5938, 1001}, {17, U16, 5940, 1002}, {18, U16, 5942, 1003}, {19, U8, 5944, 1004},  {20, U8, 5945, 1005},
    {21, U8, 5946, 1006},  {22, U8, 5947, 1007},  {23, U8, 5948, 1008},  {24, U8, 5949, 1009},  {25, U8, 5950, 1010},
    {9, U8, 5951, 1011},   {27, U16, 5952, 1012}, {29, U8, 5954, 1013},  {26, U32, 5956, 1015}, {3, Always, 0, 986},
    {4, Flag, 1, 987},     {5, Flag, 2, 988},     {6, Flag, 3, 989},     {11, Flag, 4, 990},    {12, Flag, 5, 991},
    {13, Flag, 6, 992},    {14, Flag, 8, 994},    {15, Flag, 9, 995},    {16, Flag, 7, 993},    {28, Flag, 10, 996},
    {30, U8, 5955, 1014},
};
constexpr uint32_t kWordListLabel = 1020;
constexpr size_t kWordListCount = 5960, kWordListData = 5961, kWordListRoom = 40;  // bytes, up to 6000

// Widens byte by byte. The cast through uint8_t keeps a byte above 0x7F from being sign-extended:
// 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Ascii(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(char16_t(uint8_t(*s)));
  return out;
}

std::u16string Dec(int64_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%lld", static_cast<long long>(v));
  return Ascii(b);
}

// Prints millionths as a decimal number with six places, without floating point. The sign comes
// from v itself because the whole part loses it: -500000 gives 0 and 500000, printed as -0.500000.
// Widening to 64 bits first lets the lowest int32 value be negated without overflow.
std::string Micro(int32_t v) {
  int64_t m = v < 0 ? -int64_t(v) : int64_t(v);
  char b[32];
  std::snprintf(b, sizeof b, v < 0 ? "-%d.%06d" : "%d.%06d", int(m / 1000000), int(m % 1000000));
  return b;
}

// Reads eight bytes. The fields are printed as stored, with no check that they form a real date,
// so a zeroed stamp shows as 0000-00-00 00:00:00.
std::string DateTime(const uint8_t* p) {  // u16 year, u8 month, u8 day, u16 hour, u8 minute, u8 second
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", int(Get16(p)), int(p[2]), int(p[3]), int(Get16(p + 4)),
                int(p[6]), int(p[7]));
  return b;
}

// Appends one formatted line to a pane.
class Pane {
 public:
  // `fmt` must hold exactly one %lld conversion, since v is passed as long long whatever type the
  // caller had. Output beyond 127 characters is cut off.
  void Line(const char* fmt, long long v) {
    char b[128];
    std::snprintf(b, sizeof b, fmt, v);
    text_ += b;
  }
  void Text(const std::string& s) { text_ += s; }
  void Open() { text_ += "--------------------------------\r\n"; }
  void Close() { text_ += "---------------------------------\r\n"; }
  std::u16string Done() const { return Ascii(text_.c_str()); }

 private:
  std::string text_;
};

// Without a loader the label is empty, but the row is still added, so values can be shown without
// a language library.
std::u16string Loaded(const DetailSource& s, uint32_t id) {
  return s.fields.loadString ? s.fields.loadString(id) : std::u16string();
}

void Row(DetailList& l, std::u16string label, std::u16string value) {
  l.rows.push_back({std::move(label), std::move(value)});
}
void Row(DetailList& l, const char* label, std::u16string value) { Row(l, Ascii(label), std::move(value)); }

// Byte 5912 says whether the block is there. The mask at 5916 selects the rows, and the word at
// 5924 holds the values of the Flag rows. With mask 0x06, bits 1 and 2 are set, giving label 997
// from offset 5928 and label 619 from offset 5932.
void Settings(const uint8_t* r, const DetailSource& src, DetailList& l) {
  if (!r[5912]) return;
  const uint32_t mask = Get32(r + 5916), flags = Get32(r + 5924);
  for (const SettingRow& s : kSettings) {
    if (!(mask >> s.bit & 1)) continue;
    int64_t v = 0;
    switch (s.kind) {
      case U8:
        v = r[s.at];
        break;
      case U16:
        v = Get16(r + s.at);
        break;
      case U32:
        // The cast makes the value signed before it is widened, so 0xFFFFFFFF shows as -1 and not
        // 4294967295.
        v = int32_t(Get32(r + s.at));  // printed "%d"
        break;
      case Always:
        // No value is stored for this kind; the row shows 1 whenever its mask bit is set.
        v = 1;
        break;
      case Flag:
        // The mask bit decides whether the row appears, the flag bit what it shows. Mask bit 16
        // with flags 0x80 gives 1, because that row's flag bit is 7.
        v = (flags >> s.at) & 1;
        break;
    }
    Row(l, Loaded(src, s.label), Dec(v));
  }
  // Bit 30 yields two rows: the byte at 5955 through the table above, and this list of words.
  if (mask >> 30 & 1) {
    // The decoder keeps the bytes it was sent and stores how many (at most 40): whole
    // words first byte high, an odd last byte by itself.
    size_t n = r[kWordListCount];
    // A count above 40 would run past byte 6000 into the ranges block, which starts at 6001.
    if (n > kWordListRoom) n = kWordListRoom;
    std::string words;
    char b[8];
    for (size_t i = 0; i < n; i += 2) {
      if (!words.empty()) words += ", ";
      const uint8_t* w = r + kWordListData + i;
      // A full pair is left if a second byte exists. The bytes 12 34 AB give "1234, AB".
      if (i + 1 < n)
        std::snprintf(b, sizeof b, "%04X", unsigned(w[0] << 8 | w[1]));
      else
        std::snprintf(b, sizeof b, "%02X", unsigned(w[0]));
      words += b;
    }
    Row(l, Loaded(src, kWordListLabel), Ascii(words.c_str()));
  }
}

// The part shared by the four event kinds other than calibration. The peak is signed; the two
// times are unsigned.
void GForceLines(Pane& p, const uint8_t* e) {
  p.Line("Max g: %lld\r\n", Load<int16_t>(e, 4));
  p.Line("Max g - time : %lld\r\n", Get16(e + 6));
  p.Line("Total time : %lld\r\n", Get16(e + 8));
}

// Entries sit in fixed slots of 20 bytes starting at 708, with the kind in the first four bytes.
// An unknown kind is skipped without output, and the next slot is still found because its place
// does not depend on the contents.
std::u16string Events(const uint8_t* r) {
  Pane p;
  if (!r[704]) return std::u16string();
  size_t n = Get16(r + 706);
  // One hundred slots end at byte 2708, where the delta block begins.
  if (n > 100) n = 100;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = r + 708 + 20 * i;
    switch (Get32(e)) {
      case 0xC0:
        p.Open();
        p.Text("Calib. Event\r\n");
        p.Line("State: %lld\r\n", e[4]);
        p.Close();
        break;
      // Both kinds share one layout and differ in the title. Byte 10 is the start speed here but
      // the right-curve value in a 0xC3 entry, so it has to be read by kind.
      case 0xC1:
      case 0xC2:
        p.Open();
        p.Text(Get32(e) == 0xC1 ? "Accel. Event\r\n" : "Decel. Event\r\n");
        GForceLines(p, e);
        p.Line("Start speed: %lld\r\n", e[10]);
        p.Close();
        break;
      case 0xC3:
        p.Open();
        p.Text("Curve Event\r\n");
        GForceLines(p, e);
        p.Line("Right curve: %lld\r\n", e[10]);
        p.Close();
        break;
      case 0xC4:
        p.Open();
        p.Text("Crash Event\r\n");
        GForceLines(p, e);
        p.Close();
        break;
      default:
        break;
    }
  }
  return p.Done();
}

// Version and type go to the list as soon as the block is present, even when it has no entries.
// The entries go to the pane, from 32-byte slots starting at 2712 whose first byte is the kind.
std::u16string Deltas(const uint8_t* r, DetailList& l) {
  Pane p;
  if (!r[2708]) return std::u16string();
  Row(l, "Delta Version", Dec(r[2709]));
  Row(l, "Delta Type", Dec(r[2710]));
  size_t n = r[2711];
  // One hundred slots end at byte 5912, the lead byte of the settings block.
  if (n > 100) n = 100;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* d = r + 2712 + 32 * i;
    switch (d[0]) {
      case 0xA0:
        p.Open();
        p.Text("RPM Delta\r\n");
        p.Line("Blue range: %lld\r\n", int32_t(Get32(d + 4)));
        p.Line("Green range: %lld\r\n", int32_t(Get32(d + 8)));
        p.Line("Yellow range: %lld\r\n", int32_t(Get32(d + 12)));
        p.Line("Red range: %lld\r\n", int32_t(Get32(d + 16)));
        p.Line("Max RPM: %lld\r\n", Get16(d + 20));
        p.Line("Mean RPM: %lld\r\n", Get16(d + 22));
        p.Close();
        break;
      case 0xA1:
        p.Open();
        p.Text("Speed/Hodometer Delta\r\n");
        p.Line("Max speed: %lld\r\n", d[4]);
        p.Line("Mean speed: %lld\r\n", d[5]);
        p.Line("Hodometer delta: %lld\r\n", int32_t(Get32(d + 8)));
        p.Close();
        break;
      case 0xA2:
        p.Open();
        p.Text("Timer Delta\r\n");
        p.Line("Journey time: %lld\r\n", int32_t(Get32(d + 4)));
        p.Line("Moving time: %lld\r\n", int32_t(Get32(d + 8)));
        p.Line("Stopped time: %lld\r\n", int32_t(Get32(d + 12)));
        p.Line("Eng. working time: %lld\r\n", int32_t(Get32(d + 16)));
        p.Close();
        break;
      // This kind uses its slot to the last byte: the date and time in bytes 4 to 11, two counters
      // up to 15, then four coordinates in millionths up to 31.
      case 0xA3:
        p.Open();
        p.Text("Reference/Location Delta\r\n");
        p.Text("Finish datetime: " + DateTime(d + 4) + "\r\n");
        p.Line("Start Pos. counter: %lld\r\n", Get16(d + 12));
        p.Line("Final Pos. counter: %lld\r\n", Get16(d + 14));
        p.Text("Start latitude: " + Micro(GetI32(d + 16)) + "\r\n");
        p.Text("Start longitude: " + Micro(GetI32(d + 20)) + "\r\n");
        p.Text("End latitude: " + Micro(GetI32(d + 24)) + "\r\n");
        p.Text("End longitude: " + Micro(GetI32(d + 28)) + "\r\n");
        p.Close();
        break;
      case 0xA4:
        p.Open();
        p.Text("Accelerometer Delta\r\n");
        p.Line("Max. Acc. Front Axis: %lld\r\n", Get16(d + 4));
        p.Line("Max. Acc. Back Axis: %lld\r\n", Get16(d + 6));
        p.Line("Max. Abs. Acc. Lat. Axis: %lld\r\n", Get16(d + 8));
        p.Line("Avg. Acc. Front Axis: %lld\r\n", Get16(d + 10));
        p.Line("Avg. Acc. Back Axis: %lld\r\n", Get16(d + 12));
        p.Line("Avg. Abs. Acc. Lat. Axis: %lld\r\n", Get16(d + 14));
        p.Close();
        break;
      default:
        break;
    }
  }
  return p.Done();
}

// Each range covers w consecutive speeds from i * w. With an interval of 10, entry 2 prints as
// R[20..29].
std::u16string Ranges(const uint8_t* r, DetailList& l) {
  Pane p;
  if (!r[6001]) return std::u16string();
  const int w = r[6003];
  size_t n = r[6004];
  Row(l, "Range Speed Interval", Dec(w));
  // The count is shown as stored, before the clamp, so the list can name more ranges than the pane
  // prints.
  Row(l, "Num. ranges", Dec(int64_t(n)));
  Row(l, "Last active timestamp", Ascii(DateTime(r + 6005).c_str()));
  Row(l, "Actual active timestamp", Ascii(DateTime(r + 6013).c_str()));
  if (n > 32) n = 32;  // 64 bytes of room
  for (size_t i = 0; i < n; ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "R[%d..%d]: %d\r\n", int(i) * w, int(i) * w + w - 1, int(Get16(r + 6021 + 2 * i)));
    p.Text(b);
  }
  return p.Done();
}

// The stored count is both the number shown in the list and the number of samples. A sample is 16
// bytes, eight u16 values in the order of kAxes.
std::u16string Accel(const uint8_t* r, DetailList& l) {
  Pane p;
  if (!r[6085]) return std::u16string();
  size_t n = r[6087];
  Row(l, "Time to gen. event", Dec(int64_t(n)));
  char b[16];
  std::snprintf(b, sizeof b, "0x%02X", unsigned(r[6088]));
  Row(l, "Bitmap", Ascii(b));
  static const char* const kAxes[8] = {"Rolling front axis: %lld\r\n",     "Rolling back axis: %lld\r\n",
                                       "Lateral right axis: %lld\r\n",     "Lateral left axis: %lld\r\n",
                                       "Lateral absolute axis: %lld\r\n",  "Positive vertical axis: %lld\r\n",
                                       "Negative vertical axis: %lld\r\n", "Speed/RPM: %lld\r\n"};
  // Thirty samples of 16 bytes from 6089 end at 6569, the lead byte of the track block.
  if (n > 30) n = 30;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = r + 6089 + 16 * i;
    p.Open();
    p.Line("Second %lld\r\n", static_cast<long long>(i));
    for (int k = 0; k < 8; ++k) p.Line(kAxes[k], Get16(s + 2 * k));
    p.Close();
  }
  return p.Done();
}

// The start position and speed go to the list, the per-second samples to the pane. Variations are
// printed as stored and not added to the start position.
std::u16string Track(const uint8_t* r, DetailList& l) {
  Pane p;
  if (!r[6569]) return std::u16string();
  size_t n = r[6572];
  Row(l, "Initial Latitude", Ascii(Micro(GetI32(r + 6573)).c_str()));
  Row(l, "Initial Longitude", Ascii(Micro(GetI32(r + 6577)).c_str()));
  Row(l, "Initial speed", Dec(r[6571]));
  Row(l, "Num. seconds", Dec(int64_t(n)));
  if (n > 30) n = 30;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = r + 6581 + 4 * i;
    p.Open();
    p.Line("Second %lld\r\n", static_cast<long long>(i));
    // Variations are signed bytes, so 0xFF shows as -1. The speed in the third byte is unsigned,
    // and the fourth byte is not read.
    p.Line("Latitude variation: %lld\r\n", int8_t(s[0]));
    p.Line("Longitude variation: %lld\r\n", int8_t(s[1]));
    p.Line("Speed: %lld\r\n", s[2]);
    p.Close();
  }
  return p.Done();
}

}  // namespace

const int kDetailPaneIds[kDetailPaneCount] = {IDC_NOR_EXTRA,       IDC_NOR_EVENTS_PANE, IDC_NOR_DELTA_PANE,
                                              IDC_NOR_RANGES_PANE, IDC_NOR_ACCEL_PANE,  IDC_NOR_TRACK_PANE};

PositionDetail EmptyPositionDetail() {
  PositionDetail d;
  for (int i = 0; i < kDetailListCount; ++i) {
    // Ids come from kLists by index, so a list can be matched to its control even when it has no
    // rows.
    d.lists[i].controlId = kLists[i].controlId;
    d.lists[i].headerStringId = kLists[i].header;
  }
  return d;
}

// The blocks are decoded by their own lead bytes, while the group fields, the extra pane and the
// speed list depend on presence bits. A part that is absent leaves its list or pane empty.
PositionDetail BuildPositionDetail(const uint8_t* r, const uint8_t* extra, const DetailSource& src) {
  PositionDetail d = EmptyPositionDetail();
  char16_t text[kFieldTextMax];
  for (int g = 0; g < 7; ++g) {
    // Group g fills list g. Ids 1, 2 and 37 to 42 are in no group and so do not show up here.
    for (int id : kGroups[g]) {
      if (!FieldPresent(r, id)) continue;
      // The result is used without a null test, so every id in kGroups needs an entry in the
      // column table.
      const PositionColumn* col = FindPositionColumn(id);
      text[0] = 0;  // field 63 writes nothing
      FormatPositionField(text, id, r, src.fields);
      Row(d.lists[g], Loaded(src, col->headerStringId), std::u16string(text));
    }
  }
  Settings(r, src, d.lists[LSettings]);
  d.panes[PaneEvents] = Events(r);
  d.panes[PaneDeltas] = Deltas(r, d.lists[LDelta]);
  d.panes[PaneRanges] = Ranges(r, d.lists[LRanges]);
  d.panes[PaneAccel] = Accel(r, d.lists[LAccel]);
  d.panes[PaneTrack] = Track(r, d.lists[LTrack]);
  // The length is stored in the record, but the bytes are in the separate `extra` buffer, which
  // must hold at least that many.
  const uint16_t extraLength = Get16(r + 138);
  if (FieldPresent(r, 62) && extra && extraLength > 0 && src.fromAnsi)
    d.panes[PaneExtra] = src.fromAnsi(extra, extraLength);
  // Field 63 carries three values. Its row in the last group list therefore has a label and no
  // text, and the values become rows of the speed list.
  if (FieldPresent(r, 63)) {
    Row(d.lists[LSpeed], "Avg Speed", Dec(r[6701]));
    Row(d.lists[LSpeed], "Max Speed", Dec(r[6702]));
    Row(d.lists[LSpeed], "Over speed time", Dec(Get16(r + 6703)));
  }
  d.cellInfo = r[144] == 2;
  return d;
}

}  // namespace kn
