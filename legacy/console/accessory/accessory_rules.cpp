/*
 * Converts the 248-byte accessory record to dialog texts and back, and decides which controls each
 * dialog state allows. TakeAccessoryRecord accepts a received record and unpacks its two address
 * lists; the text functions show it, and ReadAccessoryFields and StoreAccSpecValue write edits
 * back. Nothing is kept here between calls: the caller owns the record and the lists. List edits
 * reach the record when ReadAccessoryFields packs them, and neither writer refreshes the check
 * byte, so AccessoryCheckByte has to be taken after the last edit.
 */
#include "legacy/console/accessory/accessory_rules.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/decimal_text.h"
#include "common/hex_text.h"

namespace konsol {
namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::u16string Number(uint64_t v) { return Ascii(std::to_string(v)); }

// A whole text read as a C-style unsigned number: 0x hexadecimal, a leading 0 octal, else
// decimal; saturates instead of wrapping.
std::optional<uint32_t> ParseCStyle(const std::u16string& text) {
  size_t i = 0;
  unsigned base = 10;
  if (text.size() >= 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    i = 2;
  } else if (text.size() >= 2 && text[0] == u'0') {
    base = 8;
    i = 1;
  }
  // Refuses empty text and a bare "0x". A single "0" matches neither prefix and is read as decimal
  // 0, while "08" fails in the loop because 8 is no octal digit.
  if (i >= text.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const int d = kn::HexDigit(text[i]);
    if (d < 0 || unsigned(d) >= base) return std::nullopt;
    // v never exceeds 32 bits here, so v * base + d fits in 64 bits however long the text is.
    v = std::min<uint64_t>(v * base + unsigned(d), 0xFFFFFFFFull);
  }
  return uint32_t(v);
}

// Must pass before ParseHexBytes16 is called, which gets a bare pointer and no length.
bool IsHexKey(const std::u16string& text) {
  if (text.size() != 2 * kAccKeyBytes) return false;
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return kn::HexDigit(c) >= 0; });
}

// Writes all 15 slots rather than list.count of them, so that entries the user removed become zero
// in the record too.
void PutList(AccessoryRecord& r, size_t offset, const AccAddressList& list) {
  for (size_t i = 0; i < kAccListCapacity; ++i) kn::Put32(&r[offset + 4 * i], list.ids[i]);
}

void FillList(AccAddressList& list, const AccessoryRecord& r, size_t offset, uint8_t count) {
  list = {};
  list.count = std::min<uint8_t>(count, uint8_t(kAccListCapacity));
  for (size_t i = 0; i < list.count; ++i) list.ids[i] = kn::Get32(&r[offset + 4 * i]);
}

uint16_t Flags(const AccessoryRecord& r) { return kn::Get16(&r[kAccFlags]); }

}  // namespace

// Byte 0, the place of the check value itself, is left out. With bytes 1 to 3 being 4, 1 and 36,
// the length 4 ends the loop after byte 3 and the result is 4 ^ 1 ^ 36 = 33.
uint8_t AccessoryCheckByte(const AccessoryRecord& record) {
  const size_t end = std::min<size_t>(record[kAccLength], kAccessoryRecordSize);
  uint8_t x = 0;
  for (size_t i = 1; i < end; ++i) x ^= record[i];
  return x;
}

// Starts with every ruled control disabled and adds what the state allows, so an unknown state
// enables nothing. The type matters in kAccEditing alone.
AccControlRules AccessoryControlRules(int32_t state, uint8_t type) {
  AccControlRules r;
  switch (state) {
    case kAccIdle:
      r.enabled = {kAccEditTarget, kAccEditTargetKey, kAccButtonSend};
      break;
    case kAccWaitRecord:
    case kAccWaitResult:
      r.okCaption = kStrAccCaptionConfigure;
      break;
    case kAccEditing:
      r.okCaption = kStrAccCaptionConfigure;
      r.okEnabled = true;
      r.enabled = {kAccEditRadioOutput, kAccEditChannel, kAccEditKey, kAccEditVoltageLimit};
      if (type == 32) {
        r.enabled.insert(r.enabled.end(), {kAccCheckParentLink, kAccEditParent});
      } else if (type >= 33 && type <= 35) {
        r.enabled.push_back(kAccEditInterval);
      } else if (type == kAccSpecType) {
        r.enabled.insert(r.enabled.end(), {kAccCheckReviewDefaultKey, kAccCheckReviewUserKey, kAccListBroadcast,
                                           kAccListSync, kAccCheckParentLink, kAccEditParent});
        r.specShown = true;
      }
      break;
    case kAccDone:
      r.okCaption = kStrAccCaptionContinue;
      r.okEnabled = true;
      break;
    default:
      break;
  }
  return r;
}

AccTargetResult ReadAccessoryTarget(const std::u16string& address, const std::u16string& key) {
  AccTargetResult out;
  // Past 32 bits is out of range, never wrapped.
  const std::optional<uint32_t> a = address.size() > 10 ? std::nullopt : kn::ParseU32Digits(address);
  if (!a) {
    out.refusal = {kAccEditTarget, kStrAccBadTarget};
    return out;
  }
  if (!IsHexKey(key)) {
    out.refusal = {kAccEditTargetKey, kStrAccBadTargetKey};
    return out;
  }
  AccTarget t;
  t.address = *a;
  kn::ParseHexBytes16(key.c_str(), t.key);
  out.target = t;
  return out;
}

std::array<uint8_t, 20> InfoTargetRecord(const AccTarget& target) {
  std::array<uint8_t, 20> r{};
  kn::Put32(r.data(), target.address);
  std::memcpy(r.data() + 4, target.key, kAccKeyBytes);
  return r;
}

bool AccListAppend(AccAddressList& list, uint32_t id) {
  if (list.count >= kAccListCapacity) return false;
  list.ids[list.count++] = id;
  return true;
}

bool AccListReplace(AccAddressList& list, size_t index, uint32_t id) {
  if (index >= list.count) return false;
  list.ids[index] = id;
  return true;
}

bool AccListRemove(AccAddressList& list, size_t index) {
  if (index >= list.count) return false;
  // With ids 5, 7, 9 and index 1, the 9 moves to slot 1 and the freed slot 2 is zeroed. PutList
  // relies on that zero, as it writes unused slots as well.
  std::copy(list.ids + index + 1, list.ids + list.count, list.ids + index);
  list.ids[--list.count] = 0;
  return true;
}

// The minimum of 44 bytes reaches the end of the parent address at 40, so each field
// AccessoryFieldTexts shows comes from the new block. Record bytes past length keep their earlier
// content.
bool TakeAccessoryRecord(AccessoryRecord& record, AccLists& lists, const uint8_t* block, size_t length) {
  if (!block || length < kAccMinLength || length > kAccMaxLength) return false;
  std::memcpy(record.data(), block, length);
  // The lists belong to this accessory only: a record of another type leaves them empty.
  lists = {};
  if (record[kAccType] == kAccSpecType) {
    // Each count is four bits wide, which matches the capacity of 15: 0x32 means two sync and
    // three broadcast addresses.
    FillList(lists.sync, record, kAccSyncList, record[kAccListCounts] & 15);
    FillList(lists.broadcast, record, kAccBroadcastList, record[kAccListCounts] >> 4);
  }
  return true;
}

AccFieldTexts AccessoryFieldTexts(const AccessoryRecord& r) {
  AccFieldTexts t;
  t.address = Number(kn::Get32(&r[kAccAddress]));
  t.type = Number(r[kAccType]);
  t.protocol = Number(r[kAccProtocol]);
  // One byte holds both values: 0x45 is output 5 in the low five bits and channel 2 in the high
  // three.
  t.radioOutput = Number(r[kAccRadio] & 0x1F);
  t.channel = Number(r[kAccRadio] >> 5);
  t.calibration = Number(kn::Get16(&r[kAccCalibration]));
  t.voltageLimit = Number(kn::Get16(&r[kAccVoltageLimit]));
  static const char kDigits[] = "0123456789abcdef";
  for (size_t i = 0; i < kAccKeyBytes; ++i) {
    t.key += char16_t(kDigits[r[kAccKey + i] >> 4]);
    t.key += char16_t(kDigits[r[kAccKey + i] & 15]);
  }
  // This byte carries three flags above the four-bit interval: 0x53 has the parent link and the
  // default-key review set and an interval of 3.
  t.parentLink = r[kAccBroadcast] & 0x10;
  t.reviewUserKey = r[kAccBroadcast] & 0x20;
  t.reviewDefaultKey = r[kAccBroadcast] & 0x40;
  t.parent = Number(kn::Get32(&r[kAccParent]));
  t.interval = Number(r[kAccBroadcast] & 15);
  return t;
}

std::u16string AccListIndexText(size_t index) { return Number(index + 1); }
std::u16string AccListIdText(uint32_t id) { return Number(id); }

std::optional<AccRefusal> ReadAccessoryFields(AccessoryRecord& r, const AccLists& lists, const AccFieldInput& in) {
  std::optional<uint32_t> v;
  v = in.radioOutput.empty() || in.radioOutput.size() > 2 ? std::nullopt : ParseCStyle(in.radioOutput);
  if (!v || *v > 16) return AccRefusal{kAccEditRadioOutput, kStrAccBadRadioOutput};
  r[kAccRadio] = uint8_t((r[kAccRadio] & 0xE0) | *v);

  if (in.channel.size() != 1) return AccRefusal{kAccEditChannel, kStrAccBadValue};
  v = kn::ParseU32Digits(in.channel);
  if (!v || *v > 4) return AccRefusal{kAccEditChannel, kStrAccBadChannel};
  r[kAccRadio] = uint8_t((r[kAccRadio] & 0x1F) | (*v << 5));

  // Up to four digits: the field shows the stored value without leading zeros.
  v = in.voltageLimit.empty() || in.voltageLimit.size() > 4 ? std::nullopt : kn::ParseU32Digits(in.voltageLimit);
  if (!v || *v > 3500) return AccRefusal{kAccEditVoltageLimit, kStrAccBadVoltageLimit};
  kn::Put16(&r[kAccVoltageLimit], uint16_t(*v));

  if (!IsHexKey(in.key)) return AccRefusal{kAccEditKey, kStrAccBadValue};
  uint8_t key[kAccKeyBytes] = {};
  kn::ParseHexBytes16(in.key.c_str(), key);
  std::memcpy(&r[kAccKey], key, kAccKeyBytes);

  // Clears the three flags first so that an unticked box takes effect; bit 7 and the interval in
  // the low bits are kept.
  uint8_t b = uint8_t(r[kAccBroadcast] & 0x8F);
  if (in.parentLink) b |= 0x10;
  if (in.reviewUserKey) b |= 0x20;
  if (in.reviewDefaultKey) b |= 0x40;
  r[kAccBroadcast] = b;

  r[kAccListCounts] = uint8_t((lists.broadcast.count << 4) | lists.sync.count);

  // Four bits hold the interval: a larger value would set the parent-link bit.
  v = in.interval.size() > 4 ? std::nullopt : kn::ParseU32Digits(in.interval);
  if (!v || *v > kAccMaxInterval) return AccRefusal{kAccEditInterval, kStrAccBadInterval};
  r[kAccBroadcast] = uint8_t((r[kAccBroadcast] & 0xF0) | *v);

  // Interval and parent are parsed whatever the type, also where AccessoryControlRules disables
  // the control, so the untouched text from AccessoryFieldTexts has to stay valid input.
  v = in.parent.size() > 10 ? std::nullopt : kn::ParseU32Digits(in.parent);
  if (!v) return AccRefusal{kAccEditParent, kStrAccBadParent};
  kn::Put32(&r[kAccParent], *v);

  if (r[kAccType] == kAccSpecType) {
    PutList(r, kAccSyncList, lists.sync);
    PutList(r, kAccBroadcastList, lists.broadcast);
  }
  return std::nullopt;
}

uint32_t AccessoryResultMessage(uint8_t result) {
  switch (result) {
    case 0:
      return kStrAccDone;
    case 1:
      return kStrAccFailed;
    case 2:
      return kStrAccCancelled;
    default:
      return 0;
  }
}

// The row number ties this table to AccSpecValues and StoreAccSpecValue: rows 0 to 10 are flag
// bits, 11 is the module text and 12 to 16 are numbers. Moving a row means changing all of them.
const AccSpecRow kAccessorySpecTable[kAccSpecRows] = {
    {796, kSpecYesNo, 0},  {797, kSpecYesNo, 0},  {798, kSpecYesNo, 0},  {799, kSpecYesNo, 0},  {800, kSpecYesNo, 0},
    {801, kSpecYesNo, 0},  {802, kSpecYesNo, 0},  {803, kSpecYesNo, 0},  {804, kSpecYesNo, 0},  {805, kSpecYesNo, 0},
    {806, kSpecYesNo, 0},  {807, kSpecText, 813}, {808, kSpecText, 814}, {809, kSpecText, 815}, {810, kSpecText, 814},
    {811, kSpecText, 815}, {812, kSpecText, 816},
};

// Bit 5 has no row, so from row 5 on the bit is one above the row: row 5 is bit 6 and row 10 is
// bit 11. Callers must check the row first, since a shift by -1 is undefined.
int AccSpecFlagBit(int row) {
  // Rows 1 and 6 take the bits the sequence leaves them (1 and 7), shown and stored alike.
  static constexpr int kBits[11] = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
  return row >= 0 && row < 11 ? kBits[row] : -1;
}

// Type 0 gives string 575 itself and type 7 gives 582. Larger types fall back to 575, except type
// 36, which uses 580, the string type 5 gets as well.
uint32_t AccSpecCaption(uint8_t type) {
  if (type == kAccSpecType) return kStrAccLq500;
  constexpr uint8_t kLastNamedType = 7;  // strings 575 to 582
  return type <= kLastNamedType ? kStrAccUnknownType + type : kStrAccUnknownType;
}

AccCodePage Latin1AccCodePage() {
  AccCodePage cp;
  cp.fromWide = [](const std::u16string& w) -> std::optional<std::string> {
    std::string out;
    for (char16_t c : w) {
      if (c > 0xFF) return std::nullopt;
      out += char(c);
    }
    return out;
  };
  cp.toWide = [](const std::string& s) {
    std::u16string out;
    // The cast to uint8_t matters where char is signed: byte 0xE9 would otherwise become 0xFFE9
    // instead of 0x00E9.
    for (char c : s) out += char16_t(uint8_t(c));
    return out;
  };
  return cp;
}

std::vector<std::u16string> AccSpecValues(const AccessoryRecord& r, const std::u16string& yes, const std::u16string& no,
                                          const AccCodePage& codePage) {
  std::vector<std::u16string> v(kAccSpecRows);
  const uint16_t flags = Flags(r);
  for (int row = 0; row < 11; ++row) v[size_t(row)] = (flags >> AccSpecFlagBit(row)) & 1 ? yes : no;
  // The whole field up to its first zero, so that an unchanged edit never cuts the text.
  size_t n = 0;
  while (n < kAccModuleTextBytes && r[kAccModuleText + n]) ++n;
  // A text that fills all 18 bytes has no terminator, so the counted length is passed instead of
  // relying on a zero.
  v[11] = codePage.toWide(std::string(reinterpret_cast<const char*>(&r[kAccModuleText]), n));
  v[12] = Number(r[kAccViolation]);
  v[13] = Number(kn::Get16(&r[kAccSleep]));
  v[14] = Number(kn::Get16(&r[kAccAutoArm]));
  v[15] = Number(r[kAccHostInterval]);
  v[16] = Number(r[kAccRetries]);
  return v;
}

int AccSpecCellKind(uint8_t type, int row, int column) {
  if (column == 0 || type != kAccSpecType || row < 0 || size_t(row) >= kAccSpecRows) return -1;
  return kAccessorySpecTable[row].kind;
}

uint32_t StoreAccSpecValue(AccessoryRecord& r, uint8_t type, int row, const std::u16string& text,
                           const std::u16string& yes, const AccCodePage& codePage) {
  if (type != kAccSpecType || row < 0 || size_t(row) >= kAccSpecRows) return 0;
  if (row < 11) {
    const uint16_t bit = uint16_t(1u << AccSpecFlagBit(row));
    uint16_t flags = Flags(r);
    // Any text other than yes clears the bit; the remaining flag bits, bit 5 included, stay as
    // they are.
    flags = text == yes ? uint16_t(flags | bit) : uint16_t(flags & ~bit);
    kn::Put16(&r[kAccFlags], flags);
    return 0;
  }
  if (row == kAccSpecModuleTextRow) {
    if (text.size() > kAccModuleTextBytes) return kStrAccModuleTextTooLong;
    // Double-byte code pages take two bytes a character: the field's 18 bytes are the limit.
    const std::optional<std::string> bytes = codePage.fromWide(text);
    if (!bytes || bytes->size() > kAccModuleTextBytes) return kStrAccModuleTextTooLong;
    // Without this clearing, "abc" stored over "hello" would read back as "abclo".
    std::memset(&r[kAccModuleText], 0, kAccModuleTextBytes);
    std::memcpy(&r[kAccModuleText], bytes->data(), bytes->size());
    return 0;
  }
  std::optional<int64_t> v;
  // Row 13 may go up to 65534; the other numbers stop at 254, even row 14 with its two-byte field.
  // Zero is refused for all of them.
  if (text.size() <= 10) v = kn::ParseBoundedDecimal(text, 1, row == 13 ? 65534 : 254);
  switch (row) {
    case 13:
      if (!v) return kStrAccBadSleep;
      kn::Put16(&r[kAccSleep], uint16_t(*v));
      return 0;
    case 14:
      if (!v) return kStrAccBadAutoArm;
      kn::Put16(&r[kAccAutoArm], uint16_t(*v));
      return 0;
    default: {
      // Rows 12, 15 and 16 drop a bad value without a message: the return is 0, as after a store,
      // and the record keeps its number.
      if (!v) return 0;
      const size_t at = row == 12 ? kAccViolation : row == 15 ? kAccHostInterval : kAccRetries;
      r[at] = uint8_t(*v);
      return 0;
    }
  }
}

}  // namespace konsol
