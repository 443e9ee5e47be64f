/*
 * Checks how position reports, live or stored, become fixed-size records of pos::Size bytes. A
 * report is built from a Head plus optional parts, framed and fed to a context, and the record
 * that reaches the callback is held against a list of expected byte patches. The presence bits at
 * its front are compared apart, because they also depend on the context's capability bytes. Tests
 * that need an oversize, truncated or exactly timed report call the decoder directly. Delivered
 * events gather in one shared list, so a check on their number needs a list without leftovers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "plugins/protocol/records.h"
#include "protocol_fixture.h"
#include "records_fixture.h"
#include "support/hex.h"

using namespace kn_test;
namespace pos = kn::pos;

namespace {

const uint32_t kDeviceId = 0x0000162E;

// Wire head of a report in sending order, 22 bytes in all (1+1+2+4+4+4+4+1+1). The defaults ask
// for nothing optional; tests switch parts on through content bits 0x02 and 0x10, the options bits
// and status bit 31.
struct Head {
  uint8_t content = 0, options = 0;
  uint16_t word = 0x0102;
  uint32_t time = 0;
  int32_t latitude = 0, longitude = 0;
  uint32_t status = 0;
  // The high four bits of items are the item count and the low four are flags that show in the
  // status bytes of the record: 0x40 announces four items, 0x25 two items plus flags 0 and 2.
  uint8_t speed = 0, items = 0;
};

// The signed coordinates go through uint32_t so that negative values travel as two's complement,
// the same form HeadPatches expects back.
Bytes HeadBytes(const Head& h) {
  return Bytes()
      .U8(h.content)
      .U8(h.options)
      .U16(h.word)
      .U32(h.time)
      .U32(uint32_t(h.latitude))
      .U32(uint32_t(h.longitude))
      .U32(h.status)
      .U8(h.speed)
      .U8(h.items);
}

// What a head with status 0 and time 0 writes: the date 2000-01-01 and the plain fields.
Patches HeadPatches(const Head& h) {
  // The status bytes and item flags are not covered, so a test that sets either adds its own
  // patches. The year is 2000 as 0x07D0, low byte first, followed by month and day.
  return {{pos::ContentFlags, {h.content}},
          {pos::ReportWord, LE(h.word, 2)},
          {pos::Year, {0xD0, 0x07, 1, 1}},
          {pos::OptionFlags, {h.options}},
          {pos::Latitude, LE(uint32_t(h.latitude), 4)},
          {pos::Longitude, LE(uint32_t(h.longitude), 4)},
          {pos::Speed, {h.speed}}};
}

// Takes the left list by value and appends to it, so its patches stay ahead of the right ones.
// That order counts where two patches cover the same byte.
Patches operator+(Patches a, const Patches& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Both ends are included: Range(33, 42) gives ten bits. With first above last the result is empty.
std::vector<unsigned> Range(unsigned first, unsigned last) {
  std::vector<unsigned> v;
  for (unsigned k = first; k <= last; ++k) v.push_back(k);
  return v;
}
std::vector<unsigned> operator+(std::vector<unsigned> a, const std::vector<unsigned>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Always set, and set while capability byte 5 is clear with bytes 1 and 2 at 0.
const std::vector<unsigned> kBaseBits =
    std::vector<unsigned>{0, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 32, 19, 20, 21, 29, 30, 31};

::testing::AssertionResult PresenceIs(const uint8_t* record, const std::vector<unsigned>& bits) {
  // Presence bits are numbered from the low end of each byte: bit 33 is mask 0x02 in byte 4. The
  // array holds 256 bits, so a listed bit has to stay below 256.
  uint8_t want[32] = {};
  for (unsigned k : bits) want[k / 8] |= uint8_t(1u << (k % 8));
  // Both sets are turned into lists of bit numbers, so that a failure names the bits instead of
  // showing raw bytes, and a surplus bit fails just as a missing one does.
  std::string got, expected;
  for (unsigned k = 0; k < 256; ++k) {
    if (record[k / 8] & (1u << (k % 8))) got += " " + std::to_string(k);
    if (want[k / 8] & (1u << (k % 8))) expected += " " + std::to_string(k);
  }
  if (got == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "presence bits" << got << ", want" << expected;
}

// Feeds one live report and returns the record delivered with event 48.
std::vector<uint8_t> LiveRecord(ProtocolContext* c, const std::vector<uint8_t>& report) {
  // Earlier feeds on the same context, such as a device-information reply, may have left events
  // that would spoil the count of one below.
  Events().clear();
  Feed(c, UnitFrame(Message(0xA0, 0x31, kDeviceId, report)));
  EXPECT_EQ(Events().size(), 1u);
  // With no event or several, a zeroed record of full size keeps the callers' reads by offset in
  // bounds; the EXPECT above has already marked the test as failed.
  if (Events().size() != 1) return std::vector<uint8_t>(pos::Size);
  EXPECT_EQ(Events()[0].code, EvtPositionReport);
  EXPECT_EQ(Events()[0].length, int(pos::Size));
  return Events()[0].data;
}

// Outside the comparison: presence (checked apart), receivedAt, frame CRC, extra-block address.
const std::vector<std::pair<size_t, size_t>> kSkip = {{0, 40}, {42, 44}, {140, 144}};

// One table row: the report to send, the patches expected outside kSkip, and the full set of
// presence bits, which kSkip leaves out of the byte comparison.
struct ReportCase {
  const char* name;
  std::vector<uint8_t> report;
  Patches want;
  std::vector<unsigned> bits;
};

// Type 2: head bytes, then n cells of 11 bytes.
Bytes CellBlock(size_t cells) {
  Bytes d;
  d.U8(0x21).U32(0x11223344).U8(0x99);
  // The cell index goes into each field, so a cell stored in the wrong slot or read with a wrong
  // stride shows up.
  for (size_t i = 0; i < cells; ++i)
    d.U32(uint32_t(i + 1)).U32(0xA0000000u + uint32_t(i)).U16(0x0300 + unsigned(i)).U8(0x40 + unsigned(i));
  return d;
}
// A cell takes 11 bytes on the wire but 12 in the record, so cell 1 starts at Cells + 12. The
// block's head is rearranged too: its two single bytes stand together with the count, which is not
// sent but follows from the block length, and the 32-bit word has its own place.
Patches CellPatches(size_t cells) {
  Patches p = {{pos::CellByte0, {0x21, 0x99, uint8_t(cells)}}, {pos::CellWord, LE(0x11223344, 4)}};
  for (size_t i = 0; i < cells; ++i)
    p.push_back(
        {pos::Cells + i * 12,
         Bytes().U32(uint32_t(i + 1)).U32(0xA0000000u + uint32_t(i)).U16(0x0300 + unsigned(i)).U8(0x40 + unsigned(i))});
  return p;
}
// Three events of different codes, each 10 bytes long on the wire. The 0xEE filler marks bytes
// that the record must not pick up.
const Bytes kEventData = Bytes()
                             .U8(0xC0)
                             .U8(0x5A)
                             .Fill(8, 0xEE)
                             .U8(0xC2)
                             .U16(0x0102)
                             .U16(0x0304)
                             .U16(0x0506)
                             .U8(0x07)
                             .Fill(2, 0xEE)
                             .U8(0xC4)
                             .U16(0x1112)
                             .U16(0x1314)
                             .U16(0x1516)
                             .Fill(3, 0xEE);
// The count of 3 is derived from the data, since the block sends none. Slots are 20 bytes apart,
// and the values start 4 bytes into a slot, behind the code and three zero bytes.
const Patches kEventPatches = {{pos::EventPresent, {1, 0, 3, 0}},
                               {pos::Events, {0xC0, 0, 0, 0, 0x5A}},
                               {pos::Events + 20, Hex("c2 00 00 00 02 01 04 03 06 05 07")},
                               {pos::Events + 40, Hex("c4 00 00 00 12 11 14 13 16 15")}};
// Two 32-bit values, a byte, a count of 2, then two entries of three bytes each.
const Bytes kBlock18Data = Bytes().U32(0x01020304).U32(0x05060708).U8(0x18).U8(2).Raw(Hex("aa bb cc dd ee ff"));
// Entries of three bytes are widened to four in the record, hence the 00 between cc and dd.
const Patches kBlock18Patches = {{pos::Block18Present, {1, 0, 0x18, 2}},
                                 {pos::Block18Value1, Hex("04 03 02 01 08 07 06 05 aa bb cc 00 dd ee ff")}};
// A count of 2 and one more byte, then two entries of 14 bytes with running values, so the second
// entry begins with 0x60 + 14 = 0x6E.
Bytes Block9Data() {
  Bytes d;
  d.U8(2).U8(0x99);
  for (int i = 0; i < 28; ++i) d.U8(0x60 + i);
  return d;
}
// Entries of 14 bytes lie 16 apart in the record; the two bytes between them are not part of
// either patch.
Patches Block9Patches() {
  std::vector<uint8_t> a, b;
  for (int i = 0; i < 14; ++i) a.push_back(uint8_t(0x60 + i)), b.push_back(uint8_t(0x6E + i));
  return {{pos::Block9Present, {1, 0, 2, 0x99}}, {pos::Block9Entries, a}, {pos::Block9Entries + 16, b}};
}

// The blocks of a report after a head whose content flags ask for the list.
std::vector<uint8_t> WithBlocks(const std::vector<Bytes>& blocks) {
  Head h;
  h.content = 0x10;
  Bytes r = HeadBytes(h);
  // The head fills indexes 0 to 21, so this count lands at index 22, where a later case overwrites
  // it.
  r.U8(unsigned(blocks.size()));
  for (const Bytes& b : blocks) r.Raw(b);
  return r;
}
Bytes Blk(unsigned type, const Bytes& data) { return Bytes().Block(type, data); }
Patches BlockHead() {
  Head h;
  h.content = 0x10;
  return HeadPatches(h);
}

TEST(PositionReport, HeadAndOptionalPartsByteForByte) {
  Head head;
  head.word = 0xBEEF;
  // The packed time holds seconds in bits 0-5, minutes in 6-11, hours in 12-16 and days since
  // 2000-01-01 above. Day 59 is 31 days of January plus 28 of February, which gives the 29th of
  // the leap year.
  head.time = (59u << 17) | (13u << 12) | (45u << 6) | 30u;  // 2000-02-29 13:45:30
  head.latitude = -23550000;
  head.longitude = -46633000;
  // Bit 31 stays clear because it would announce four more words behind the head, which this
  // report does not carry.
  head.status = 0x7FFFFFFF;
  head.speed = 88;
  // Flags 0 and 2 with an item count of 0. Flag 0 shows in byte 66, which is expected as 3
  // although its single status bit alone would give 1.
  head.items = 0x05;
  Patches headWant = {
      {pos::ContentFlags, {0}},
      {pos::ReportWord, {0xEF, 0xBE}},
      {pos::Year, {0xD0, 0x07, 2, 29, 13, 45, 30, 0}},
      {pos::Latitude, LE(uint32_t(-23550000), 4)},
      {pos::Longitude, LE(uint32_t(-46633000), 4)},
      {pos::Status, {1, 1, 3, 1, 3, 1, 1, 1, 1, 7, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 88}}};

  Head split;
  split.status = 0x10001820;  // bit 5 (byte 68), bits 11-12 (byte 73), bit 28 (byte 88)
  split.items = 0x0A;         // item bits 1 and 3: bytes 67 and 69
  // Each status field is shifted down to bit 0 of its byte: bit 5 is the upper bit of field 4-5
  // and gives 2, bits 11-12 in field 10-12 give 6, and bit 28 in field 27-28 gives 2. Bytes 67 and
  // 69 are 3 from the item flags alone.
  Patches splitWant = HeadPatches(split) + Patches{{pos::Status + 3, {3, 2, 3}}, {73, {6}}, {88, {2}}};

  // Options bit 0 asks for block A, 8 bytes on the wire. The first six are expected as sent, while
  // the last two, a3 a9, spread over six record bytes.
  Head a;
  a.options = 0x01;
  // Four items of eight bytes: word, code, byte and a 16-bit zero. The words of 0xF5 and 0xF6
  // share one place in the record, so the later 0x0A0B0C0D is expected there and 0x01020304 is
  // not. Code 0x99 leaves no trace.
  Head items;
  items.options = 0x02;
  items.items = 0x40;
  // Block B follows from options bit 2. Without bit 6 the record is expected to hold 1000 (e8 03)
  // at Option6A; with it, the sent word 0x3039 takes that place.
  Head b;
  b.options = 0x06;  // items asked for, but the item count is 0
  // Bits 2 to 7: after block B come one 32-bit word for each of bits 3, 4 and 5, two 16-bit words
  // for bit 6 and a 32-bit word for bit 7, in that order.
  Head opts;
  opts.options = 0xFC;
  // Status bit 31 announces four 16-bit words. The first two are expected converted (0x0021 as 12,
  // 0x0100 as 100, 0x9999 as 999), the last two as sent.
  Head words;
  words.status = 0x80000000u;
  // Content bit 1 announces a 16-bit length and that many bytes. A length of 0 still sets presence
  // bit 62.
  Head extra;
  extra.content = 0x02;

  const ReportCase cases[] = {
      {"head", HeadBytes(head), headWant, kBaseBits},
      {"status and item bits", HeadBytes(split), splitWant, kBaseBits},
      {"block A", HeadBytes(a).Raw(Hex("11 22 33 44 55 66 a3 a9")),
       HeadPatches(a) + Patches{{pos::BlockA0, Hex("11 22 33 44 55 66 00 01 01 09 0a 0f")}}, kBaseBits + Range(33, 42)},
      {"items",
       HeadBytes(items)
           .U32(0x01020304)
           .U8(0xF5)
           .U8(0x55)
           .U16(0)
           .U32(0x0A0B0C0D)
           .U8(0xF6)
           .U8(0x66)
           .U16(0)
           .U32(0xDEADBEEF)
           .U8(0xF7)
           .U8(0x77)
           .U16(0)
           .U32(0x11111111)
           .U8(0x99)
           .U8(0x88)
           .U16(0),
       HeadPatches(items) + Patches{{pos::Option7, Hex("0d 0c 0b 0a 55 66")}, {pos::ItemF7, LE(0xDEADBEEF, 4)}},
       kBaseBits + Range(58, 61) + std::vector<unsigned>{63}},
      {"block B", HeadBytes(b).Raw(Hex("01 02 03 04 34 12 05 77")),
       HeadPatches(b) + Patches{{pos::BlockBByte7, {0x77}},
                                {pos::BlockBWord, {0x34, 0x12}},
                                {pos::BlockB0, Hex("01 02 03 04")},
                                {pos::Option6A, {0xE8, 0x03}}},
       kBaseBits + Range(43, 49)},
      {"options 3 to 7 after block B",
       HeadBytes(opts)
           .Raw(Hex("01 02 03 04 34 12 05 77"))
           .U32(0x00010203)
           .U32(0x0A0B0C0D)
           .U32(0x11121314)
           .U16(0x3039)
           .U16(0x0102)
           .U32(0xF1F2F3F4),
       HeadPatches(opts) + Patches{{pos::BlockBByte7, {0x77}},
                                   {pos::BlockBWord, {0x34, 0x12}},
                                   {pos::BlockB0, Hex("01 02 03 04 03 02 01 00 0d 0c 0b 0a 14 13 12 11 39 30 02 01")},
                                   {pos::Option7, Hex("f4 f3 f2 f1")}},
       kBaseBits + Range(43, 50) + std::vector<unsigned>{55, 56, 57, 58}},
      {"words C", HeadBytes(words).U16(0x0123).U16(0x0021).U16(0xBEEF).U16(0x1234),
       HeadPatches(words) + Patches{{pos::DigitA, Hex("67 00 0c 00 ef be 34 12")}}, kBaseBits + Range(51, 54)},
      {"digit edges", HeadBytes(words).U16(0x00FF).U16(0x0100).U16(0).U16(0),
       HeadPatches(words) + Patches{{pos::DigitA, Hex("a5 00 64 00")}}, kBaseBits + Range(51, 54)},
      {"digits 0x9999 and 0x0000", HeadBytes(words).U16(0x9999).U16(0).U16(0).U16(0),
       HeadPatches(words) + Patches{{pos::DigitA, LE(999, 2)}}, kBaseBits + Range(51, 54)},
      {"extra data", HeadBytes(extra).U16(5).Raw(Hex("de ad be ef 01")),
       HeadPatches(extra) + Patches{{pos::ExtraLength, {5, 0}}}, kBaseBits + std::vector<unsigned>{62}},
      {"empty extra data", HeadBytes(extra).U16(0), HeadPatches(extra), kBaseBits + std::vector<unsigned>{62}},
  };
  for (const ReportCase& k : cases) {
    // A new context for each case keeps capability bytes and other state from one case out of the
    // next; kBaseBits counts on that.
    ContextPtr c;
    const auto rec = LiveRecord(c, k.report);
    EXPECT_TRUE(RecordIs(rec.data(), rec.size(), k.want, kSkip)) << k.name;
    EXPECT_TRUE(PresenceIs(rec.data(), k.bits)) << k.name;
  }
}

// Two leading bytes, then five samples of different codes and lengths, each with its code and a
// running number in front. No count is sent, so the 5 in SamplePatches has to come from walking
// the codes.
Bytes SampleData() {
  Bytes d;
  d.U8(0x31).U8(0x32);
  d.U8(0xA0).U8(0x01);
  for (int i = 1; i <= 16; ++i) d.U8(i);
  d.U8(0xA1).U8(0x02).Raw(Hex("21 22 23 24 25"));
  d.U8(0xA2).U8(0x03);
  for (int i = 0x31; i <= 0x3C; ++i) d.U8(i);
  // Day 366 is 2001-01-01, because 2000 has 366 days; the time is 12:34:56.
  d.U8(0xA3).U8(0x04).U32((366u << 17) | (12u << 12) | (34u << 6) | 56u).U16(0x4241).U16(0x4443);
  for (int i = 0x51; i <= 0x60; ++i) d.U8(i);
  d.U8(0xA4).U8(0x05);
  for (int i = 0x61; i <= 0x6C; ++i) d.U8(i);
  return d;
}
// Slots are 32 bytes apart whatever the wire length. Within a slot groups of three bytes are
// padded to four, as in 01 02 03 00, and the packed time of the 0xA3 sample unfolds to eight bytes
// with a zero between hour and minute.
Patches SamplePatches() {
  const size_t s = pos::Samples;
  Patches p = {{pos::SamplePresent, {1, 0x31, 0x32, 5}},
               {s, Hex("a0 01 00 00 01 02 03 00 04 05 06 00 07 08 09 00 0a 0b 0c 00 0d 0e 0f 10")},
               {s + 32, Hex("a1 02 00 00 21 22 00 00 23 24 25")},
               {s + 64, Hex("a2 03 00 00 31 32 33 00 34 35 36 00 37 38 39 00 3a 3b 3c")},
               {s + 96, Hex("a3 04 00 00 d1 07 01 01 0c 00 22 38 41 42 43 44")},
               {s + 128, Hex("a4 05 00 00 61 62 63 64 65 66 67 68 69 6a 6b 6c")}};
  std::vector<uint8_t> tail;
  for (int i = 0x51; i <= 0x60; ++i) tail.push_back(uint8_t(i));
  p.push_back({s + 96 + 16, tail});
  return p;
}

// Builds block 7: three mask words, one field for each bit set in the first, then a count n that
// has no mask bit, and n data bytes. From bit 7 on, a field's value repeats its bit number, so a
// misplaced field can be told by its content.
Bytes Block7Data(uint8_t n) {
  Bytes d;
  uint32_t mask = 0;
  for (unsigned bit : {0, 1, 2, 7, 8, 9, 10, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30}) mask |= 1u << bit;
  d.U32(mask).U32(0xAAAAAAAA).U32(0xBBBBBBBB);
  d.U16(0x0101).U16(0x0202).U32(0x03030303).U8(0x07).U8(0x08).U16(0x0A0A).U16(0x1111).U16(0x1212);
  for (int i = 0x13; i <= 0x19; ++i) d.U8(i);
  // The wire order departs from the bit order here: the field of bit 9 comes after that of bit 25,
  // and the one of bit 26 after that of bit 29.
  d.U8(0x09).U16(0x1B1B).U8(0x1D).U32(0x1A1A1A1A).U8(0x1E).U8(n);
  for (int i = 0; i < n; ++i) d.U8(0x61 + i);
  return d;
}
// The argument is the number of data bytes that survive, not the number sent: 45 sent are matched
// against 40 kept.
Patches Block7Patches(uint8_t kept) {
  std::vector<uint8_t> data;
  for (int i = 0; i < kept; ++i) data.push_back(uint8_t(0x61 + i));
  // The three mask words are expected exactly as sent, so they are cut from the input itself. In
  // the fields below, the 32-bit value of bit 26 comes last, behind the byte of bit 30 that
  // follows it on the wire.
  Bytes mask = Block7Data(0);
  return {{pos::Block7Present, {1}},
          {pos::Block7Mask, std::vector<uint8_t>(mask.v.begin(), mask.v.begin() + 12)},
          {pos::Block7Fields, Hex("01 01 02 02 03 03 03 03 07 08 0a 0a 11 11 12 12 13 14 15 16 17 18 19 09 1b 1b 1d 1e "
                                  "1a 1a 1a 1a")},
          {pos::Block7Count, {kept}},
          {pos::Block7Data, data}};
}

TEST(PositionReport, EachBlockTypeByteForByte) {
  const Bytes unknown = Bytes().Raw(Hex("01 02 03 04"));
  Bytes block8;
  // The times are day 0 at 01:02:03 and day 59 at 23:59:59. Behind the count the block carries 2 *
  // (count + 1) bytes, which makes 6 for the count of 2.
  block8.U32((1u << 12) | (2u << 6) | 3u).U32((59u << 17) | (23u << 12) | (59u << 6) | 59u).U8(0x88).U8(2);
  block8.Raw(Hex("c1 c2 c3 c4 c5 c6"));
  const ReportCase cases[] = {
      {"cells", WithBlocks({Blk(2, CellBlock(2))}), BlockHead() + CellPatches(2), kBaseBits},
      {"events", WithBlocks({Blk(5, kEventData)}), BlockHead() + kEventPatches, kBaseBits},
      {"samples", WithBlocks({Blk(6, SampleData())}), BlockHead() + SamplePatches(), kBaseBits},
      {"block 7, then the next block", WithBlocks({Blk(7, Block7Data(3)), Blk(9, Block9Data())}),
       BlockHead() + Block7Patches(3) + Block9Patches(), kBaseBits},
      {"block 8", WithBlocks({Blk(8, block8)}),
       BlockHead() +
           Patches{{pos::Block8Present, {1, 0, 0x88, 2}},
                   {pos::Block8TimeA, Hex("d0 07 01 01 01 00 02 03 d0 07 02 1d 17 00 3b 3b c1 c2 c3 c4 c5 c6")}},
       kBaseBits},
      {"block 9", WithBlocks({Blk(9, Block9Data())}), BlockHead() + Block9Patches(), kBaseBits},
      {"block 18", WithBlocks({Blk(18, kBlock18Data)}), BlockHead() + kBlock18Patches, kBaseBits},
      {"unknown type skipped by its length", WithBlocks({Blk(0x33, unknown), Blk(18, kBlock18Data)}),
       BlockHead() + kBlock18Patches, kBaseBits},
      {"blocks one after another", WithBlocks({Blk(2, CellBlock(3)), Blk(5, kEventData), Blk(18, kBlock18Data)}),
       BlockHead() + CellPatches(3) + kEventPatches + kBlock18Patches, kBaseBits},
      {"fewer blocks than sent: the rest is not read",
       [] {
         auto r = WithBlocks({Blk(9, Block9Data()), Blk(18, kBlock18Data)});
         r[22] = 1;  // block count
         return r;
       }(),
       BlockHead() + Block9Patches(), kBaseBits},
      {"no block list flag: blocks ignored",
       [] {
         auto r = WithBlocks({Blk(9, Block9Data())});
         // Without content bit 0x10 the count and the blocks are still in the report but count as
         // surplus bytes, so the expected record is that of a default head.
         r[0] = 0;
         return r;
       }(),
       HeadPatches(Head()), kBaseBits},
  };
  for (const ReportCase& k : cases) {
    ContextPtr c;
    const auto rec = LiveRecord(c, k.report);
    EXPECT_TRUE(RecordIs(rec.data(), rec.size(), k.want, kSkip)) << k.name;
    EXPECT_TRUE(PresenceIs(rec.data(), k.bits)) << k.name;
  }
}

// Counts beyond a block's area: blocks 8, 9 and 18 refuse the block and end the report;
// cells, events and samples keep what fits and the list goes on at the block's declared end.
TEST(PositionReport, BlockLimits) {
  Bytes block8;
  // Each refused block carries all the data its count calls for (66 = 2 * (32 + 1), 31 * 14, 31 *
  // 3), so it is the count that stops it and not a lack of input.
  block8.U32(0).U32(0).U8(0x88).U8(32).Fill(66, 0x77);
  Bytes block9 = Bytes().U8(31).U8(0x99).Fill(31 * 14, 0x55);
  Bytes block18 = Bytes().U32(1).U32(2).U8(3).U8(31).Fill(93, 0x44);
  Bytes samples = Bytes().U8(0).U8(0);
  for (int i = 0; i < 101; ++i) samples.U8(0xA1).U8(i).Raw(Hex("01 02 03 04 05"));
  // A valid 0xC0 event follows the unknown code 0x77. It must not be found, because the length of
  // an unknown entry cannot be told; the expected count is therefore 1.
  Bytes eventsUnknown = Bytes().U8(0xC0).U8(0x5A).Fill(8, 0).U8(0x77).Fill(9, 0x18).U8(0xC0).U8(0x5B).Fill(8, 0);
  Bytes samplesUnknown = Bytes().U8(1).U8(2).U8(0xA1).U8(9).Raw(Hex("01 02 03 04 05")).U8(0xAF).Fill(20, 0x12);

  Patches cells46 = CellPatches(46);
  Patches samples100 = {{pos::SamplePresent, {1, 0, 0, 100}}};
  // The second loop overwrites the number byte that the first leaves at 00, so the patches have to
  // take effect in list order.
  for (int i = 0; i < 100; ++i) samples100.push_back({pos::Samples + i * 32u, Hex("a1 00 00 00 01 02 00 00 03 04 05")});
  for (int i = 0; i < 100; ++i) samples100.push_back({pos::Samples + i * 32u + 1, {uint8_t(i)}});

  // Block 9 or 18 behind the block under test shows whether the list went on: its patches are
  // expected after a shortened block and absent after a refused one.
  const ReportCase cases[] = {
      {"block 8 count 32", WithBlocks({Blk(8, block8), Blk(9, Block9Data())}), BlockHead(), kBaseBits},
      {"block 9 count 31", WithBlocks({Blk(9, block9), Blk(18, kBlock18Data)}), BlockHead(), kBaseBits},
      {"block 18 count 31", WithBlocks({Blk(18, block18), Blk(9, Block9Data())}), BlockHead(), kBaseBits},
      {"50 cells keep 46", WithBlocks({Blk(2, CellBlock(50)), Blk(9, Block9Data())}),
       BlockHead() + cells46 + Block9Patches(), kBaseBits},
      {"101 samples keep 100", WithBlocks({Blk(6, samples), Blk(9, Block9Data())}),
       BlockHead() + samples100 + Block9Patches(), kBaseBits},
      {"unknown event code ends the block", WithBlocks({Blk(5, eventsUnknown), Blk(9, Block9Data())}),
       BlockHead() + Patches{{pos::EventPresent, {1, 0, 1, 0}}, {pos::Events, {0xC0, 0, 0, 0, 0x5A}}} + Block9Patches(),
       kBaseBits},
      {"unknown sample code ends the block", WithBlocks({Blk(6, samplesUnknown), Blk(9, Block9Data())}),
       BlockHead() +
           Patches{{pos::SamplePresent, {1, 1, 2, 1}}, {pos::Samples, Hex("a1 09 00 00 01 02 00 00 03 04 05")}} +
           Block9Patches(),
       kBaseBits},
      {"block 7 keeps 40 of 45 data bytes", WithBlocks({Blk(7, Block7Data(45)), Blk(9, Block9Data())}),
       BlockHead() + Block7Patches(40) + Block9Patches(), kBaseBits},
  };
  for (const ReportCase& k : cases) {
    ContextPtr c;
    const auto rec = LiveRecord(c, k.report);
    EXPECT_TRUE(RecordIs(rec.data(), rec.size(), k.want, kSkip)) << k.name;
  }
}

// Each status bit alone lands in its own record byte, shifted down.
TEST(PositionReport, StatusWordBitByBit) {
  const struct {
    size_t byte;
    unsigned first, width;
  } fields[] = {{64, 0, 1},  {65, 1, 1},  {66, 2, 1},  {67, 3, 1},  {68, 4, 2},  {69, 6, 1},  {70, 7, 1},
                {71, 8, 1},  {72, 9, 1},  {73, 10, 3}, {74, 13, 1}, {75, 14, 1}, {76, 15, 1}, {77, 16, 1},
                {78, 17, 1}, {79, 18, 1}, {80, 19, 1}, {81, 20, 1}, {82, 21, 1}, {83, 22, 1}, {84, 23, 1},
                {85, 24, 1}, {86, 25, 1}, {87, 26, 1}, {88, 27, 2}, {89, 29, 1}, {90, 30, 1}};
  // One context serves the whole loop, since LiveRecord clears the events before each feed. Bit 31
  // is not in the table, as it announces further words.
  ContextPtr c;
  for (const auto& f : fields) {
    for (unsigned bit = f.first; bit < f.first + f.width; ++bit) {
      Head h;
      h.status = 1u << bit;
      const auto rec = LiveRecord(c, HeadBytes(h));
      // Bit 12, for example, belongs to the field that starts at bit 10, so byte 73 is expected as
      // 1 << 2 = 4.
      EXPECT_TRUE(
          RecordIs(rec.data(), rec.size(), HeadPatches(h) + Patches{{f.byte, {uint8_t(1u << (bit - f.first))}}}, kSkip))
          << "status bit " << bit;
    }
  }
}

// 100 events do not fit a frame, so the limit is met only by a report handed over directly.
TEST(PositionReport, EventLimitGoesOnAtTheBlockEnd) {
  Bytes events;
  // The second byte numbers the events from 0 to 100, so the expected slots 0 to 99 show that the
  // first hundred are kept and the last is dropped.
  for (int i = 0; i < 101; ++i) events.U8(0xC0).U8(i).Fill(8, 0);
  const std::vector<uint8_t> report = WithBlocks({Blk(5, events), Blk(9, Block9Data())});
  ContextPtr c;
  kn::PositionRecord rec;
  std::vector<uint8_t> extra;
  kn::DecodePositionReport(c, report.data(), int(report.size()), 0, &rec, &extra);
  Patches want = BlockHead() + Block9Patches() + Patches{{pos::EventPresent, {1, 0, 100, 0}}};
  for (int i = 0; i < 100; ++i) want.push_back({pos::Events + 20u * i, {0xC0, 0, 0, 0, uint8_t(i)}});
  EXPECT_TRUE(RecordIs(rec.bytes, pos::Size, want, kSkip));
}

// Presence bits steered by the context's capability bytes 1-5, as a device-information
// reply sets them or as they stand in the context.
TEST(PositionReport, PresenceBitsPerCapabilityByte) {
  // Bits that stay set in all cases. 33 to 36 are among them because the report carries block A;
  // the block's other bits, 37 to 42, depend on byte 5.
  const std::vector<unsigned> always = {0, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 32, 33, 34, 35, 36};
  // The names count capability bytes from 1 and the array from 0, so "byte 1 = 2" sets caps[0].
  // That value adds bits 22 and 23 to the set of the first case.
  const struct {
    const char* name;
    uint8_t caps[6];
    std::vector<unsigned> more;
  } cases[] = {
      {"none", {0, 0, 0, 0, 0, 0}, Range(19, 21) + Range(29, 31) + Range(37, 42)},
      {"byte 1 = 2", {2, 0, 0, 0, 0, 0}, Range(19, 23) + Range(29, 31) + Range(37, 42)},
      {"byte 2 = 3", {0, 3, 0, 0, 0, 0}, Range(19, 21) + Range(26, 31) + Range(37, 42)},
      {"byte 3", {0, 0, 1, 0, 0, 0}, std::vector<unsigned>{7} + Range(19, 21) + Range(29, 31) + Range(37, 42)},
      {"byte 4", {0, 0, 0, 1, 0, 0}, std::vector<unsigned>{17} + Range(19, 21) + Range(29, 31) + Range(37, 42)},
      {"byte 5 hides 19-31 and 37-42", {2, 1, 0, 0, 1, 0}, {}},
      {"byte 6 changes nothing here", {0, 0, 0, 0, 0, 1}, Range(19, 21) + Range(29, 31) + Range(37, 42)},
  };
  Head h;
  h.options = 0x01;
  // Options bit 0 with eight zero bytes: presence tells that block A was sent, whatever its
  // content.
  const std::vector<uint8_t> report = HeadBytes(h).Fill(8, 0);
  for (const auto& k : cases) {
    ContextPtr c;
    std::memcpy(c->capability, k.caps, 6);
    EXPECT_TRUE(PresenceIs(LiveRecord(c, report).data(), always + k.more)) << k.name;
  }
  // The same through device-information replies of each family.
  const struct {
    uint8_t header, type;
    std::vector<unsigned> more;
  } families[] = {
      {0xA0, 1, Range(19, 23) + std::vector<unsigned>{26} + Range(29, 31) + Range(37, 42)},
      {0xA0, 2, Range(19, 21) + std::vector<unsigned>{26} + Range(29, 31) + Range(37, 42)},
      {0xAC, 1, std::vector<unsigned>{7} + Range(19, 22) + std::vector<unsigned>{26} + Range(29, 31) + Range(37, 42)},
      {0xAD, 1, {}},
  };
  for (const auto& f : families) {
    ContextPtr c;
    // The reply sets the capability bytes in this context, so it has to come before the report. An
    // event it may raise is cleared by LiveRecord.
    Feed(c, UnitFrame(Message(f.header, 0x50, kDeviceId, Bytes().U32(1u << 6).U8(f.type))));
    EXPECT_TRUE(PresenceIs(LiveRecord(c, report).data(), always + f.more)) << int(f.header) << "/" << int(f.type);
  }
}

int64_t ReceivedAt(const std::vector<uint8_t>& rec) { return int64_t(kn::Get64(rec.data() + pos::ReceivedAt)); }

TEST(PositionReport, LiveReportCarriesItsFrameCrcAndTheTimeOfDecoding) {
  ContextPtr c;
  Head h;
  const std::vector<uint8_t> msg = Message(0xA0, 0x31, kDeviceId, HeadBytes(h));
  // The CRC covers the message before escaping, as in UnitFrame, so it can be computed here on its
  // own.
  const uint16_t crc = kn::Crc16Xmodem(msg.data(), msg.size());
  // The clock is read on both sides of the feed, so the test holds even when a second passes in
  // between.
  const int64_t before = int64_t(std::time(nullptr));
  Feed(c, UnitFrame(msg));
  const int64_t after = int64_t(std::time(nullptr));
  ASSERT_EQ(Events().size(), 1u);
  const auto& rec = Events()[0].data;
  EXPECT_EQ(kn::Get16(rec.data() + pos::FrameCrc), crc);
  EXPECT_GE(ReceivedAt(rec), before);
  EXPECT_LE(ReceivedAt(rec), after);
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// The extra block is a heap copy reachable from the record while the callback runs.
std::vector<uint8_t> g_extraSeen;
// The length is checked before the copy, which then fills the whole record. The block is copied
// out as well, because the test looks at it after the callback has returned.
int KN_CDECL CaptureExtra(ProtocolContext*, int code, const void* data, int length) {
  if (code != EvtPositionReport || length != int(pos::Size)) return 0;
  kn::PositionRecord rec;
  std::memcpy(&rec, data, sizeof rec);
  const uint8_t* block = kn::GetExtraData(rec);
  if (block) g_extraSeen.assign(block, block + kn::Get16(rec.bytes + pos::ExtraLength));
  return 0;
}
#endif

TEST(PositionReport, ExtraBlockIsCopiedAndReferencedFromTheRecord) {
  Head h;
  h.content = 0x02;
  // Ten bytes follow the declared five, so a copy that runs to the end of the report would show.
  const std::vector<uint8_t> report = HeadBytes(h).U16(5).Raw(Hex("de ad be ef 01")).Fill(10, 0x33);
  // The decoder's own copy, on every build.
  ContextPtr probe;
  kn::PositionRecord rec;
  std::vector<uint8_t> extra;
  // The 7 stands for the time of reception and must come back unchanged from the record.
  kn::DecodePositionReport(probe, report.data(), int(report.size()), 7, &rec, &extra);
  EXPECT_EQ(ToHex(extra), "de ad be ef 01");
  EXPECT_EQ(kn::Get64(rec.bytes + pos::ReceivedAt), 7u);
#if UINTPTR_MAX == 0xFFFFFFFFu
  // The record refers to the caller's vector and owns nothing, so extra has to outlive each use of
  // the address and must not be resized before it.
  EXPECT_EQ(kn::GetExtraData(rec), extra.data());
  ProtocolContext* c = ProtocolCreate(CaptureExtra, nullptr, nullptr, nullptr);
  g_extraSeen.clear();
  Feed(c, UnitFrame(Message(0xA0, 0x31, kDeviceId, report)));
  EXPECT_EQ(ToHex(g_extraSeen), "de ad be ef 01");
  ProtocolDestroy(c);
#else
  EXPECT_EQ(kn::GetExtraData(rec), nullptr);  // a 64-bit address does not fit the field
  EXPECT_EQ(kn::Get32(rec.bytes + pos::ExtraData), 0u);
#endif
}

// A report with every part but options 6 and 7, whose words would replace earlier ones.
std::vector<uint8_t> RichReport() {
  Head h;
  h.content = 0x12;
  h.options = 0x3F;
  // Two items plus flags 0 and 2. The items are 0xF5 and 0xF7: with 0xF6 as the second, a cut
  // between them would leave a word that the full record no longer holds, and the prefix check
  // would fail.
  h.items = 0x25;
  h.status = 0x8000F0F0u;
  h.time = (400u << 17) | (5u << 12);
  h.latitude = 1;
  h.longitude = -1;
  h.speed = 9;
  Bytes r = HeadBytes(h);
  r.Raw(Hex("11 22 33 44 55 66 a3 a9"));
  r.U32(0x01020304).U8(0xF5).U8(0x55).U16(0).U32(0x0A0B0C0D).U8(0xF7).U8(0x66).U16(0);
  r.Raw(Hex("01 02 03 04 34 12 05 77")).U32(1).U32(2).U32(3);
  r.U16(0x0123).U16(0x0021).U16(0xBEEF).U16(0x1234);
  r.U16(3).Raw(Hex("e1 e2 e3"));
  r.U8(7);
  r.Block(2, CellBlock(2)).Block(5, kEventData).Block(6, SampleData()).Block(7, Block7Data(3));
  r.Block(9, Block9Data()).Block(18, kBlock18Data);
  Bytes block8;
  block8.U32(1).U32(2).U8(3).U8(1).Raw(Hex("f1 f2 f3 f4"));
  // Block 8 goes last, so its presence flag in the full record proves that all seven blocks were
  // read.
  r.Block(8, block8);
  return r;
}

// Cut anywhere, a report decodes to a prefix of the full record: each byte is the full
// record's or still zero (counts and presence bits may be smaller), and nothing past the cut
// is read: the decoder runs on a buffer of exactly the cut size.
TEST(PositionReport, TruncatedReportsDecodeWholePartsOnly) {
  ContextPtr c;
  const std::vector<uint8_t> full = RichReport();
  kn::PositionRecord whole, part;
  std::vector<uint8_t> extra;
  kn::DecodePositionReport(c, full.data(), int(full.size()), 1, &whole, &extra);
  ASSERT_EQ(whole.bytes[pos::Block8Present], 1);  // the last block was reached
  const size_t counts[] = {pos::CellCount,   pos::EventCount,  pos::SampleCount, pos::Block7Count,
                           pos::Block8Count, pos::Block9Count, pos::Block18Count};
  for (size_t cut = 0; cut < full.size(); ++cut) {
    // At cut 0 the vector is empty and data() may be null, so the decoder also has to cope with a
    // length of 0.
    std::vector<uint8_t> bytes(full.begin(), full.begin() + long(cut));
    bytes.shrink_to_fit();
    kn::DecodePositionReport(c, bytes.data(), int(bytes.size()), 1, &part, &extra);
    for (size_t i = 0; i < pos::Size; ++i) {
      // These four bytes hold an address, not report data, and may differ from one decode to the
      // next.
      if (i >= pos::ExtraData && i < pos::ExtraData + 4) continue;
      const uint8_t got = part.bytes[i], all = whole.bytes[i];
      if (i < 32) {
        // No presence bit may appear that the full record lacks; missing ones are allowed.
        ASSERT_EQ(got & ~all, 0) << "cut " << cut << " presence byte " << i;
      } else if (std::find(std::begin(counts), std::end(counts), i) != std::end(counts)) {
        // A count may lie between zero and its full value, because a cut inside a block keeps the
        // entries before it.
        ASSERT_LE(got, all) << "cut " << cut << " count at " << i;
      } else {
        ASSERT_TRUE(got == all || got == 0) << "cut " << cut << " byte " << i;
      }
    }
    // Below 22 bytes the head is incomplete and nothing of it may be stored. The comparison starts
    // at 40, behind the presence bits and the reception time, which is 1 here.
    if (cut < 22) {
      std::vector<uint8_t> zero(pos::Size - 40, 0);
      ASSERT_EQ(std::memcmp(part.bytes + 40, zero.data(), zero.size()), 0) << "cut " << cut;
      ASSERT_EQ(part.bytes[0], 0);
    }
  }
  // Over-long: bytes after the report change nothing.
  std::vector<uint8_t> longer = full;
  longer.insert(longer.end(), 40, 0xC1);
  kn::DecodePositionReport(c, longer.data(), int(longer.size()), 1, &part, &extra);
  // Both ranges together cover the record except the extra-block address at 140 to 143.
  EXPECT_TRUE(std::equal(part.bytes + 144, part.bytes + pos::Size, whole.bytes + 144));
  EXPECT_TRUE(std::equal(part.bytes, part.bytes + 140, whole.bytes));
}

TEST(PositionReport, CutInsideBlockAEndsBeforeIt) {
  ContextPtr c;
  Head h;
  // Blocks A and B are both asked for, but only five of block A's eight bytes follow. The head
  // must stand, with no part of block A and no presence bit for it.
  h.options = 0x05;
  const auto rec = LiveRecord(c, HeadBytes(h).Raw(Hex("11 22 33 44 55")));
  EXPECT_TRUE(RecordIs(rec.data(), rec.size(), HeadPatches(h), kSkip));
  EXPECT_TRUE(PresenceIs(rec.data(), kBaseBits));
}

// Each report is preceded by its 16-bit length. The count is passed apart from the list, so a test
// can announce more reports than it sends.
std::vector<uint8_t> StoredPayload(unsigned count, const std::vector<std::vector<uint8_t>>& reports) {
  Bytes p;
  p.U8(6).U8(count);
  for (const auto& r : reports) p.U16(unsigned(r.size())).Raw(r);
  return p;
}

TEST(StoredPositions, OneRecordPerReportThenTheCount) {
  Head a, b;
  a.word = 41;
  b.word = 42;
  b.options = 0x01;
  const std::vector<uint8_t> ra = HeadBytes(a), rb = HeadBytes(b).Raw(Hex("11 22 33 44 55 66 a3 a9"));
  ContextPtr c;
  Feed(c, UnitFrame(Message(0xA0, 0x3C, kDeviceId, StoredPayload(2, {ra, rb}))));
  ASSERT_EQ(Events().size(), 3u);
  const std::vector<uint8_t>* reports[] = {&ra, &rb};
  for (int i = 0; i < 2; ++i) {
    const Event& e = Events()[size_t(i)];
    ASSERT_EQ(e.code, EvtStoredPosition);
    ASSERT_EQ(e.length, int(pos::Size));
    kn::PositionRecord want;
    std::vector<uint8_t> extra;
    // The reception time is read back from the delivered record, at offset 32, so that the memcmp
    // below can cover all bytes without depending on the clock.
    kn::DecodePositionReport(c, reports[i]->data(), int(reports[i]->size()), int64_t(kn::Get64(e.data.data() + 32)),
                             &want, &extra);
    EXPECT_EQ(std::memcmp(e.data.data(), want.bytes, pos::Size), 0) << "report " << i;
    EXPECT_EQ(kn::Get16(e.data.data() + pos::FrameCrc), 0);  // stored reports carry no frame CRC
  }
  EXPECT_EQ(Events()[0].data[pos::ReportWord], 41);
  EXPECT_EQ(Events()[1].data[pos::ReportWord], 42);
  EXPECT_EQ(Events()[2].code, EvtStoredPosition);
  // The closing event has the same code but no data, and its length carries the number of reports.
  EXPECT_TRUE(Events()[2].isNull);
  EXPECT_EQ(Events()[2].length, 2);
}

TEST(StoredPositions, EmptyTruncatedAndHeadless) {
  Head h;
  const std::vector<uint8_t> r = HeadBytes(h);
  // The closing length is the count announced in the payload, not the number of records delivered:
  // with 3 announced and the second cut short, one record arrives and the closing event says 3.
  const struct {
    const char* name;
    std::vector<uint8_t> payload;
    int records;
    int closing;  // -1: no event at all
  } cases[] = {
      {"count 0", StoredPayload(0, {}), 0, 0},
      {"count 0, bytes after", StoredPayload(0, {r}), 0, 0},
      {"second report cut short",
       [&] {
         auto p = StoredPayload(3, {r, r});
         p.resize(p.size() - 1);
         return p;
       }(),
       1, 3},
      {"length of the second missing",
       [&] {
         auto p = StoredPayload(2, {r});
         // Only the low byte of the second 16-bit length is present.
         p.push_back(22);
         return p;
       }(),
       1, 2},
      {"short report decoded as far as it goes", StoredPayload(1, {std::vector<uint8_t>(r.begin(), r.begin() + 5)}), 1,
       1},
      {"no count", {6}, 0, -1},
  };
  for (const auto& k : cases) {
    ContextPtr c;
    Feed(c, UnitFrame(Message(0xA0, 0x3C, kDeviceId, k.payload)));
    // A payload that ends before the count gives neither records nor a closing event.
    if (k.closing < 0) {
      EXPECT_TRUE(Events().empty()) << k.name;
      continue;
    }
    ASSERT_EQ(Events().size(), size_t(k.records + 1)) << k.name;
    for (int i = 0; i < k.records; ++i) EXPECT_EQ(Events()[size_t(i)].length, int(pos::Size)) << k.name;
    EXPECT_TRUE(Events().back().isNull) << k.name;
    EXPECT_EQ(Events().back().length, k.closing) << k.name;
  }
}

}  // namespace
