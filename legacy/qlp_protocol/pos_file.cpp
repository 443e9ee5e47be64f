/*
 * Appends position reports to GSD files and decodes such a file into rows of wide-character text.
 * PositionFiles keeps the paths and labels under mutex_ and copies them out before any file work;
 * its append methods both end in AppendGsdRecord. Decode reads the whole file, has IndexGsd find
 * the record bounds and DecodePositionRecord fill one row per record, with accessory blocks going
 * through Decoder. The rows stay owned by PositionFiles under rowsMutex_, and the next Decode or
 * FreeRows releases them.
 */
#include "legacy/qlp_protocol/pos_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "common/bytes.h"
#include "common/device_time.h"
#include "legacy/qlp_protocol/file_io.h"

namespace kn {
namespace {

// Row field offsets (bytes) and widths.
struct Field {
  size_t offset, width;
};
// Widths are in bytes of 16-bit text with its ending zero: 48 bytes hold 23 characters, 8 bytes
// hold 3.
constexpr Field kPcTime{0, 48}, kDeviceId{48, 24}, kKind{72, 8}, kFlags{80, 8}, kReason{88, 8}, kCounter{96, 16},
    kDate{112, 32}, kTime{144, 32}, kLat{176, 32}, kLon{208, 32}, kSpeed{240, 16}, kGpsSpeed{256, 16},
    kEntryCount{272, 16}, kHeading{448, 24}, kBattMin{552, 24}, kAlarm{608, 24}, kMotion{640, 16}, kWpId{664, 24},
    kWpGroup{688, 16}, kG1{728, 16}, kG2{744, 16}, kG3{760, 16}, kRpm{776, 16}, kSvn{6583, 8}, kHdop{6591, 8},
    kSnr{6599, 8}, kCsq{6607, 8}, kUseTime{6615, 24}, kVolt{6639, 16}, kVolt2{6655, 16}, kTemp{6671, 16},
    kOdo{6687, 32}, kHours{6719, 40}, kMcc{6759, 16}, kMnc{6775, 16}, kLac{6791, 16}, kCell{6807, 16},
    kDriver{6823, 24}, kDriverDev{6847, 24}, kPassenger{6871, 24}, kPassengerOk{6895, 24};
constexpr size_t kRowHasEntries = 792;

// Accessory entry fields (offsets inside the entry; width by offset).
size_t EntryFieldWidth(size_t off) {
  switch (off) {
    case 0:
    case 225:
    case 249:
    case 273:
    case 297:
      return 24;
    case 81:
    case 113:
    case 185:
    case 321:
    case 337:
    case 353:
    case 369:
      return 16;
    // Three characters and the zero. A wider field must be listed above, or its text is cut.
    default:
      return 8;
  }
}

void PutWide(uint8_t* row, size_t offset, size_t width, const char16_t* text, size_t n) {
  // Room leaves out the ending zero, so longer text is cut but still terminated. Bytes behind the
  // zero are not cleared when a shorter text replaces a longer one.
  const size_t room = width / 2 - 1;
  if (n > room) n = room;
  for (size_t i = 0; i < n; ++i) Put16(row + offset + 2 * i, uint16_t(text[i]));
  Put16(row + offset + 2 * n, 0);
}
void PutLabel(uint8_t* row, Field f, const std::u16string& s) { PutWide(row, f.offset, f.width, s.data(), s.size()); }
void PutAscii(uint8_t* row, size_t offset, size_t width, const char* s) {
  char16_t w[64];
  size_t n = 0;
  while (s[n] && n < 63) {
    // The step through uint8_t keeps bytes above 127 from being sign-extended into other
    // characters.
    w[n] = char16_t(uint8_t(s[n]));
    ++n;
  }
  PutWide(row, offset, width, w, n);
}
// The attribute lets the compiler check arguments against the format, which is parameter 4. Output
// past 63 characters is cut.
__attribute__((format(printf, 4, 5))) void PutF(uint8_t* row, size_t offset, size_t width, const char* fmt, ...) {
  char buf[64];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  PutAscii(row, offset, width, buf);
}
void PutFmtField(uint8_t* row, Field f, const char* s) { PutAscii(row, f.offset, f.width, s); }

std::string Degrees(int32_t v) {
  // Widened first, because negating the lowest int32_t would overflow. The sign is printed apart,
  // so -500000 gives "-0.500000" rather than losing its minus.
  const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%06lld", v < 0 ? "-" : "", (long long)(a / 1000000), (long long)(a % 1000000));
  return buf;
}

// Half degrees above -40: shown with one decimal and a sign also below one degree.
std::string Temperature(uint8_t b) {
  const int v = int(b) - 80;
  // Works on the magnitude: byte 79 gives v = -1 and "-0.5", byte 125 gives 45 and "22.5".
  const int m = v < 0 ? -v : v;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%d.%d", v < 0 ? "-" : "", m / 2, (m % 2) * 5);
  return buf;
}

// State for one record: Accessory is called once per block, and the entry count carries over
// between calls. The labels are held by reference and must outlive it.
struct Decoder {
  uint8_t* row;
  const PositionLabels& labels;
  size_t entries = 0;  // entries taken

  const std::u16string& YesNo(bool v) const { return labels.text[v ? kLabelYes : kLabelNo]; }
  void YesNoAt(size_t offset, bool v) { PutLabel(row, Field{offset, 8}, YesNo(v)); }
  // Does not check k; Accessory compares it with kAccessoryEntryCount first.
  uint8_t* Entry(size_t k) { return row + kRowAccessoryEntries + k * kAccessoryEntrySize; }
  void EntryNum(uint8_t* e, size_t off, long v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%ld", v);
    PutAscii(e, off, EntryFieldWidth(off), buf);
  }
  void EntryText(uint8_t* e, size_t off, const char* s) { PutAscii(e, off, EntryFieldWidth(off), s); }
  void EntryLabel(uint8_t* e, size_t off, const std::u16string& s) {
    PutWide(e, off, EntryFieldWidth(off), s.data(), s.size());
  }

  void Accessory(const uint8_t* b);
};

// Types that use up an entry. Keep it in step with the switches in Accessory: a type missing here
// returns before its fields are decoded.
bool TakesEntry(uint8_t type) {
  return (type >= 32 && type <= 38) || type == 41 || type == 161 || type == 163 || type == 167 || type == 169 ||
         type == 242 || type == 243 || type == 244;
}

// Decodes one 8-byte block: a 32-bit number, the type, then three bytes whose meaning depends on
// the type. Bytes 6 and 7 are read both singly and as one word.
void Decoder::Accessory(const uint8_t* b) {
  const uint8_t type = b[4], b5 = b[5], b6 = b[6], b7 = b[7];
  const unsigned w = Get16(b + 6);
  const bool takes = TakesEntry(type);
  // Blocks that take no entry still write the current one's common fields; past the last
  // entry there is no current one.
  uint8_t* e = entries < kAccessoryEntryCount ? Entry(entries) : nullptr;
  if (e) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%lu", (unsigned long)Get32(b));
    EntryText(e, 0, buf);
    // Stored as a raw byte, unlike the text fields around it. If this block takes no entry, the
    // next one that does overwrites these common fields.
    e[24] = type;
    // The two halves of b5 go to separate fields: 0x2A gives "2" here and "0a" below.
    EntryNum(e, 25, b5 >> 4);
    std::snprintf(buf, sizeof buf, "%02x", b5 & 0xF);
    EntryText(e, 33, buf);
  }
  // These types fill fields of the row itself and return before the entry count moves.
  switch (type) {
    case 240:
      PutF(row, kRpm.offset, kRpm.width, "%u", w);
      return;
    case 241:
      PutF(row, kGpsSpeed.offset, kGpsSpeed.width, "%dkm/h", b6);
      return;
    case 245:
      PutF(row, kDriverDev.offset, kDriverDev.width, "%d", b5);
      return;
    case 246:
      PutF(row, kPassenger.offset, kPassenger.width, "%lu", (unsigned long)Get32(b));
      PutLabel(row, kPassengerOk, YesNo(b5 != 0));
      return;
    default:
      break;
  }
  // Once all entries are used, further blocks are dropped here, which also keeps the code below
  // from using a null entry.
  if (!takes || !e) return;
  ++entries;
  // Takes n bits starting at bit lo: for 0x2C, lo 3 and n 2, the shift gives 5 and the mask leaves
  // 1.
  auto bits = [](unsigned v, int lo, int n) { return long((v >> lo) & ((1u << n) - 1)); };
  switch (type) {
    case 32:
    case 33:
    case 34:
    case 35:
    case 41:
      EntryNum(e, 41, bits(w, 0, 3));
      EntryNum(e, 49, bits(w, 3, 2));
      break;
    default:
      break;
  }
  switch (type) {
    case 32:
      EntryNum(e, 57, bits(w, 5, 1));
      EntryNum(e, 65, bits(w, 6, 1));
      EntryNum(e, 73, bits(w, 7, 1));
      // The lowest bit is not part of the value: b7 = 130 gives 65 - 40 = 25.
      EntryNum(e, 81, (b7 >> 1) - 40);
      break;
    case 33:
      EntryNum(e, 81, (b7 >> 1) - 40);
      break;
    case 34:
      EntryNum(e, 97, bits(w, 5, 1));
      EntryNum(e, 105, bits(w, 6, 1));
      EntryNum(e, 81, int8_t(b7));
      break;
    case 35:
      EntryNum(e, 65, bits(w, 5, 1));
      EntryNum(e, 73, bits(w, 6, 1));
      EntryNum(e, 81, bits(w, 9, 7) - 40);
      break;
    case 36:
    case 163:
      EntryNum(e, 113, bits(w, 0, 1));
      EntryNum(e, 49, bits(w, 1, 2));
      EntryNum(e, 129, bits(w, 3, 1));
      EntryNum(e, 137, bits(w, 4, 3));
      EntryNum(e, 145, bits(w, 7, 2));
      EntryNum(e, 153, bits(w, 9, 2));
      EntryNum(e, 161, bits(w, 11, 2));
      EntryNum(e, 97, bits(w, 13, 1));
      EntryNum(e, 105, bits(w, 14, 1));
      // Type 163 shares the layout of 36 but also uses the top bit.
      if (type == 163) EntryLabel(e, 201, YesNo(bits(w, 15, 1)));
      break;
    case 37:
      EntryNum(e, 49, bits(w, 0, 2));
      EntryNum(e, 97, bits(b6, 2, 1));
      EntryNum(e, 105, bits(b6, 3, 1));
      EntryNum(e, 169, bits(b6, 4, 2));
      EntryNum(e, 177, bits(b6, 6, 2));
      EntryNum(e, 185, b7);
      break;
    case 38:
      EntryNum(e, 81, int8_t(b6));
      EntryNum(e, 41, bits(b7, 0, 3));
      EntryNum(e, 209, bits(b7, 3, 1));
      EntryNum(e, 129, bits(b7, 4, 1));
      EntryNum(e, 49, bits(b7, 5, 2));
      // Inverted: a set top bit is shown as 0.
      EntryNum(e, 217, (b7 & 0x80) ? 0 : 1);
      break;
    case 41: {
      char buf[24];
      // The upper eleven bits hold tenths offset by 1000: 1250 gives 25.0, and the range runs from
      // -100.0 to 104.7.
      std::snprintf(buf, sizeof buf, "%.1f", (double(w >> 5) - 1000.0) / 10.0);
      EntryText(e, 81, buf);
      break;
    }
    case 161:
    case 169:
      EntryNum(e, 49, bits(w, 4, 2));
      EntryNum(e, 41, bits(w, 1, 3));
      EntryLabel(e, 201, YesNo(bits(w, 0, 1)));
      EntryNum(e, 81, int8_t(b7));
      break;
    case 167:
      EntryNum(e, 113, bits(w, 0, 1));
      EntryNum(e, 225, bits(w, 1, 1));
      EntryNum(e, 249, bits(w, 2, 1));
      EntryNum(e, 273, bits(w, 3, 1));
      EntryNum(e, 137, bits(w, 9, 3));
      EntryNum(e, 153, bits(w, 4, 1));
      EntryNum(e, 161, bits(w, 5, 1));
      EntryNum(e, 97, bits(w, 6, 1));
      EntryNum(e, 105, bits(w, 7, 1));
      EntryLabel(e, 201, YesNo(bits(w, 8, 1)));
      break;
    case 244: {
      e[385] = b[0];
      static const size_t inputs[4] = {225, 249, 273, 297};
      for (int i = 0; i < 4; ++i) {
        // The high half of b[1] masks inputs whose values are in the low half. 0x25 shows input 1
        // as masked and inputs 0, 2 and 3 as 1, 1 and 0.
        if (b[1] & (0x10 << i))
          EntryLabel(e, inputs[i], labels.text[kLabelMasked]);
        else
          EntryNum(e, inputs[i], (b[1] >> i) & 1);
      }
      EntryNum(e, 321, bits(b[2], 0, 2));
      EntryNum(e, 337, bits(b[2], 2, 2));
      EntryNum(e, 353, bits(b[2], 4, 2));
      EntryNum(e, 209, bits(b[2], 6, 1));
      EntryText(e, 81, Temperature(b6).c_str());
      EntryText(e, 369, Temperature(b7).c_str());
      break;
    }
    case 242:
    case 243:
      // The mask belongs to the row, so a later block of either type replaces it. Its six bytes
      // skip b[4], which holds the type.
      std::memcpy(row + kRowTagMask, b, 4);
      std::memcpy(row + kRowTagMask + 4, b + 5, 2);
      break;
    default:
      break;
  }
}

// The cell block's codes keep some hex digits of their printed form, in a fixed order.
std::string Digits(unsigned v, bool wide, const int* pick, int n) {
  char buf[8];
  // Cut to 16 bits, so at most four digits are printed. The short form needs v below 256 for its
  // picked positions to be right.
  std::snprintf(buf, sizeof buf, wide ? "%04x" : "%02x", v & 0xFFFF);
  std::string s;
  for (int i = 0; i < n; ++i) s += buf[pick[i]];
  return s;
}

}  // namespace

void PositionLabels::Set(const PositionLabelSet& set) {
  for (int i = 0; i < kLabelCount; ++i) {
    // Cleared before the null test, so a missing text leaves an empty label and not the previous
    // one.
    text[i].clear();
    const char16_t* t = set.texts[i];
    if (!t) continue;
    // The room includes the ending zero, and it also bounds the read when the host's text has
    // none.
    for (size_t n = 0; n + 1 < kLabelRoom[i] && t[n]; ++n) text[i] += t[n];
  }
}

void BuildGsdHeader(uint32_t deviceId, uint32_t count, uint8_t* out) {
  // Clears the header bytes that the three words below do not cover.
  std::memset(out, 0, kGsdHeaderSize);
  Put32(out, kGsdFormat);
  Put32(out + 4, count);
  Put32(out + 8, deviceId);
}

bool IndexGsd(const uint8_t* data, size_t size, GsdIndex* index) {
  index->records.clear();
  // A file holding just the header counts as having no records and is refused too.
  if (size <= kGsdHeaderSize) return false;
  index->headerCount = Get32(data + 4);
  index->deviceId = Get32(data + 8);
  // Every record takes at least 32 bytes, which bounds the count by the file size.
  const size_t room = (size - kGsdHeaderSize) / kGsdMinRecord;
  const size_t want = index->headerCount < room ? index->headerCount : room;
  index->records.reserve(want);
  size_t pos = kGsdHeaderSize;
  while (index->records.size() < want && size - pos >= kGsdMinRecord) {
    const size_t len = Get16(data + pos);
    // A length that is too small or runs past the file ends the walk. The records before it are
    // kept and the result is still true, so callers must check for an empty index.
    if (len < kGsdMinRecord || len > size - pos) break;
    index->records.push_back({pos, len});
    pos += len;
  }
  return true;
}

void DecodePositionRecord(const uint8_t* rec, size_t length, uint32_t deviceId, const PositionLabels& labels,
                          PositionRow* out, const kn::CodePage* textPage) {
  // A record that is too short leaves the row untouched.
  if (length < kGsdMinRecord) return;
  // The row must arrive zeroed: fields whose block is absent are not written.
  uint8_t* row = out->bytes;
  Decoder d{row, labels};
  const uint8_t* r = rec + kGsdRecordHead;
  // Counts the report bytes alone, without the record's length and time, so the block bounds below
  // are relative to r.
  const size_t n = length - kGsdRecordHead;

  LocalTime lt;
  // A time that cannot be converted leaves the field empty.
  if (ToLocalTime(int64_t(Get64(rec + 2)), &lt))
    PutF(row, kPcTime.offset, kPcTime.width, "%04d-%02d-%02d %02d:%02d:%02d", lt.year, lt.month, lt.day, lt.hour,
         lt.minute, lt.second);
  PutF(row, kDeviceId.offset, kDeviceId.width, "%lu", (unsigned long)deviceId);
  PutF(row, kKind.offset, kKind.width, "%02X", r[0]);
  PutF(row, kFlags.offset, kFlags.width, "%02x", r[1]);
  PutF(row, kCounter.offset, kCounter.width, "%d", Get16(r + 2));
  const DeviceDateTime t = UnpackDeviceTime(Get32(r + 4));
  PutF(row, kDate.offset, kDate.width, "%04d-%02d-%02d", t.year, t.month, t.day);
  PutF(row, kTime.offset, kTime.width, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  PutFmtField(row, kLat, Degrees(GetI32(r + 8)).c_str());
  PutFmtField(row, kLon, Degrees(GetI32(r + 12)).c_str());
  const uint32_t s = Get32(r + 16);
  PutF(row, kSpeed.offset, kSpeed.width, "%dkm/h", r[20]);
  // Two uses: the low four bits mask the inputs, the high four count the accessory blocks. 0x32
  // masks the second input and announces three blocks.
  const uint8_t inputs = r[21];
  auto bit = [s](int b) { return ((s >> b) & 1) != 0; };

  d.YesNoAt(288, bit(0));
  d.YesNoAt(296, bit(1));
  const size_t inputField[4] = {304, 328, 352, 376};
  // The third input is a two-bit value from bits 4 and 5; the others are single bits.
  const unsigned inputValue[4] = {unsigned(bit(2)), unsigned(bit(3)), (s >> 4) & 3, unsigned(bit(6))};
  for (int i = 0; i < 4; ++i) {
    if (inputs & (1 << i))
      PutLabel(row, Field{inputField[i], 24}, labels.text[kLabelMasked]);
    else
      PutF(row, inputField[i], 24, "%u", inputValue[i]);
  }
  PutF(row, 400, 16, "%d", bit(7));
  PutF(row, 416, 16, "%d", bit(8));
  PutF(row, 432, 16, "%d", bit(9));
  // Relies on eight consecutive labels from kLabelHeading, as the alarm mode relies on four from
  // kLabelAlarmMode.
  PutLabel(row, kHeading, labels.text[kLabelHeading + ((s >> 10) & 7)]);
  // Bits 13 to 22 fill offsets 472 to 544, just short of kBattMin at 552; bits 23 to 26 continue
  // at 576.
  for (int i = 0; i < 10; ++i) d.YesNoAt(472 + 8 * i, bit(13 + i));
  for (int i = 0; i < 4; ++i) d.YesNoAt(576 + 8 * i, bit(23 + i));
  PutLabel(row, kAlarm, labels.text[kLabelAlarmMode + ((s >> 27) & 3)]);
  d.YesNoAt(632, bit(29));
  PutLabel(row, kMotion, labels.text[bit(30) ? kLabelMoving : kLabelStopped]);
  d.YesNoAt(656, bit(31));

  // Optional blocks, each read only when it lies whole inside the record.
  const uint8_t flags = r[1];
  size_t pos = kReportFixedSize;
  auto take = [&](size_t k) -> const uint8_t* {
    // pos moves only by sizes that fit, so the subtraction cannot wrap as long as kGsdMinRecord
    // covers the record head and the fixed part.
    if (n - pos < k) return nullptr;
    const uint8_t* p = r + pos;
    pos += k;
    return p;
  };
  bool cell = false;
  // Runs once. A block that is cut short breaks out, as the position of everything after it is
  // unknown, while the closing steps below the loop still run.
  do {
    if (flags & 0x01) {
      const uint8_t* b = take(8);
      if (!b) break;
      PutF(row, kWpId.offset, kWpId.width, "%d", GetI32(b));
      PutF(row, kWpGroup.offset, kWpGroup.width, "%d", Get16(b + 4));
      d.YesNoAt(704, (b[6] >> 6) & 1);
      d.YesNoAt(712, (b[6] >> 7) & 1);
      d.YesNoAt(720, (b[6] >> 5) & 1);
      // Tenths in two halves of b[7], then half units from b[6]: 0x3C gives "1.2G" and "0.3G", and
      // a low half of 5 gives "2.5G".
      PutF(row, kG1.offset, kG1.width, "%.1fG", (b[7] & 0xF) / 10.0);
      PutF(row, kG2.offset, kG2.width, "%.1fG", (b[7] >> 4) / 10.0);
      PutF(row, kG3.offset, kG3.width, "%.1fG", (b[6] & 0xF) * 0.5);
    }
    if (flags & 0x02) {
      bool whole = true;
      for (int i = 0; i < (inputs >> 4); ++i) {
        const uint8_t* b = take(8);
        if (!b) {
          // The break leaves only the inner loop, so this flag carries the failure to the outer
          // one.
          whole = false;
          break;
        }
        d.Accessory(b);
      }
      if (!whole) break;
    }
    if (flags & 0x04) {
      const uint8_t* b = take(8);
      if (!b) break;
      PutF(row, kSvn.offset, kSvn.width, "%d", b[0]);
      PutF(row, kHdop.offset, kHdop.width, "%d", b[1]);
      PutF(row, kSnr.offset, kSnr.width, "%d", b[2]);
      PutF(row, kCsq.offset, kCsq.width, "%d", b[3]);
      PutF(row, kUseTime.offset, kUseTime.width, "%dmin", Get16(b + 4));
      // Fifths of a volt: 63 gives "12.6v". Both fields get it, but a 0x40 block further on
      // replaces kVolt with a reading in thousandths and leaves kVolt2 alone.
      PutF(row, kVolt.offset, kVolt.width, "%.1fv", b[6] / 5.0);
      PutF(row, kVolt2.offset, kVolt2.width, "%.1fv", b[6] / 5.0);
      PutF(row, kTemp.offset, kTemp.width, "%d", int8_t(b[7]));
    }
    if (flags & 0x08) {
      const uint8_t* b = take(4);
      if (!b) break;
      PutF(row, kOdo.offset, kOdo.width, "%lum", (unsigned long)Get32(b));
    }
    if (flags & 0x10) {
      const uint8_t* b = take(4);
      if (!b) break;
      PutF(row, kHours.offset, kHours.width, "%lumin", (unsigned long)Get32(b));
    }
    if (flags & 0x20) {
      const uint8_t* b = take(4);
      if (!b) break;
      PutF(row, kReason.offset, kReason.width, "%d", b[0]);
    }
    if (flags & 0x40) {
      const uint8_t* b = take(4);
      if (!b) break;
      PutF(row, kVolt.offset, kVolt.width, "%.3fv", Get16(b) / 1000.0);
      PutF(row, kBattMin.offset, kBattMin.width, "%dmin", Get16(b + 2));
    }
    // The last u32 block is present only when the bytes left leave room for the cell data.
    if ((flags & 0x80) && n - pos >= (bit(31) ? 12u : 4u)) {
      // Cannot be null after the size test. With bit 31 set and only 8 bytes left, this block is
      // skipped so that the cell data can still be read.
      const uint8_t* b = take(4);
      PutF(row, kDriver.offset, kDriver.width, "%lu", (unsigned long)Get32(b));
    }
    if (bit(31)) {
      const uint8_t* b = take(8);
      if (!b) break;
      cell = true;
      // Positions in the printed hex digits: 0x6402 prints as "6402" and gives "462"; 0x10 prints
      // as "10" and gives "01".
      static const int three[3] = {1, 0, 3}, two[2] = {1, 0};
      PutFmtField(row, kMcc, Digits(Get16(b), true, three, 3).c_str());
      const unsigned mnc = Get16(b + 2);
      // Values below 256 are shown with two digits, larger ones with three.
      PutFmtField(row, kMnc, (mnc < 256 ? Digits(mnc, false, two, 2) : Digits(mnc, true, three, 3)).c_str());
      PutF(row, kLac.offset, kLac.width, "%x", Get16(b + 4));
      PutF(row, kCell.offset, kCell.width, "%x", Get16(b + 6));
    }
    if (r[0] == 0x0A) {
      const uint8_t* b = take(2);
      if (!b) break;
      size_t len = Get16(b);
      // A stated length past the end of the record is cut to the bytes that are there.
      if (len > n - pos) len = n - pos;
      // Stores the length before it is limited to the row's room, so it can exceed the characters
      // kept.
      Put16(row + kRowTextCount, uint16_t(len));
      char16_t text[kRowFreeTextChars];
      const size_t keep = len < kRowFreeTextChars - 1 ? len : kRowFreeTextChars - 1;
      if (textPage)
        textPage->ToWide(r + pos, keep, text);
      else
        for (size_t i = 0; i < keep; ++i) text[i] = char16_t(r[pos + i]);
      PutWide(row, kRowFreeText, 2 * kRowFreeTextChars, text, keep);
    }
  } while (false);
  // Also covers a record whose blocks broke off before the cell data was reached.
  if (!cell) {
    for (Field f : {kMcc, kMnc, kLac, kCell}) PutLabel(row, f, labels.text[kLabelNone]);
  }
  PutF(row, kEntryCount.offset, kEntryCount.width, "%u", unsigned(d.entries));
  row[kRowHasEntries] = d.entries > 0 ? 1 : 0;
}

bool CreatePositionFile(const std::u16string& path, uint32_t deviceId) {
  // Opening for writing empties a file that already exists, which RestartLogFile relies on.
  std::FILE* f = OpenFileW(path, "wb");
  if (!f) return false;
  uint8_t h[kGsdHeaderSize];
  BuildGsdHeader(deviceId, 0, h);
  bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
  // Buffered bytes may fail to reach the disk only at closing, so that result counts. fclose
  // stands first so that it runs even after a failed write.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool AppendGsdRecord(const std::u16string& path, const uint8_t* report, size_t length, int64_t pcTime,
                     const uint32_t* createWith) {
  // The upper bound matters because the record length, head included, is stored in 16 bits.
  if (length < kReportFixedSize || length > kGsdMaxReport) return false;
  std::FILE* f = OpenFileW(path, "r+b");
  bool created = false;
  if (!f) {
    // A file that exists but could not be opened must not be created anew, since that would erase
    // its records.
    if (!createWith || FileExistsW(path) || !CreatePositionFile(path, *createWith)) return false;
    created = true;
    f = OpenFileW(path, "r+b");
    if (!f) return false;
  }
  uint8_t h[kGsdHeaderSize];
  // Kept as the point to cut back to if the append fails.
  const int64_t size = OpenFileSize(f);
  bool ok =
      size >= int64_t(kGsdHeaderSize) && std::fseek(f, 0, SEEK_SET) == 0 && std::fread(h, 1, sizeof h, f) == sizeof h;
  if (!ok) {
    std::fclose(f);
    // Only a file made by this call is removed; one that was there before is left as it is.
    if (created) RemoveFileW(path);
    return false;
  }
  const uint32_t count = Get32(h + 4);
  // Record first, count after: a reader never counts a record that is not there.
  uint8_t head[kGsdRecordHead];
  Put16(head, uint16_t(length + kGsdRecordHead));
  Put64(head + 2, uint64_t(pcTime));
  // The largest count is refused because adding one would wrap it to zero. The flush pushes the
  // record out before the count is touched.
  ok = count != 0xFFFFFFFFu && std::fseek(f, 0, SEEK_END) == 0 && std::fwrite(head, 1, sizeof head, f) == sizeof head &&
       std::fwrite(report, 1, length, f) == length && std::fflush(f) == 0;
  if (ok) {
    Put32(h + 4, count + 1);
    ok = std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(h + 4, 1, 4, f) == 4 && std::fflush(f) == 0;
    // The count may have been partly written, so the old one is put back before the record is cut
    // off.
    if (!ok && std::fseek(f, 4, SEEK_SET) == 0) {
      Put32(h + 4, count);
      std::fwrite(h + 4, 1, 4, f);
      std::fflush(f);
    }
  }
  // Removes a partial or uncounted record, so the next append starts at a record boundary.
  if (!ok) TruncateOpenFile(f, size);
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

PositionFiles& PositionFiles::Instance() {
  static PositionFiles files;
  return files;
}

// A clock set in now_ takes the place of the system time.
int64_t PositionFiles::Now() const { return now_ ? now_() : int64_t(std::time(nullptr)); }

void PositionFiles::SetRecordFile(const std::u16string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    recordPath_ = path;
  }
  // Choosing a record file deletes what is there; the next position record creates it again with
  // the learned device id. SetLogFile keeps its file.
  RemoveFileW(path);
}

void PositionFiles::SetLogFile(const std::u16string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = path;
}

void PositionFiles::SetLabels(const PositionLabelSet& set) {
  std::lock_guard<std::mutex> lock(mutex_);
  labels_.Set(set);
}

bool PositionFiles::AppendPositionRecord(const uint8_t* report, size_t length, uint32_t learnedDeviceId) {
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path = recordPath_;
  }
  if (path.empty() || length < kReportFixedSize) return false;
  // Passing the id allows the file to be created when it is missing.
  return AppendGsdRecord(path, report, length, Now(), &learnedDeviceId);
}

bool PositionFiles::AppendLogRecord(const uint8_t* data, size_t length) {
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path = logPath_;
  }
  if (path.empty()) return false;
  // Null means never create: the log must already exist, for instance through RestartLogFile.
  return AppendGsdRecord(path, data, length, Now(), nullptr);
}

bool PositionFiles::RestartLogFile(uint32_t learnedDeviceId) {
  std::u16string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    path = logPath_;
  }
  return !path.empty() && CreatePositionFile(path, learnedDeviceId);
}

PositionRowSet* PositionFiles::Decode(const std::u16string& path) {
  std::lock_guard<std::mutex> rows(rowsMutex_);
  // The previous rows go first, so pointers from an earlier call are dead even when this one
  // fails.
  FreeRowsLocked();
  std::vector<uint8_t> data;
  GsdIndex index;
  if (!ReadWholeFile(path, &data) || !IndexGsd(data.data(), data.size(), &index) || index.records.empty())
    return nullptr;
  const size_t count = index.records.size();
  // Keeps count times the row size from overflowing.
  if (count > std::numeric_limits<size_t>::max() / kPositionRowSize) return nullptr;
  // Zeroed memory is what DecodePositionRecord needs, and it pairs with the free in
  // FreeRowsLocked.
  auto* block = static_cast<PositionRow*>(std::calloc(count, sizeof(PositionRow)));
  if (!block) return nullptr;
  PositionLabels labels;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that SetLabels need not wait for the whole decode. The order is rowsMutex_ first,
    // then mutex_; taking them the other way round elsewhere could deadlock.
    labels = labels_;
  }
  for (size_t i = 0; i < count; ++i) {
    const GsdRecordRef& ref = index.records[i];
    // Fills from the end, so the last record appended comes first: of three records, the first in
    // the file lands in row 2.
    DecodePositionRecord(data.data() + ref.offset, ref.length, index.deviceId, labels, &block[count - 1 - i],
                         textPage_.load());
  }
  set_.count = uint32_t(count);
  set_.rows = block;
  return &set_;
}

void PositionFiles::FreeRows() {
  std::lock_guard<std::mutex> rows(rowsMutex_);
  FreeRowsLocked();
}

// The caller must hold rowsMutex_. Resetting the pointer makes a repeated call harmless, as
// freeing null does nothing.
void PositionFiles::FreeRowsLocked() {
  std::free(set_.rows);
  set_.rows = nullptr;
  set_.count = 0;
}

}  // namespace kn
