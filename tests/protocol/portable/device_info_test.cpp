/*
 * Checks how a 0x50 reply becomes a device information record and how it sets the capability bytes
 * of the context. A payload starts with a 32-bit mask whose low 16 bits announce fields, which
 * follow in bit order. Most tests pass a payload to Deliver, which frames it, feeds it and copies
 * the record out of the single recorded event. The truncation test calls the decoder directly so
 * that it can control the exact buffer size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "plugins/protocol/records.h"
#include "protocol_fixture.h"
#include "records_fixture.h"

using namespace kn_test;
using kn::DeviceInfo;

namespace {

// Serves both as the value of field 10 and as the key for an encrypted reply. Its first byte must
// not be 0, because a key field starting with 0 is not copied.
const uint8_t kKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                          0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};
const uint32_t kDeviceId = 0x00BC614E;

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// Writes a variable-length field: one length byte, then the data, so v has to stay below 256
// bytes.
Bytes& Field(Bytes& b, const std::vector<uint8_t>& v) { return b.U8(unsigned(v.size())).Raw(v); }

// Every field once, in field order.
std::vector<uint8_t> FullReply(unsigned deviceType) {
  Bytes b;
  // Bits 0 to 15 set, one for each field below.
  b.U32(0xFFFF);
  Field(b, Text("VEK530"));
  Field(b, Text("FW 4.20a"));
  Field(b, Text("IMEI1"));
  Field(b, Text("abc"));
  // Fields 4 to 7 are single bytes without a length; the device type is field 6.
  b.U8(0x44).U8(0x55).U8(deviceType).U8(0x07);
  Field(b, Text("HW02"));
  Field(b, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  Field(b, std::vector<uint8_t>(kKey, kKey + 16));
  // Field 11 takes four bytes and field 12 one, which the record widens to four.
  b.U32(0xCAFEBABE).U8(0xC3);
  Field(b, Text("ICCD"));
  Field(b, Text("OP1"));
  // Field 15 has a fixed size of eight bytes, so no length byte precedes it.
  b.Raw({0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88});
  return b;
}

// Feeds a 0x50 reply and returns the one record delivered.
DeviceInfo Deliver(ProtocolContext* c, uint8_t header, const std::vector<uint8_t>& payload,
                   const uint8_t* key = nullptr) {
  // Events are collected in a shared list; without clearing it the count below would include those
  // of an earlier call.
  Events().clear();
  Feed(c, UnitFrame(Message(header, 0x50, kDeviceId, payload), key));
  // Zeroed so that a missing event gives a defined record, and the caller's checks fail on values
  // instead of on garbage.
  DeviceInfo info{};
  EXPECT_EQ(Events().size(), 1u);
  if (Events().size() == 1) {
    EXPECT_EQ(Events()[0].code, EvtDeviceInfo);
    EXPECT_EQ(Events()[0].length, 276);
    std::memcpy(&info, Events()[0].data.data(), sizeof info);
  }
  return info;
}

TEST(DeviceInfo, EveryFieldAtItsOffsetByteForByte) {
  ContextPtr c;
  const DeviceInfo info = Deliver(c, 0xA0, FullReply(1));
  // Each entry is an offset and the bytes expected there. The record does not follow the wire
  // order: at 216 come field 5, the device type, field 4 and field 7, whose 0x07 is stored as 1.
  // Field 9 appears twice, raw at 188 and as text in reverse byte order at 196. Offset 265 holds a
  // presence flag ahead of the eight bytes of field 15.
  const Patches want = {
      {0, LE(0, 4)},
      {4, LE(kDeviceId, 4)},
      {8, Text("VEK530")},
      {40, Text("FW 4.20a")},
      {72, Text("IMEI1")},
      {92, Text("abc")},
      {124, Text("HW02")},
      {144, Text("ICCD")},
      {164, Text("OP1")},
      {188, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
      {196, Text("66:55:44:33:22:11")},
      {216, {0x55, 0x01, 0x44, 0x01}},
      {220, std::vector<uint8_t>(kKey, kKey + 16)},
      {236, LE(0xC3, 4)},
      {240, LE(0xCAFEBABE, 4)},
      {248, LE(1, 4)},
      {252, {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1}},
      {265, {1, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}},
  };
  EXPECT_TRUE(RecordIs(reinterpret_cast<const uint8_t*>(&info), sizeof info, want));
  // The context keeps its own six bytes, which differ from the 13 in the record; both follow from
  // family and device type.
  const uint8_t ctx[6] = {2, 1, 0, 0, 0, 1};
  EXPECT_EQ(std::memcmp(c->capability, ctx, 6), 0);
}

// header selects the family and type is the value of field 6. cap0 and bytes are expected in the
// record, context in the protocol context.
struct CapabilityCase {
  uint8_t header;
  uint8_t type;
  uint32_t cap0;
  uint8_t bytes[13];
  uint8_t context[6];
};

TEST(SetCapabilityFlags, ByFamilyAndDeviceType) {
  // No expected flag has the value 9, so untouched context bytes can be told from bytes that were
  // set to 0.
  const uint8_t preset[6] = {9, 9, 9, 9, 9, 9};
  const CapabilityCase cases[] = {
      {0xA0, 1, 1, {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1}, {2, 1, 0, 0, 0, 1}},
      {0x00, 2, 1, {0, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1}, {0, 1, 0, 0, 0, 1}},
      {0xA0, 3, 0, {}, {9, 9, 9, 9, 9, 9}},  // family 0, other type: nothing changes
      {0xA0, 0, 0, {}, {9, 9, 9, 9, 9, 9}},
      {0xAC, 1, 1, {1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 1}},
      {0xAC, 7, 1, {1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0}, {1, 1, 1, 0, 0, 1}},
      {0xAD, 2, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}, {0, 0, 0, 0, 1, 0}},
  };
  for (const CapabilityCase& k : cases) {
    ContextPtr c;
    std::memcpy(c->capability, preset, 6);
    // A mask with bit 6 alone, so the payload is just the mask and the device type byte.
    const DeviceInfo info = Deliver(c, k.header, Bytes().U32(1u << 6).U8(k.type));
    // 0xAC is family 1 and 0xAD family 2; the other headers used here, 0xA0 and 0x00, count as
    // family 0. The device type changes the flags within family 0, while types 1 and 7 give the
    // same ones in family 1.
    const uint32_t family = k.header == 0xAC ? 1 : k.header == 0xAD ? 2 : 0;
    EXPECT_EQ(info.family, family);
    EXPECT_EQ(info.deviceType, k.type);
    EXPECT_EQ(info.capability0, k.cap0) << "header " << int(k.header) << " type " << int(k.type);
    EXPECT_EQ(std::memcmp(info.capability, k.bytes, 13), 0) << "header " << int(k.header) << " type " << int(k.type);
    EXPECT_EQ(std::memcmp(c->capability, k.context, 6), 0) << "header " << int(k.header) << " type " << int(k.type);
  }
}

// The second reply comes from another family on purpose: had its header alone updated the context,
// the bytes would have become those of family 1.
TEST(SetCapabilityFlags, ContextKeepsItsBytesUntilTheNextDeviceType) {
  ContextPtr c;
  Deliver(c, 0xAD, Bytes().U32(1u << 6).U8(1));
  const uint8_t family2[6] = {0, 0, 0, 0, 1, 0};
  ASSERT_EQ(std::memcmp(c->capability, family2, 6), 0);
  // A reply without field 6 leaves them; its own record carries no capabilities.
  const DeviceInfo info = Deliver(c, 0xAC, Bytes().U32(1u << 4).U8(0x12));
  EXPECT_EQ(info.capability0, 0u);
  EXPECT_EQ(info.value4, 0x12);
  EXPECT_EQ(std::memcmp(c->capability, family2, 6), 0);
}

// Type 2 makes the last check telling: in family 0 or 2 it would leave capability[0] at 0, and
// family 1 sets it to 1.
TEST(DeviceInfo, FamilyComesFromThePlainHeaderOfAnEncryptedReply) {
  ContextPtr c;
  ProtocolSetKey(c, kKey);
  const DeviceInfo info = Deliver(c, 0xAC, Bytes().U32(1u << 6).U8(2), kKey);
  EXPECT_EQ(info.family, 1u);
  EXPECT_EQ(info.deviceId, kDeviceId);
  EXPECT_EQ(c->capability[0], 1);
}

TEST(DeviceInfo, EmptyMaskGivesOnlyFamilyAndDeviceId) {
  ContextPtr c;
  // Four payloads without a usable field: a zero mask, a mask with just the unused upper 16 bits
  // and trailing bytes, no bytes, and two bytes, too few for the mask. Each still has to deliver
  // one record.
  for (const std::vector<uint8_t>& payload :
       {std::vector<uint8_t>(Bytes().U32(0)), std::vector<uint8_t>(Bytes().U32(0xFFFF0000u).Fill(20, 0x41)),
        std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 0xFF}}) {
    const DeviceInfo info = Deliver(c, 0xAD, payload);
    EXPECT_TRUE(RecordIs(reinterpret_cast<const uint8_t*>(&info), sizeof info, {{0, LE(2, 4)}, {4, LE(kDeviceId, 4)}}));
  }
}

TEST(DeviceInfo, FieldsCopiedOnlyWhenTheyQualify) {
  ContextPtr c;
  Bytes b;
  // The fields have to be appended in the order of these bits, since the decoder finds each one by
  // stepping over those before it. A skipped field must still be consumed, or the later ones would
  // be read from the wrong place.
  b.U32((1u << 0) | (1u << 3) | (1u << 7) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 13) | (1u << 14));
  Field(b, std::vector<uint8_t>(40, 'x'));  // 0: 40 bytes, 31 kept
  Field(b, std::vector<uint8_t>(32, 'y'));  // 3: exactly the width, 31 kept
  b.U8(0);                                  // 7: 0 stays 0
  Field(b, {1, 2, 3, 4, 5});                // 9: not six bytes, skipped
  std::vector<uint8_t> zeroKey(kKey, kKey + 16);
  zeroKey[0] = 0;
  Field(b, zeroKey);                        // 10: first byte 0, frames stay plain
  b.U32(0x01020304);                        // 11
  Field(b, {0, 'A', 'B'});                  // 13: first byte 0, skipped
  Field(b, std::vector<uint8_t>(25, 'z'));  // 14: 19 kept
  const DeviceInfo info = Deliver(c, 0xA0, b);
  // Text fields are cut to their width less one, which leaves room for the terminating zero: 31 of
  // 32 bytes here, 19 of 20 for text14.
  EXPECT_EQ(std::string(info.text0), std::string(31, 'x'));
  EXPECT_EQ(std::string(info.text3), std::string(31, 'y'));
  EXPECT_EQ(info.flag7, 0);
  EXPECT_EQ(info.blAddressText[0], 0);
  EXPECT_EQ(info.blAddress[0], 0);
  EXPECT_EQ(info.key[0], 0);
  // The second key byte on the wire is 0x7E, so a 0 here shows that the whole field was left out
  // and not just its first byte. text13[1] below does the same with 'A'.
  EXPECT_EQ(info.key[1], 0);
  EXPECT_EQ(info.value11, 0x01020304u);
  EXPECT_EQ(info.text13[0], 0);
  EXPECT_EQ(info.text13[1], 0);
  EXPECT_EQ(std::string(info.text14), std::string(19, 'z'));
  EXPECT_EQ(info.text14[19], 0);
  EXPECT_EQ(info.hasField15, 0);
}

TEST(BlAddressToText, LastByteFirstUpperCase) {
  const uint8_t a[6] = {0x0A, 0xB1, 0x02, 0xFF, 0x00, 0xC3};
  // Six pairs of digits, five colons and the terminating zero make 18.
  char text[18];
  std::memset(text, 0x7F, sizeof text);
  kn::BlAddressToText(a, text);
  EXPECT_EQ(std::string(text), "C3:00:FF:02:B1:0A");
  EXPECT_EQ(text[17], 0);
}

// Cut anywhere, a reply gives whole fields of the full record or nothing of them, and
// nothing past the cut is read (the decoder runs on a buffer of exactly the cut size).
TEST(DeviceInfo, TruncatedRepliesKeepWholeFieldsOnly) {
  ContextPtr c;
  const std::vector<uint8_t> full = FullReply(1);
  DeviceInfo whole;
  // The untruncated result is the reference for each cut below.
  kn::DecodeDeviceInfo(c, full.data(), int(full.size()), &whole);
  // Offsets and widths in the record, not on the wire. 188 and 196 both come from field 9. The 17
  // bytes at 248 are the flags derived from the device type, and the 9 at 265 are the presence
  // flag with its data, so these groups must appear or stay zero together.
  const struct {
    size_t at, width;
  } fields[] = {{8, 32},  {40, 32}, {72, 20}, {92, 32}, {124, 20}, {144, 20}, {164, 20}, {188, 6},  {196, 18},
                {216, 1}, {217, 1}, {218, 1}, {219, 1}, {220, 16}, {236, 4},  {240, 4},  {248, 17}, {265, 9}};
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
    part.shrink_to_fit();
    DeviceInfo info;
    kn::DecodeDeviceInfo(c, part.data(), int(part.size()), &info);
    const auto* got = reinterpret_cast<const uint8_t*>(&info);
    const auto* all = reinterpret_cast<const uint8_t*>(&whole);
    for (const auto& f : fields) {
      const bool same = std::memcmp(got + f.at, all + f.at, f.width) == 0;
      const bool empty = std::all_of(got + f.at, got + f.at + f.width, [](uint8_t b) { return b == 0; });
      // Either outcome is accepted because the table does not say at which cut a field becomes
      // complete; a mixture of copied and zero bytes is what fails.
      EXPECT_TRUE(same || empty) << "cut " << cut << " field at " << f.at;
    }
  }
  // Cut inside the first text: nothing of it is taken.
  std::vector<uint8_t> part(full.begin(), full.begin() + 8);
  DeviceInfo info;
  kn::DecodeDeviceInfo(c, part.data(), int(part.size()), &info);
  // The 8 bytes are the mask, the length 6 and "VEK". Three of six characters are not enough, so
  // the text stays empty.
  EXPECT_EQ(info.text0[0], 0);
  // Trailing bytes after the last field change nothing.
  std::vector<uint8_t> longer = full;
  longer.insert(longer.end(), 30, 0xEE);
  kn::DecodeDeviceInfo(c, longer.data(), int(longer.size()), &info);
  EXPECT_EQ(std::memcmp(&info, &whole, sizeof info), 0);
}

}  // namespace
