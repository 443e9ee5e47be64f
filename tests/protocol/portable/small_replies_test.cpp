/*
 * Feeds hand-built reply frames to a protocol context and checks the events that come back. A
 * payload passes through FeedReply, which wraps it in an unencrypted frame and returns what the
 * recording callback stored in the shared Events() list. Small replies are compared as hex text.
 * The identity and waypoint replies are compared with fixed-size records of 76 and 988 bytes,
 * where whatever the reply did not supply must be zero. Short, over-long and miscounted payloads
 * sit beside the well-formed ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/protocol/records.h"
#include "protocol_fixture.h"
#include "records_fixture.h"
#include "support/hex.h"

using namespace kn_test;

namespace {

const uint32_t kDeviceId = 0x01020304;

// Events() is one list shared by the contexts, so it is emptied before the feed. The result is a
// copy, which a later call does not disturb.
std::vector<Event> FeedReply(ProtocolContext* c, uint8_t type, const std::vector<uint8_t>& payload) {
  Events().clear();
  Feed(c, UnitFrame(Message(0xAC, type, kDeviceId, payload)));
  return Events();
}

struct ReplyCase {
  const char* name;
  uint8_t type;
  std::vector<uint8_t> payload;
  int code;  // -1: no event
  // Expected event bytes as ToHex prints them: lower case, separated by spaces.
  std::string data;
};

TEST(SmallReplies, EventsAndDataByTypeAndSubCode) {
  // A status reply with fewer than four bytes after the sub-code is filled up with zeros, so "22
  // 00" gives "00 00 00 00", but one with nothing after the sub-code gives no event. Accessory ids
  // carry a 16-bit count at payload bytes 4 and 5 and four-byte ids from byte 6. The event puts
  // the count first, widened to 32 bits, and lowers it to the whole ids present: five counted with
  // six bytes of ids becomes one id, and the two bytes left over are dropped.
  const ReplyCase cases[] = {
      {"range", 0x3C, Hex("05 0a 00 ff 01"), EvtStoredPositionRange, "0a 00 ff 01"},
      {"range, over-long", 0x3C, Hex("05 0a 00 ff 01 99 99"), EvtStoredPositionRange, "0a 00 ff 01"},
      {"range, short", 0x3C, Hex("05 0a 00 ff"), -1, ""},
      {"0x3C other sub-code", 0x3C, Hex("07 01 02 03 04"), -1, ""},
      {"gsr", 0x55, Hex("21 05 00 00"), EvtTestGsr, "05 00 00 00"},
      {"io", 0x55, Hex("22 00"), EvtTestIo, "00 00 00 00"},
      {"rs232", 0x55, Hex("23 ff 00 00"), EvtTestRs232, "ff 00 00 00"},
      {"gps", 0x55, Hex("24 02 00 00 77"), EvtTestGps, "02 00 00 00"},
      {"0x25 has no event", 0x55, Hex("25 00 00 00"), -1, ""},
      {"433", 0x55, Hex("26 01 00 00"), EvtTest433, "01 00 00 00"},
      {"gprs", 0x55, Hex("27 00 00 00 1f 02 33"), EvtTestGprs, "1f 02"},
      {"temperature", 0x55, Hex("28 00 00 00 e8 03 00 00"), EvtTestTemperature, "e8 03 00 00"},
      {"voltage", 0x55, Hex("29 00 00 00 10 30 00 00 ff"), EvtTestVoltage, "10 30 00 00"},
      {"identity, status", 0x55, Hex("20 03 00 00"), EvtTestIdentity, "03 00 00 00"},
      {"status missing", 0x55, Hex("21"), -1, ""},
      {"gprs short", 0x55, Hex("27 00 00 00 1f"), -1, ""},
      {"temperature short", 0x55, Hex("28 00 00 00 e8 03 00"), -1, ""},
      {"voltage short", 0x55, Hex("29 00 00 00"), -1, ""},
      {"unknown test", 0x55, Hex("2a 00 00 00 00 00 00 00"), -1, ""},
      {"accessory ids", 0x27, Hex("21 07 00 00 02 00 11 22 33 44 55 66 77 88"), EvtAccessoryIds,
       "02 00 00 00 07 00 00 00 11 22 33 44 55 66 77 88"},
      {"accessory ids, fewer than counted", 0x27, Hex("21 01 00 00 05 00 11 22 33 44 55 66"), EvtAccessoryIds,
       "01 00 00 00 01 00 00 00 11 22 33 44"},
      {"accessory ids, none", 0x27, Hex("21 00 00 00 00 00 11 22 33 44"), EvtAccessoryIds, "00 00 00 00 00 00 00 00"},
      {"accessory ids, no count", 0x27, Hex("21 00 00 00 03"), -1, ""},
      {"0x27 other sub-code", 0x27, Hex("20 00 00 00 00 00"), -1, ""},
      {"waypoint block, no head", 0x2F, Hex("01 10 00 00 00 00 00 05"), -1, ""},
      {"0x2F other sub-code", 0x2F, Hex("02 10 00 00 00 00 00 00 00"), -1, ""},
  };
  for (const ReplyCase& k : cases) {
    // A new context for each row keeps one reply from influencing the next.
    ContextPtr c;
    const auto events = FeedReply(c, k.type, k.payload);
    if (k.code < 0) {
      EXPECT_TRUE(events.empty()) << k.name;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << k.name;
    EXPECT_EQ(events[0].code, k.code) << k.name;
    EXPECT_EQ(ToHex(events[0].data), k.data) << k.name;
    EXPECT_EQ(events[0].length, int(events[0].data.size())) << k.name;
  }
}

// Text starts at payload byte 5, after the sub-code, three zero bytes and the length byte, so a
// and b move with the text length. The three bytes must stay zero for the full record: the table
// above expects "20 03 00 00" to give just four bytes.
std::vector<uint8_t> IdentityData(size_t textLength, uint32_t a, uint8_t b) {
  Bytes d;
  d.U8(0x20).U8(0).U16(0).U8(unsigned(textLength));
  for (size_t i = 0; i < textLength; ++i) d.U8('A' + i % 26);
  return d.U32(a).U8(b);
}

TEST(TestIdentity, RecordFromTheReplyAndTheContext) {
  ContextPtr c;
  auto events = FeedReply(c, 0x55, IdentityData(6, 0x0A0B0C0D, 0x42));
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].code, EvtTestIdentity);
  // RecordIs reads 76 bytes without knowing how many there are, so a wrong length has to end the
  // test here.
  ASSERT_EQ(events[0].length, 76);
  EXPECT_TRUE(RecordIs(
      events[0].data.data(), 76,
      {{0, {'A', 'B', 'C', 'D', 'E', 'F'}}, {64, LE(0x0A0B0C0D, 4)}, {68, LE(0x42, 4)}, {72, LE(kDeviceId, 4)}}));

  // 63 bytes fit with their zero; 64 do not, and A and B still come from behind the text.
  for (size_t len : {size_t(63), size_t(64), size_t(200)}) {
    events = FeedReply(c, 0x55, IdentityData(len, 0x11223344, 0x99));
    ASSERT_EQ(events.size(), 1u);
    kn::TestIdentityRecord rec;
    std::memcpy(&rec, events[0].data.data(), sizeof rec);
    // A text that does not fit is dropped whole, not cut to 63 characters, so its size reads as 0.
    EXPECT_EQ(std::string(rec.text).size(), len < 64 ? len : 0u);
    EXPECT_EQ(rec.text[63], 0);
    EXPECT_EQ(rec.valueA, 0x11223344u);
    EXPECT_EQ(rec.valueB, 0x99u);
  }
}

TEST(TestIdentity, ShortReplyTakesWhatArrived) {
  ContextPtr c;
  // The full reply is 5 + 5 + 4 + 1 = 15 bytes, and the cuts fall on either side of each field's
  // end. With 9 bytes one letter is missing and no text is taken; with 10 the text is whole. With
  // 13 valueA lacks a byte, with 14 it is complete, and valueB needs the 15th. The device id comes
  // from the message and not from the payload, so it is present at every cut.
  const std::vector<uint8_t> full = IdentityData(5, 0x11223344, 0x99);
  const struct {
    size_t cut;
    bool text, a, b;
  } cases[] = {{4, false, false, false}, {9, false, false, false}, {10, true, false, false},
               {13, true, false, false}, {14, true, true, false},  {15, true, true, true}};
  for (const auto& k : cases) {
    const auto events = FeedReply(c, 0x55, std::vector<uint8_t>(full.begin(), full.begin() + long(k.cut)));
    ASSERT_EQ(events.size(), 1u) << k.cut;
    kn::TestIdentityRecord rec;
    ASSERT_EQ(events[0].data.size(), sizeof rec);
    std::memcpy(&rec, events[0].data.data(), sizeof rec);
    EXPECT_EQ(rec.text[0] == 'A', k.text) << k.cut;
    EXPECT_EQ(rec.valueA == 0x11223344u, k.a) << k.cut;
    EXPECT_EQ(rec.valueB == 0x99u, k.b) << k.cut;
    EXPECT_EQ(rec.deviceId, kDeviceId);
  }
}

// Fields are derived from the id with different factors and signs, so a swapped field or a record
// read from the wrong place shows up in the comparison.
kn::WaypointRecord Point(uint32_t id) {
  kn::WaypointRecord r{};
  r.id = id;
  r.group = uint16_t(id * 3);
  r.direction = uint8_t(id % 9);
  r.action = 0x00010A05 + id;
  r.latitudeA = -int32_t(id) * 1000;
  r.longitudeA = int32_t(id) * 2000;
  r.latitudeB = -int32_t(id) * 3000;
  r.longitudeB = int32_t(id) * 4000;
  return r;
}

// Builds the sub-code, an 8-byte head (total, group, start, count) and 28-byte records with ids
// from 1. The count is independent of the records really added, which lets a case claim more or
// fewer than it sends.
std::vector<uint8_t> WaypointReply(uint16_t count, size_t records, size_t tail = 0) {
  Bytes b;
  b.U8(1).U16(120).U16(7).U16(35).U16(count);
  for (size_t i = 0; i < records; ++i) {
    uint8_t rec[28];
    kn::EncodeWaypoint(Point(uint32_t(i + 1)), rec);
    b.Raw(std::vector<uint8_t>(rec, rec + 28));
  }
  return b.Fill(tail, 0xEE);
}

TEST(WaypointBlock, CountClampedToTheRecordsHeld) {
  // A block holds 8 + 35 * 28 = 988 bytes. In the "part of a third record" case 8 + 2 * 28 + 27
  // bytes follow the sub-code: the count drops from 5 to 2, yet the 27 loose bytes are still
  // expected in the block.
  const struct {
    const char* name;
    uint16_t count;
    size_t records, tail;
    uint16_t delivered;
  } cases[] = {
      {"two of two", 2, 2, 0, 2},
      {"fewer counted than sent", 1, 3, 0, 1},
      {"five counted, two sent", 5, 2, 0, 2},
      {"part of a third record", 5, 2, 27, 2},
      {"none", 0, 0, 0, 0},
      {"full block", 35, 35, 0, 35},
      {"count beyond the block", 40, 35, 0, 35},
      {"0xFFFF", 0xFFFF, 35, 20, 35},  // trailing bytes past the 988 are not copied
  };
  for (const auto& k : cases) {
    ContextPtr c;
    const std::vector<uint8_t> payload = WaypointReply(k.count, k.records, k.tail);
    const auto events = FeedReply(c, 0x2F, payload);
    ASSERT_EQ(events.size(), 1u) << k.name;
    ASSERT_EQ(events[0].code, EvtWaypointBlock);
    ASSERT_EQ(events[0].length, 988) << k.name;
    // The block is the payload after its sub-code, zero-filled, with the count clamped.
    Patches want = {
        {0, std::vector<uint8_t>(payload.begin() + 1, payload.begin() + long(std::min<size_t>(payload.size(), 989)))}};
    // Patches apply in order, so this one replaces the count copied from the payload at offset 6.
    want.push_back({6, LE(k.delivered, 2)});
    EXPECT_TRUE(RecordIs(events[0].data.data(), 988, want)) << k.name;
    kn::WaypointBlock block;
    std::memcpy(&block, events[0].data.data(), sizeof block);
    EXPECT_EQ(block.total, 120);
    EXPECT_EQ(block.group, 7);
    EXPECT_EQ(block.start, 35);
    for (size_t i = 0; i < block.count; ++i) {
      uint8_t a[28], b[28];
      kn::EncodeWaypoint(block.records[i], a);
      kn::EncodeWaypoint(Point(uint32_t(i + 1)), b);
      EXPECT_EQ(std::memcmp(a, b, 28), 0) << k.name << " record " << i;
    }
  }
}

}  // namespace
