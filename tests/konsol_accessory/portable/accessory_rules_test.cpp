// The accessory record, the dialog's states, the target and field read-back, and the
// settings list of type-36 accessories.
#include "legacy/console/accessory/accessory_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/bytes.h"

namespace konsol {
namespace {

// Fills byte i with i * 7 + 1, cut to 8 bits: 1, 8, 15 and so on. As 7 is odd, the values do not
// repeat within 256 bytes, so a field read or written at the wrong offset gives a different value.
// The type byte is overwritten afterwards.
AccessoryRecord Filled(uint8_t type) {
  AccessoryRecord r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 7 + 1);
  r[kAccType] = type;
  return r;
}

TEST(AccessoryRecord, CheckByteCoversOneToLengthMinusOneWithinTheRecord) {
  AccessoryRecord r = Filled(36);
  // XOR over the half-open range from..to-1, the same form as the range in the test's name.
  auto xorOf = [&](size_t from, size_t to) {
    uint8_t x = 0;
    for (size_t i = from; i < to; ++i) x ^= r[i];
    return x;
  };
  struct Case {
    uint8_t length;
    uint8_t expected;
  };
  r[1] = 3;
  // Byte 1 is the length and also lies inside the checked range, so each expected value is worked
  // out after r[1] is set. Length 3 covers bytes 1 and 2, hence 3 ^ r[2].
  const uint8_t three = uint8_t(3 ^ r[2]);
  r[1] = 248;
  const uint8_t whole = xorOf(1, 248);
  r[1] = 255;  // the unit's length may pass the record: stop at its last byte
  const uint8_t past = xorOf(1, 248);
  // Lengths 0 and 1 leave the range empty, which gives 0. Length 255 must give the XOR of bytes 1
  // to 247 and not read beyond the record.
  for (Case c : {Case{0, 0}, Case{1, 0}, Case{3, three}, Case{248, whole}, Case{255, past}}) {
    r[1] = c.length;
    EXPECT_EQ(AccessoryCheckByte(r), c.expected) << int(c.length);
  }
}

TEST(AccessoryRecord, ControlsByStateAndType) {
  using V = std::vector<int>;
  // While editing, these four are enabled whatever the type; type 40 shows the base alone, and the
  // other types in the table add to it.
  const V base = {kAccEditRadioOutput, kAccEditChannel, kAccEditKey, kAccEditVoltageLimit};
  auto with = [&](V more) {
    V v = base;
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  struct Case {
    int32_t state;
    uint8_t type;
    V enabled;
    bool spec;
    uint32_t caption;
    bool ok;
  };
  const Case cases[] = {
      {kAccIdle, 36, {kAccEditTarget, kAccEditTargetKey, kAccButtonSend}, false, 572, false},
      {kAccWaitRecord, 36, {}, false, 573, false},
      {kAccEditing, 32, with({kAccCheckParentLink, kAccEditParent}), false, 573, true},
      {kAccEditing, 33, with({kAccEditInterval}), false, 573, true},
      {kAccEditing, 35, with({kAccEditInterval}), false, 573, true},
      {kAccEditing, 36,
       with({kAccCheckReviewDefaultKey, kAccCheckReviewUserKey, kAccListBroadcast, kAccListSync, kAccCheckParentLink,
             kAccEditParent}),
       true, 573, true},
      {kAccEditing, 40, base, false, 573, true},
      {kAccWaitResult, 36, {}, false, 573, false},
      {kAccDone, 36, {}, false, 574, true},
  };
  for (const Case& c : cases) {
    AccControlRules r = AccessoryControlRules(c.state, c.type);
    // The order of the enabled ids carries no meaning, so both sides are sorted. A duplicate id
    // would still make them differ.
    V got = r.enabled, want = c.enabled;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.state << "/" << int(c.type);
    EXPECT_EQ(r.specShown, c.spec) << c.state << "/" << int(c.type);
    EXPECT_EQ(r.okCaption, c.caption) << c.state;
    EXPECT_EQ(r.okEnabled, c.ok) << c.state;
    // An enabled control must also be in kAccRuledControls; a control added to the rules has to be
    // added to that list too.
    for (int id : r.enabled)
      EXPECT_NE(std::find(std::begin(kAccRuledControls), std::end(kAccRuledControls), id), std::end(kAccRuledControls));
  }
}

TEST(AccessoryRecord, TargetAddressAndKey) {
  const std::u16string key = u"00112233445566778899aAbBcCdDeEfF";
  struct Case {
    std::u16string address, key;
    uint32_t message;  // 0: accepted
  };
  // Each case spoils one input. 4294967295 is the largest 32-bit address and passes, and one more
  // is refused. The eleven characters of 01234567890 are refused although the value would fit. A
  // key must have exactly 32 hex digits, in either case: 31, 33 or a 'g' gives message 555.
  const Case cases[] = {
      {u"4294967295", key, 0},    {u"4294967296", key, 554},  // never wrapped
      {u"01234567890", key, 554}, {u"", key, 554},           {u"12a", key, 554},
      {u"7", key.substr(1), 555}, {u"7", key + u"0", 555},   {u"7", u"g0112233445566778899aAbBcCdDeEfF", 555},
  };
  for (const Case& c : cases) {
    AccTargetResult r = ReadAccessoryTarget(c.address, c.key);
    EXPECT_EQ(r.target.has_value(), c.message == 0) << std::string(c.address.begin(), c.address.end());
    if (!r.target) {
      EXPECT_EQ(r.refusal.message, c.message);
      // The refusal also names the field at fault, the address for 554 and the key for 555.
      EXPECT_EQ(r.refusal.control, c.message == 554 ? kAccEditTarget : kAccEditTargetKey);
    }
  }
  // 305419896 is 0x12345678, so the address goes out low byte first as 78 56 34 12. The 16 key
  // bytes follow in the order they were typed.
  AccTargetResult r = ReadAccessoryTarget(u"305419896", key);
  ASSERT_TRUE(r.target);
  const std::array<uint8_t, 20> bytes = InfoTargetRecord(*r.target);
  const std::array<uint8_t, 20> want = {0x78, 0x56, 0x34, 0x12, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                                        0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(bytes, want);
}

TEST(AccessoryRecord, ReceivedRecordsAndTheirLists) {
  AccessoryRecord record{};
  AccLists lists;
  AccessoryRecord in = Filled(36);
  in[kAccListCounts] = 0x2F;  // broadcast 2, sync 15
  // Accepted lengths run from 44 to 248, so these are the nearest ones outside. A refused record
  // must leave the target untouched, here still all zero.
  for (uint8_t n : {43, 249}) {
    EXPECT_FALSE(TakeAccessoryRecord(record, lists, in.data(), n));
    EXPECT_EQ(record, AccessoryRecord{});
  }
  ASSERT_TRUE(TakeAccessoryRecord(record, lists, in.data(), 248));
  EXPECT_EQ(lists.sync.count, 15);
  // Each id takes four bytes, so the fifteenth starts at 14 * 4 = 56.
  EXPECT_EQ(lists.sync.ids[14], kn::Get32(&in[kAccSyncList + 56]));
  EXPECT_EQ(lists.broadcast.count, 2);
  EXPECT_EQ(lists.broadcast.ids[1], kn::Get32(&in[kAccBroadcastList + 4]));
  // The received bytes at this place are not zero; entries past the count are cleared and not
  // copied along.
  EXPECT_EQ(lists.broadcast.ids[2], 0u);

  // A short record of another type: only its bytes change, and the lists of the last one go.
  AccessoryRecord other = Filled(33);
  other[kAccListCounts] = 0x11;
  ASSERT_TRUE(TakeAccessoryRecord(record, lists, other.data(), 44));
  EXPECT_TRUE(std::equal(other.begin(), other.begin() + 44, record.begin()));
  // The record is not wiped first, so bytes from 44 on still belong to the type-36 record before
  // it.
  EXPECT_EQ(record[44], in[44]);
  // The counts byte of this record says one entry in each list, but type 33 has no lists, so both
  // end up empty.
  EXPECT_EQ(lists.sync.count + lists.broadcast.count, 0);
  AccFieldInput ok{u"3", u"2", u"100", u"00112233445566778899aabbccddeeff", u"5", u"9"};
  // Reading the fields also writes the lists back into the record, which turns the counts byte
  // into 0.
  ASSERT_FALSE(ReadAccessoryFields(record, lists, ok));
  EXPECT_EQ(record[kAccListCounts], 0);
}

TEST(AccessoryRecord, FieldTexts) {
  AccessoryRecord r{};
  r[kAccProtocol] = 2;
  r[kAccType] = 36;
  // One byte holds two fields: the channel in the top three bits and the radio output in the low
  // five. (3 << 5) | 16 is 0x70 and must be shown as 3 and 16.
  r[kAccRadio] = uint8_t((3 << 5) | 16);
  kn::Put32(&r[kAccAddress], 4000000000u);
  r[kAccKey] = 0x0A;
  r[kAccKey + 15] = 0xF1;
  kn::Put16(&r[kAccCalibration], 1234);
  kn::Put16(&r[kAccVoltageLimit], 800);
  // The low four bits are the interval, 12. The two bits of 0x50 are the parent link and the
  // default key review; the user key review stays off.
  r[kAccBroadcast] = 0x50 | 12;
  kn::Put32(&r[kAccParent], 77);
  AccFieldTexts t = AccessoryFieldTexts(r);
  EXPECT_EQ(t.address, u"4000000000");
  EXPECT_EQ(t.type, u"36");
  EXPECT_EQ(t.protocol, u"2");
  EXPECT_EQ(t.radioOutput, u"16");
  EXPECT_EQ(t.channel, u"3");
  EXPECT_EQ(t.calibration, u"1234");
  EXPECT_EQ(t.voltageLimit, u"800");
  // Each byte becomes two lower-case digits, leading zero included: 0x0A gives "0a", the 14 zero
  // bytes between give 28 zeros, and 0xF1 gives "f1".
  EXPECT_EQ(t.key, u"0a" + std::u16string(28, u'0') + u"f1");
  EXPECT_TRUE(t.parentLink);
  EXPECT_FALSE(t.reviewUserKey);
  EXPECT_TRUE(t.reviewDefaultKey);
  EXPECT_EQ(t.parent, u"77");
  EXPECT_EQ(t.interval, u"12");
  // What the fields show reads back unchanged.
  AccessoryRecord back = r;
  AccFieldInput in{t.radioOutput, t.channel,       t.voltageLimit,    t.key, t.interval, t.parent,
                   t.parentLink,  t.reviewUserKey, t.reviewDefaultKey};
  // Empty lists match the zero list bytes of r, so the whole record can be compared after reading
  // back.
  AccLists none;
  EXPECT_FALSE(ReadAccessoryFields(back, none, in));
  EXPECT_EQ(back, r);
}

TEST(AccessoryRecord, FieldsReadBackInOrderAndStopAtTheFirstRefused) {
  // The numbers sit at their upper limits: one more in the radio output, channel, voltage limit,
  // interval or parent is refused in the cases below.
  const AccFieldInput good{u"16", u"4",  u"3500", u"000102030405060708090a0b0c0d0e0f", u"15", u"4294967295",
                           true,  false, true};
  struct Case {
    int field;  // which input is replaced
    std::u16string text;
    int control;
    uint32_t message;
  };
  // Length and value are refused separately for the channel: "10" is too long and gives 205, while
  // "5" has the right length but is out of range and gives 559. A short key gives 205 as well.
  // Leading zeros are not simply skipped: "016" and "08" are refused although 16 and 8 would be in
  // range.
  const Case cases[] = {
      {0, u"17", kAccEditRadioOutput, 558},     {0, u"", kAccEditRadioOutput, 558},
      {0, u"016", kAccEditRadioOutput, 558},    {0, u"08", kAccEditRadioOutput, 558},
      {0, u"0x", kAccEditRadioOutput, 558},     {0, u"x1", kAccEditRadioOutput, 558},
      {1, u"10", kAccEditChannel, 205},         {1, u"5", kAccEditChannel, 559},
      {1, u"a", kAccEditChannel, 559},          {2, u"3501", kAccEditVoltageLimit, 560},
      {2, u"01234", kAccEditVoltageLimit, 560}, {3, u"0011", kAccEditKey, 205},
      {4, u"16", kAccEditInterval, 561},        {4, u"30", kAccEditInterval, 561},
      {4, u"00030", kAccEditInterval, 561},     {5, u"4294967296", kAccEditParent, 562},
      {5, u"12345678901", kAccEditParent, 562},
  };
  for (const Case& c : cases) {
    AccFieldInput in = good;
    // The pointers stand in the order in which the fields are read, so c.field also tells how many
    // fields were accepted before the refusal.
    std::u16string* fields[] = {&in.radioOutput, &in.channel, &in.voltageLimit, &in.key, &in.interval, &in.parent};
    *fields[c.field] = c.text;
    AccessoryRecord r{};
    r[kAccType] = 36;
    AccLists lists;
    std::optional<AccRefusal> refused = ReadAccessoryFields(r, lists, in);
    ASSERT_TRUE(refused) << c.field << " " << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(refused->control, c.control);
    EXPECT_EQ(refused->message, c.message);
    // The fields before the refused one are written, the later ones not.
    EXPECT_EQ(r[kAccRadio] & 0x1F, c.field > 0 ? 16 : 0);
    // The parent is read last, so it is still 0 in each case, including those where the parent
    // itself is refused.
    EXPECT_EQ(kn::Get32(&r[kAccParent]), 0u);
  }

  // Starts from a filled record, so bits and list slots that are wrongly kept or wrongly cleared
  // become visible.
  AccessoryRecord r = Filled(36);
  AccLists lists;
  lists.sync.count = 1;
  lists.sync.ids[0] = 9;
  lists.broadcast.count = 2;
  lists.broadcast.ids[0] = 5;
  lists.broadcast.ids[1] = 6;
  ASSERT_FALSE(ReadAccessoryFields(r, lists, good));
  EXPECT_EQ(r[kAccRadio], (4 << 5) | 16);
  EXPECT_EQ(kn::Get16(&r[kAccVoltageLimit]), 3500);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(r[kAccKey + size_t(i)], i);
  EXPECT_EQ(r[kAccBroadcast], 0x80 | 0x50 | 15);  // bit 7 kept as received
  // Sync is counted in the low four bits and broadcast in the high four: 1 and 2 give 0x21.
  EXPECT_EQ(r[kAccListCounts], 0x21);
  EXPECT_EQ(kn::Get32(&r[kAccParent]), 0xFFFFFFFFu);
  EXPECT_EQ(kn::Get32(&r[kAccSyncList]), 9u);
  // Slots after the last entry are written as zero. Otherwise the filler bytes would remain as
  // leftover addresses; offset 56 below is the fifteenth and last slot.
  EXPECT_EQ(kn::Get32(&r[kAccSyncList + 4]), 0u);
  EXPECT_EQ(kn::Get32(&r[kAccBroadcastList + 4]), 6u);
  EXPECT_EQ(kn::Get32(&r[kAccBroadcastList + 56]), 0u);
}

TEST(AccessoryRecord, ListEditsAndResults) {
  AccAddressList l;
  for (uint32_t i = 1; i <= 15; ++i) EXPECT_TRUE(AccListAppend(l, i));
  // A list holds 15 entries, the most that a four-bit count can express.
  EXPECT_FALSE(AccListAppend(l, 16));
  EXPECT_TRUE(AccListRemove(l, 0));
  EXPECT_EQ(l.count, 14);
  // Removing the first entry moves the rest down by one, and the freed slot at the end is zeroed.
  // With 14 entries left, 13 is the last valid index, so removing or replacing at 14 is refused.
  EXPECT_EQ(l.ids[0], 2u);
  EXPECT_EQ(l.ids[14], 0u);
  EXPECT_FALSE(AccListRemove(l, 14));
  EXPECT_TRUE(AccListReplace(l, 13, 99));
  EXPECT_EQ(l.ids[13], 99u);
  EXPECT_FALSE(AccListReplace(l, 14, 1));
  // Indexes count from 0 in the code and from 1 on screen.
  EXPECT_EQ(AccListIndexText(0), u"1");
  EXPECT_EQ(AccListIdText(4294967295u), u"4294967295");
  EXPECT_EQ(AccessoryResultMessage(0), 388u);
  EXPECT_EQ(AccessoryResultMessage(1), 390u);
  EXPECT_EQ(AccessoryResultMessage(2), 389u);
  // A result code outside 0 to 2 has no message, which is reported as 0.
  EXPECT_EQ(AccessoryResultMessage(3), 0u);
}

// Two bytes for every character past ASCII, as a double-byte code page gives them.
AccCodePage DoubleByte() {
  AccCodePage cp;
  cp.fromWide = [](const std::u16string& w) -> std::optional<std::string> {
    std::string out;
    for (char16_t c : w) {
      if (c < 0x80) {
        out += char(c);
      } else {
        // U+4E2D becomes the bytes 0xCE and 0x2D: the high byte with its top bit set, then the low
        // byte.
        out += char(0x80 | (c >> 8));
        out += char(c & 0xFF);
      }
    }
    return out;
  };
  // Reading back stays Latin-1, so a text stored through this code page does not return as the
  // same characters.
  cp.toWide = Latin1AccCodePage().toWide;
  return cp;
}

TEST(AccessorySpec, ValuesKindsAndCaption) {
  AccessoryRecord r{};
  r[kAccType] = 36;
  // The eleven yes/no rows come from this word; the five bits set here must appear as Y in rows 0,
  // 1, 5, 6 and 10.
  kn::Put16(&r[kAccFlags], 0x0001 | 0x0002 | 0x0040 | 0x0080 | 0x0800);
  const char text[] = "ABCDEFGHIJKLMNOPQR";  // the whole 18 bytes
  // The text fills the field and its terminating zero is not copied, so the reader has to stop at
  // 18 bytes by itself.
  std::copy(text, text + 18, &r[kAccModuleText]);
  r[kAccViolation] = 12;
  kn::Put16(&r[kAccSleep], 65534);
  kn::Put16(&r[kAccAutoArm], 3);
  r[kAccHostInterval] = 254;
  r[kAccRetries] = 1;
  const std::vector<std::u16string> v = AccSpecValues(r, u"Y", u"N", Latin1AccCodePage());
  const std::vector<std::u16string> want = {u"Y",  u"Y",     u"N", u"N",   u"N", u"Y",
                                            u"Y",  u"N",     u"N", u"N",   u"Y", u"ABCDEFGHIJKLMNOPQR",
                                            u"12", u"65534", u"3", u"254", u"1"};
  EXPECT_EQ(v, want);
  // -1 marks a cell that cannot be edited: column 0, row 17 just past the last of the 17 rows, or
  // a type without a settings list.
  EXPECT_EQ(AccSpecCellKind(36, 0, 0), -1);
  EXPECT_EQ(AccSpecCellKind(36, 5, 1), kSpecYesNo);
  EXPECT_EQ(AccSpecCellKind(36, 11, 2), kSpecText);
  EXPECT_EQ(AccSpecCellKind(36, 17, 1), -1);
  EXPECT_EQ(AccSpecCellKind(33, 5, 1), -1);
  EXPECT_EQ(AccSpecCaption(36), 580u);
  EXPECT_EQ(AccSpecCaption(1), 576u);
  EXPECT_EQ(AccSpecCaption(7), 582u);
  EXPECT_EQ(AccSpecCaption(8), 575u);
}

TEST(AccessorySpec, StoringEditedValues) {
  struct Case {
    int row;
    std::u16string text;
    uint32_t message;
    size_t offset;   // field checked
    uint32_t value;  // its value afterwards (u8 or u16)
    bool word;
  };
  // Each field starts at 5, so a 5 afterwards means that nothing was stored. Rows 12 and 16 refuse
  // a bad number silently with message 0, while rows 13 and 14 report theirs. 4294967297 is 2^32 +
  // 1 and would be stored as 1 if it wrapped.
  const Case cases[] = {
      {12, u"300", 0, kAccViolation, 5, false},  // out of range: nothing stored, nothing shown
      {12, u"254", 0, kAccViolation, 254, false}, {12, u"4294967297", 0, kAccViolation, 5, false},
      {14, u"0", 552, kAccAutoArm, 5, true},      {14, u"254", 0, kAccAutoArm, 254, true},
      {14, u"255", 552, kAccAutoArm, 5, true},    {13, u"65534", 0, kAccSleep, 65534, true},
      {13, u"65535", 553, kAccSleep, 5, true},    {13, u"00000000001", 553, kAccSleep, 5, true},
      {15, u"7", 0, kAccHostInterval, 7, false},  {16, u"0", 0, kAccRetries, 5, false},
      {16, u"9", 0, kAccRetries, 9, false},
  };
  for (const Case& c : cases) {
    AccessoryRecord r{};
    r[kAccType] = 36;
    r[kAccViolation] = r[kAccHostInterval] = r[kAccRetries] = 5;
    kn::Put16(&r[kAccSleep], 5);
    kn::Put16(&r[kAccAutoArm], 5);
    EXPECT_EQ(StoreAccSpecValue(r, 36, c.row, c.text, u"Y", Latin1AccCodePage()), c.message) << c.row;
    EXPECT_EQ(c.word ? kn::Get16(&r[c.offset]) : r[c.offset], c.value) << c.row;
  }
  AccessoryRecord r{};
  // The five stores go into the same word, so each one must leave the bits set before it alone.
  for (int row : {0, 1, 5, 6, 10}) StoreAccSpecValue(r, 36, row, u"Y", u"Y", Latin1AccCodePage());
  EXPECT_EQ(kn::Get16(&r[kAccFlags]), 0x0001 | 0x0002 | 0x0040 | 0x0080 | 0x0800);
  StoreAccSpecValue(r, 36, 6, u"N", u"Y", Latin1AccCodePage());
  // Row 6 is the bit 0x0080, not bit 6. A text other than the given yes text clears that bit and
  // leaves the rest.
  EXPECT_EQ(kn::Get16(&r[kAccFlags]), 0x0001 | 0x0002 | 0x0040 | 0x0800);
  // The type argument decides here, although the record itself still says 36.
  StoreAccSpecValue(r, 33, 2, u"Y", u"Y", Latin1AccCodePage());  // another type stores nothing
  EXPECT_EQ(kn::Get16(&r[kAccFlags]), 0x0001 | 0x0002 | 0x0040 | 0x0800);
}

TEST(AccessorySpec, ModuleTextFitsItsEighteenBytesWhateverTheCodePage) {
  AccessoryRecord r{};
  r[kAccType] = 36;
  // Fills the text field and the bytes up to the end of the flags word with 0x55, so a write past
  // the 18 bytes would change a neighbour checked below.
  std::fill(r.begin() + kAccModuleText, r.begin() + kAccFlags + 2, 0x55);
  // A shorter text leaves no old tail behind.
  EXPECT_EQ(StoreAccSpecValue(r, 36, 11, u"abc", u"Y", Latin1AccCodePage()), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[kAccModuleText]), 18),
            std::string("abc") + std::string(15, '\0'));
  EXPECT_EQ(r[kAccRetries], 0x55);
  EXPECT_EQ(StoreAccSpecValue(r, 36, 11, std::u16string(19, u'x'), u"Y", Latin1AccCodePage()), 551u);
  // The refused text of 19 characters leaves the stored "abc" in place.
  EXPECT_EQ(r[kAccModuleText], 'a');
  // Nine double-byte characters fill the field; ten would run into the next fields.
  EXPECT_EQ(StoreAccSpecValue(r, 36, 11, std::u16string(9, u'\x4E2D'), u"Y", DoubleByte()), 0u);
  // Nine characters of two bytes make exactly 18, so the last byte of the field is the low byte of
  // the ninth.
  EXPECT_EQ(r[kAccModuleText + 17], 0x2D);
  // The limit counts encoded bytes. Ten characters would pass a check of 18 characters, but they
  // need 20 bytes.
  EXPECT_EQ(StoreAccSpecValue(r, 36, 11, std::u16string(10, u'\x4E2D'), u"Y", DoubleByte()), 551u);
  EXPECT_EQ(r[kAccRetries], 0x55);
  EXPECT_EQ(kn::Get16(&r[kAccFlags]), 0x5555);
  // A text that the code page cannot convert is refused with the same message as one that is too
  // long.
  AccCodePage refuses = DoubleByte();
  refuses.fromWide = [](const std::u16string&) { return std::optional<std::string>(); };
  EXPECT_EQ(StoreAccSpecValue(r, 36, 11, u"x", u"Y", refuses), 551u);
}

}  // namespace
}  // namespace konsol
