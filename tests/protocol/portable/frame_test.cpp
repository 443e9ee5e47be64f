/*
 * Drives the frame layer both ways: it builds messages into a context's descriptor and checks the
 * encoded bytes, and it feeds bytes to a context and checks the events that come out. Expected
 * frames come from the fixture helpers, so encoder and decoder are compared with a second source
 * as well as with one another. Events() is not tied to one context, so a test with two contexts
 * clears it between steps. A context takes its header and device id from the last good frame,
 * which makes the order of feeding and building matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "protocol_fixture.h"
#include "support/hex.h"

using namespace kn_test;

namespace {

const uint8_t kKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                          0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

// Builds a field-test data message (type 0x54, sub-code 3) carrying `body` on `c`.
int BuildFieldData(ProtocolContext* c, const std::vector<uint8_t>& body) {
  // The payload is written straight into the context's message buffer, so nothing else may be
  // built on the same context before FinishMessage. The length passed on counts the sub-code byte,
  // and callers take a result of 0 as nothing built.
  uint8_t* p = kn::BeginMessage(c, 0x54);
  p[0] = 3;
  if (!body.empty()) std::memcpy(p + 1, body.data(), body.size());
  return kn::FinishMessage(c, int(body.size() + 1));
}

std::vector<uint8_t> Encoded(ProtocolContext* c, int length) {
  // A copy, so the bytes survive a later build on the same context. The length must be the one the
  // last build returned.
  return std::vector<uint8_t>(c->descriptor.bytes, c->descriptor.bytes + length);
}

}  // namespace

// The CRC starts from zero, so empty input gives 0, and a negative length has to count as empty
// too.
TEST(FrameCrc, XmodemCheckValue) {
  const std::string s = "123456789";
  EXPECT_EQ(ProtocolCrc16(reinterpret_cast<const uint8_t*>(s.data()), int(s.size())), 0x31C3);
  EXPECT_EQ(ProtocolCrc16(reinterpret_cast<const uint8_t*>(s.data()), 0), 0);
  EXPECT_EQ(ProtocolCrc16(reinterpret_cast<const uint8_t*>(s.data()), -3), 0);
}

TEST(FrameEncode, HeadEscapingAndCrcByteOrder) {
  ContextPtr c;
  const uint16_t acked = 0x1011;  // both bytes must be escaped
  // The value goes out low byte first as 11 10. An escaped byte becomes 0x10 followed by the byte
  // plus 0x20, which gives 10 31 10 30.
  FrameDescriptor* d = ProtocolBuildCommand(c, 0, &acked);
  ASSERT_GT(d->length, 0);
  EXPECT_EQ(d->command, 0);
  EXPECT_EQ(d->timeout, 0);
  // Before any frame is taken: header 0 and device id 0xFFFFFFFF.
  auto msg = Message(0x00, 0x02, 0xFFFFFFFF, {0x11, 0x10});
  uint16_t crc = kn::Crc16Xmodem(msg.data(), msg.size());
  EXPECT_EQ(d->crc, crc);
  EXPECT_EQ(Encoded(c, d->length), UnitFrame(msg));
  // The first eleven bytes are the start byte, the six head bytes and the two escaped payload
  // bytes. The twelfth is the low half of the CRC, so the CRC is sent low byte first.
  EXPECT_EQ(ToHex(Encoded(c, 12)), "01 00 02 ff ff ff ff 10 31 10 30 " + ToHex({uint8_t(crc)}).substr(0, 2));
}

TEST(FrameEncode, RoundTripTakesOverHeaderAndDeviceIdOfTheLastFrame) {
  ContextPtr unit, console;
  Feed(console, UnitFrame(Message(0xA3, 0x2A, 0x01020304, {})));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].code, EvtPoll2A);
  EXPECT_EQ(console->header, 0xA3);
  EXPECT_EQ(console->deviceId, 0x01020304u);

  std::vector<uint8_t> body;
  // 300 values run once through 0 to 255 and on to 43, so the start, end and escape bytes 0x01,
  // 0x04 and 0x10 all pass through the escaping.
  for (int i = 0; i < 300; ++i) body.push_back(uint8_t(i));  // every escaped value included
  int n = BuildFieldData(console, body);
  ASSERT_GT(n, 0);
  EXPECT_EQ(console->descriptor.bytes[1], 0xA3);
  // The console's own poll event is still in the shared list and would spoil the count for the
  // unit.
  Events().clear();
  Feed(unit, Encoded(console, n));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].code, EvtGpsFieldTestData);
  EXPECT_EQ(Events()[0].data, body);
  EXPECT_EQ(unit->deviceId, 0x01020304u);
}

// The limit is 1024 bytes before escaping, CRC included. With a key the header byte stays in the
// clear and the rest grows to whole 16-byte blocks, so the longest message drops from 1022 to 1009
// bytes: 1 + 63 * 16 + 2 = 1011, and one block more would make 1027.
TEST(FrameEncode, LengthLimitWithAndWithoutEncryption) {
  ContextPtr c;
  // 1022-byte message + CRC = 1024 encodes; one more does not.
  EXPECT_GT(kn::EncodeFrameV4(c, 1022), 0);
  EXPECT_EQ(kn::EncodeFrameV4(c, 1023), 0);
  // Encrypted: 1 + padded body + CRC must fit, checked before encrypting.
  ProtocolSetKey(c, kKey);
  std::memset(c->build, 0, sizeof c->build);
  EXPECT_EQ(kn::EncodeFrameV4(c, 1022), 0);  // 1021 -> 1024 padded: 1027
  EXPECT_GT(kn::EncodeFrameV4(c, 1009), 0);  // 1008 -> 1008 padded: 1011
  EXPECT_EQ(kn::EncodeFrameV4(c, 1010), 0);  // 1009 -> 1024 padded: 1027
}

TEST(FrameEncrypt, PadCountsZeroAndFifteenAndDecryptOnReceive) {
  struct Case {
    int messageLength;
    int pad;
  };
  // The header is not encrypted, so 17 leaves 16 bytes and needs no pad, 18 leaves 17 and needs 15
  // to reach 32, and 7 leaves 6 and needs 10.
  for (Case k : {Case{17, 0}, Case{18, 15}, Case{33, 0}, Case{7, 10}}) {
    SCOPED_TRACE(k.messageLength);
    ContextPtr unit, console;
    Feed(console, UnitFrame(Message(0xA1, 0x2A, 0x05667788, {})));
    ProtocolSetKey(console, kKey);
    ProtocolSetKey(unit, kKey);
    // Seven bytes are fixed: header, type, four id bytes and the sub-code. A message length of 7
    // therefore means an empty body.
    std::vector<uint8_t> body(size_t(k.messageLength - 7), 0x42);
    int n = BuildFieldData(console, body);
    ASSERT_GT(n, 0);
    auto raw = Unescape(console->descriptor.bytes, n);
    EXPECT_EQ(raw[0], 0xB1);
    // The three bytes taken off are the clear header and the CRC.
    const int body16 = int(raw.size()) - 3;
    EXPECT_EQ(body16 % 16, 0);
    EXPECT_EQ(body16, k.messageLength - 1 + k.pad);
    EXPECT_EQ(kn::Get16(raw.data() + raw.size() - 2), console->descriptor.crc);
    // Pad count in the high nibble of byte 5, after decryption.
    std::vector<uint8_t> plain(raw.begin() + 1, raw.end() - 2);
    CipherSetKey(kKey);
    CipherDecryptEcb(plain.data(), plain.data(), uint16_t(plain.size()));
    // plain starts at message byte 1, so plain[4] is message byte 5, the top byte of the
    // little-endian device id. With id 0x05667788 and pad 15 it reads 0xF5; the pad count has room
    // there because the id's top nibble is zero.
    EXPECT_EQ(plain[4] >> 4, k.pad);
    Events().clear();
    Feed(unit, Encoded(console, n));
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].data, body);
    EXPECT_EQ(unit->header, 0xA1) << "0x10 removed from the header";
    EXPECT_EQ(unit->deviceId, 0x05667788u) << "pad nibble cleared";
  }
}

TEST(FrameReceive, DroppedSilently) {
  auto good = Message(0xA0, 0x02, 7, {0x34, 0x12});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool withKey;
  };
  auto badCrc = UnitFrame(good);
  // The last byte is the end mark, so this one belongs to the CRC.
  badCrc[badCrc.size() - 2] ^= 0x01;
  auto encrypted = UnitFrame(good, kKey);
  // Encrypted frame whose pad count leaves fewer than 8 bytes.
  auto hugePad = Message(0xA0, 0x02, 0xF0000000, {0x34, 0x12});
  // Seven bytes after the header are filled up to one block, but the id's top nibble claims a pad
  // of 15. Taking that off would leave the header and one more byte, less than a message head.
  std::vector<uint8_t> hp(hugePad.begin() + 1, hugePad.end());
  hp.resize(16, 0);
  CipherSetKey(kKey);
  CipherEncryptEcb(hp.data(), hp.data(), 16);
  std::vector<uint8_t> hpMsg{0xB0};
  hpMsg.insert(hpMsg.end(), hp.begin(), hp.end());
  auto hpFrame = UnitFrame(hpMsg);
  // Encrypted part not a multiple of 16.
  auto odd = Message(0xB0, 0x02, 0, {1, 2, 3});
  const Case cases[] = {
      {"bad crc", badCrc, false},
      {"short", UnitFrame(std::vector<uint8_t>{0xA0, 0x02, 0, 0, 0}), false},
      {"empty 01 04", {0x01, 0x04}, false},
      {"encrypted without key", encrypted, false},
      {"encrypted part not multiple of 16", UnitFrame(odd), true},
      {"pad count eats the head", hpFrame, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContextPtr c;
    // The key is set where the frame has to get past the missing-key check and fail on its length
    // or pad count instead.
    if (k.withKey) ProtocolSetKey(c, kKey);
    Feed(c, k.bytes);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(c->deviceId, 0xFFFFFFFFu) << "nothing taken over";
  }
  // Counter-check: these bytes were dropped above for want of a key alone.
  ContextPtr c;
  ProtocolSetKey(c, kKey);
  Feed(c, encrypted);
  ASSERT_EQ(Events().size(), 1u) << "the same frame with the key is taken";
  EXPECT_EQ(Events()[0].data, Hex("34 12"));
}

TEST(FrameReceive, DeframerChunkCases) {
  const auto ack = UnitFrame(Message(0xA0, 0x02, 1, {0x34, 0x12}));
  const auto ack2 = UnitFrame(Message(0xA0, 0x02, 1, {0x78, 0x56}));
  auto frameWith = [](std::vector<uint8_t> payload) { return UnitFrame(Message(0xA0, 0x02, 1, payload)); };
  auto cat = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  auto split = [](const std::vector<uint8_t>& f, size_t at) {
    return std::vector<std::vector<uint8_t>>{{f.begin(), f.begin() + long(at)}, {f.begin() + long(at), f.end()}};
  };
  const auto escaped = frameWith({0x01, 0x10});  // 01 00 02 01 00 00 00 10 21 10 30 ...
  // Finds the first 0x10. Cutting just after it leaves the escape byte at the end of one chunk and
  // its partner at the start of the next, so the deframer must remember the escape between calls.
  size_t escAt = 0;
  while (escaped[escAt] != 0x10) ++escAt;
  auto withRaw01 = ack;
  withRaw01.insert(withRaw01.begin() + 4, {0x10, 0x01});  // 0x10 then raw 0x01 restarts
  std::vector<uint8_t> restartTail(withRaw01.begin() + 6, withRaw01.end());
  // 1030 bytes exceed the 1024 a frame can hold. The frame behind them is lost when it shares
  // their chunk and is found when it comes in the next one.
  std::vector<uint8_t> over(1030, 0x55);
  over.insert(over.begin(), 0x01);
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<std::string> acks;  // payloads of the EvtAck events, in order
  };
  const Case cases[] = {
      {"one frame", {ack}, {"34 12"}},
      {"two frames in one chunk", {cat({ack, ack2})}, {"34 12", "78 56"}},
      {"escape split across chunks", split(escaped, escAt + 1), {"01 10"}},
      {"escaped 01 is data", {escaped}, {"01 10"}},
      {"0x10 then raw 0x01 restarts", {withRaw01}, {}},
      {"restart then a whole frame", {cat({{0x01, 0xA0, 0x02}, ack})}, {"34 12"}},
      {"garbage before the frame", {cat({{0x33, 0x44, 0x04}, ack})}, {"34 12"}},
      {"01 04 gives nothing", {{0x01, 0x04}}, {}},
      {"chunk without 04 after a frame", {ack, {0x01, 0xA0, 0x02}}, {"34 12"}},
      {"frame split byte by byte", {}, {"34 12"}},
      {"over-long frame dropped with the rest of its chunk", {cat({over, ack})}, {}},
      {"over-long then a frame in the next chunk", {over, ack}, {"34 12"}},
      {"0x10 0x04 is data, not the end", {cat({{0x01, 0xA0, 0x10, 0x04}, ack})}, {"34 12"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ContextPtr c;
    // An empty chunk list stands for the ack fed one byte at a time, so a partial frame must
    // survive every call.
    auto chunks = k.chunks;
    if (chunks.empty())
      for (uint8_t b : ack) chunks.push_back({b});
    for (auto& ch : chunks) Feed(c, ch);
    std::vector<std::string> got;
    for (auto& e : Events())
      if (e.code == EvtAck) got.push_back(ToHex(e.data));
    EXPECT_EQ(got, k.acks);
  }
}

TEST(FrameReceive, AckAndNakCarryTheirBytes) {
  ContextPtr c;
  Feed(c, UnitFrame(Message(0xA0, 0x03, 1, {0x05, 0x34, 0x12})));
  Feed(c, UnitFrame(Message(0xA0, 0x02, 1, {0x34})));  // too short for its CRC field
  // One event from two frames: the ack with half a number is dropped, while the nak arrives with
  // its payload as sent.
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].code, EvtNak);
  EXPECT_EQ(ToHex(Events()[0].data), "05 34 12");
}

// An unknown id still returns a descriptor that can be read; it echoes the id, and length 0 is the
// sign that there is nothing to send.
TEST(ProtocolApi, UnknownCommandBuildsNothing) {
  ContextPtr c;
  for (int id : {48, 51, -1, 1000}) {
    FrameDescriptor* d = ProtocolBuildCommand(c, id, nullptr);
    EXPECT_EQ(d->command, id);
    EXPECT_EQ(d->length, 0);
  }
  // Destroying a null context must be harmless.
  ProtocolDestroy(nullptr);
}

namespace {
// Atomic, so that the count holds whichever thread the callback runs on.
std::atomic<int> g_threadEvents{0};
int KN_CDECL CountEvent(ProtocolContext*, int, const void*, int) {
  ++g_threadEvents;
  return 0;
}
}  // namespace

// The cipher pointers are process-wide and any ProtocolCreate replaces them, also while another
// link encrypts or decrypts: a frame is then built and taken whole with the cipher or not at
// all, and the pointers are never used after another thread changed them.
TEST(FrameEncrypt, CipherPointersReplacedWhileAnotherLinkWorks) {
  std::atomic<bool> stop{false};
  std::thread creator([&stop] {
    while (!stop) {
      // Alternates between no cipher and the real one, so the link below meets both states and the
      // moments of change.
      ProtocolDestroy(ProtocolCreate(nullptr, nullptr, nullptr, nullptr));
      ProtocolDestroy(ProtocolCreate(nullptr, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb));
    }
  });
  ProtocolContext* link = ProtocolCreate(CountEvent, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb);
  ProtocolSetKey(link, kKey);
  const std::vector<uint8_t> frame = UnitFrame(Message(0xA0, 0x54, 7, {3, 1, 2, 3}), kKey);
  const std::vector<uint8_t> body = {9, 8, 7, 6, 5};
  int wrong = 0, built = 0;
  g_threadEvents = 0;
  constexpr int kRounds = 20000;
  for (int i = 0; i < kRounds; ++i) {
    // Read before the build, because Feed takes over the header of the frame it accepts: 0 at
    // first, 0xA0 once a frame was taken.
    const uint8_t header = link->header;
    const int n = BuildFieldData(link, body);
    // A result of 0 is allowed, as the cipher may be absent at that moment. A frame that was built
    // must be fully encrypted: 12 message bytes leave 11 after the header, padded to 16, with
    // header and CRC 19 in all.
    if (n > 0) {
      ++built;
      auto raw = Unescape(link->descriptor.bytes, n);
      if (raw.size() != 1u + 16u + 2u || raw[0] != uint8_t(header + 0x10)) ++wrong;
    }
    Feed(link, frame);
  }
  // The flag must be set before join, or the creator never ends. No ASSERT stands before this
  // point, since returning with a joinable thread would terminate the program.
  stop = true;
  creator.join();
  ProtocolDestroy(link);
  EXPECT_EQ(wrong, 0);
  // Both sides really ran with the cipher in place some of the time.
  EXPECT_GT(built, 0);
  EXPECT_GT(g_threadEvents.load(), 0);
  EXPECT_LE(g_threadEvents.load(), kRounds);  // one frame fed, at most one event
}
