/*
 * Drives a framing codec and compares its output with exact bytes, lengths and result codes. On
 * the receive side, chunks go through FrameDecoder, which leaves a frame in the codec's receive
 * area, and CheckReceivedFrame then judges that area by its length. On the send side, a message
 * placed in the build area is framed by EncodeFrame into the encoded area. ZigWrap and ZigUnwrap
 * add and remove an outer envelope around such frames. The codec keeps state between calls, so
 * each table case starts with a fresh one.
 */
#include "legacy/qlp_protocol/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/frame_escape.h"
#include "qlp_link/portable/qlp_fixture.h"

using namespace qlp;
using qlp_test::Message;
using qlp_test::UnitFrame;
using Bytes = std::vector<uint8_t>;

namespace {

struct Fixture {
  std::unique_ptr<LegacyCodec> c = std::make_unique<LegacyCodec>();
  // Feeds chunks; returns the frames ended, as their raw bytes.
  std::vector<Bytes> Feed(const std::vector<Bytes>& chunks) {
    std::vector<Bytes> frames;
    for (const Bytes& chunk : chunks) {
      uint32_t left = uint32_t(chunk.size());
      while (left) {
        // FrameDecoder lowers left as it consumes bytes, so the read position is measured back
        // from the end of the chunk. An empty chunk makes no call.
        const uint8_t* at = chunk.data() + (chunk.size() - left);
        const uint32_t n = FrameDecoder(*c, at, left);
        // A count of 0 means no frame ended in this call. The bytes are copied at once because the
        // next frame goes into the same receive area.
        if (n) frames.emplace_back(c->receive, c->receive + n);
      }
    }
    return frames;
  }
  // Encodes a plain message through the build area.
  Bytes Encode(const Bytes& plain, bool encrypt) {
    // Nothing checks the size here, so plain must fit the build area.
    std::memcpy(c->build, plain.data(), plain.size());
    const uint16_t n = EncodeFrame(*c, uint16_t(plain.size()), encrypt);
    // A refused message has length 0 and comes back as an empty vector.
    return Bytes(c->encoded, c->encoded + n);
  }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace

// 0x01 starts a frame, 0x04 ends it, and 0x10 says the next byte was sent 0x20 higher, so 10 21
// decodes to 01. A bare 0x01 discards what was collected, even straight after an escape: 01 41 10
// 01 43 04 yields just 43.
TEST(LegacyDecoder, SplitsAndRestarts) {
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<Bytes> frames;
  } cases[] = {
      {"escape split over reads", {{0x01, 0x41, 0x10}, {0x21, 0x42, 0x04}}, {{0x41, 0x01, 0x42}}},
      {"escaped 0x01 restarts after split", {{0x01, 0x41, 0x10}, {0x01, 0x43, 0x04}}, {{0x43}}},
      {"escape then raw 0x01 restarts", {{0x01, 0x41, 0x10, 0x01, 0x44, 0x04}}, {{0x44}}},
      {"noise before a frame is collected", {{0x55, 0x66, 0x01, 0x47, 0x04}}, {{0x47}}},
      {"no 0x01 at all", {{0x55, 0x66, 0x04}}, {{0x55, 0x66}}},
      {"end of one frame and a whole second", {{0x01, 0x41}, {0x42, 0x04, 0x01, 0x43, 0x04}}, {{0x41, 0x42}, {0x43}}},
      {"partial frame waits", {{0x01, 0x41}, {}, {0x42}, {0x04}}, {{0x41, 0x42}}},
  };
  for (const Case& t : cases) {
    Fixture f;
    EXPECT_EQ(f.Feed(t.chunks), t.frames) << t.name;
  }
}

// The first call stops after the first 0x04 with 4 of 7 bytes left, so the caller has to continue
// from offset 3. The returned length leaves out the start and end bytes.
TEST(LegacyDecoder, CountCoversTheNextFrame) {
  Fixture f;
  const Bytes chunk = {0x01, 0x41, 0x04, 0x01, 0x42, 0x43, 0x04};
  uint32_t left = uint32_t(chunk.size());
  EXPECT_EQ(FrameDecoder(*f.c, chunk.data(), left), 1u);
  EXPECT_EQ(left, 4u);
  EXPECT_EQ(FrameDecoder(*f.c, chunk.data() + 3, left), 2u);
  EXPECT_EQ(left, 0u);
}

TEST(LegacyDecoder, LengthBound) {
  // 1277 collected bytes are the most a frame may have. At 1278 the 0x42 frame behind it is lost
  // as well, and decoding works again with the next chunk.
  for (size_t n : {size_t(1277), size_t(1278)}) {
    Fixture f;
    Bytes chunk = {0x01};
    chunk.insert(chunk.end(), n, 0x41);
    chunk.push_back(0x04);
    chunk.insert(chunk.end(), {0x01, 0x42, 0x04});  // dropped with the rest of the chunk when too long
    const auto frames = f.Feed({chunk, {0x01, 0x43, 0x04}});
    if (n == 1277) {
      ASSERT_EQ(frames.size(), 3u);
      EXPECT_EQ(frames[0].size(), 1277u);
    } else {
      EXPECT_EQ(frames, std::vector<Bytes>{{0x43}});
    }
  }
}

TEST(LegacyCheck, Outcomes) {
  const Bytes good = Message(0xA3, 0x02, 0x01020304, {0x34, 0x12});
  Bytes badCrc = UnitFrame(good);
  // The last wire byte is the end mark, so the change hits the end of the CRC just before it.
  badCrc[badCrc.size() - 2] ^= 0x55;
  // Encrypted 19-byte frame whose pad count eats into the head: 12 after decryption.
  Bytes shortPlain = Message(0xA0, 0x02, 0, {0x99, 0x98, 0x97, 0x96, 0x95, 0x94, 0x93, 0x92, 0x91, 0x90, 0x8F});
  Bytes bigPad = shortPlain;  // 16 bytes after the header: pad 0, then forced to 12
  // Bit 0x10 in the header marks the message as encrypted.
  bigPad[0] = 0xB0;
  // The high nibble of byte 5 is the pad count, here 12. Taking 12 from 17 bytes leaves 5, less
  // than the 6 of header, command and device id. It has to be set before encryption because it
  // lies in the encrypted part.
  bigPad[5] = 0xC0;
  qlp_test::TestEncrypt(bigPad.data() + 1, bigPad.data() + 1, 16);
  auto framed = [](Bytes m) {  // CRC and framing of bytes as they stand
    const uint16_t crc = kn::Crc16Xmodem(m.data(), m.size());
    m.push_back(uint8_t(crc));
    m.push_back(uint8_t(crc >> 8));
    // At worst each byte is escaped into two, plus the start and end marks. The resize then cuts
    // the buffer to the length really written.
    Bytes out(2 * m.size() + 2);
    out.resize(kn::WriteFramed(m.data(), m.size(), out.data()));
    return out;
  };
  // 6 head bytes and 3 of payload leave 8 after the header, which is not a multiple of 16.
  Bytes oddEncrypted = Message(0xB0, 0x02, 0, {1, 2, 3});
  struct Case {
    const char* name;
    Bytes wire;
    bool decrypt;
    FrameCheck expect;
    Bytes payload;
  } cases[] = {
      {"plain good", UnitFrame(good), false, FrameCheck::Good, {0x34, 0x12}},
      {"short", {0x01, 0xA0, 0x02, 0, 0, 0, 0x04}, false, FrameCheck::Dropped, {}},
      {"bad crc", badCrc, false, FrameCheck::BadCrc, {}},
      {"encrypted good", UnitFrame(good, true), true, FrameCheck::Good, {0x34, 0x12}},
      {"encrypted without decrypt", UnitFrame(good, true), false, FrameCheck::Dropped, {}},
      {"encrypted of a wrong size", framed(oddEncrypted), true, FrameCheck::Dropped, {}},
      {"pad count past the head", framed(bigPad), true, FrameCheck::Dropped, {}},
  };
  for (const Case& t : cases) {
    Fixture f;
    // Without a decrypt function an encrypted frame must be dropped, not reported with its payload
    // still encrypted.
    if (t.decrypt) f.c->decrypt = &qlp_test::TestDecrypt;
    uint32_t left = uint32_t(t.wire.size());
    const uint32_t n = FrameDecoder(*f.c, t.wire.data(), left);
    ReceivedFrame frame{};
    EXPECT_EQ(CheckReceivedFrame(*f.c, n, frame), t.expect) << t.name;
    if (t.expect == FrameCheck::Good) {
      EXPECT_EQ(Bytes(frame.payload, frame.payload + frame.length), t.payload) << t.name;
      EXPECT_EQ(frame.payload[frame.length], 0) << t.name;
      EXPECT_EQ(frame.command, 0x02) << t.name;
      EXPECT_EQ(f.c->learnedHeader.load(), 0xA3) << t.name;
      EXPECT_EQ(f.c->learnedDeviceId.load(), 0x01020304u) << t.name;
    } else {
      // A rejected frame must not change the learned header, since later messages are built from
      // it.
      EXPECT_EQ(f.c->learnedHeader.load(), kInitialHeader) << t.name;
    }
  }
}

TEST(LegacyCheck, NextMessageEchoesWhatTheUnitSent) {
  Fixture f;
  const Bytes wire = UnitFrame({0xA3, 0x88, 0x04, 0x03, 0x02, 0x01});
  f.Feed({wire});
  ReceivedFrame frame{};
  // Feed does not pass the count on, so the length is taken from the codec's lastFrameLength.
  ASSERT_EQ(CheckReceivedFrame(*f.c, uint32_t(f.c->lastFrameLength), frame), FrameCheck::Good);
  // This has to follow the check, which is what stores the header and device id. The command is
  // the new one, and the id is written lowest byte first.
  BeginMessage(*f.c, 0x02);
  EXPECT_EQ(Bytes(f.c->build, f.c->build + 6), (Bytes{0xA3, 0x02, 0x04, 0x03, 0x02, 0x01}));
}

// Encryption pads what follows the header to a multiple of 16. For 8 bytes that is 7 + 9 = 16, or
// 17 with the header; for 18 it is 17 + 15 = 32, or 33. A lone header has nothing to encrypt and
// stays plain.
TEST(LegacyEncoder, EncryptsPadsAndRoundTrips) {
  struct Case {
    size_t plain;
    bool encrypt;
    size_t message;  // length before the CRC
    uint8_t pad;
  } cases[] = {{8, true, 17, 9}, {17, true, 17, 0}, {18, true, 33, 15}, {1, true, 1, 0}, {8, false, 8, 0}};
  for (const Case& t : cases) {
    Fixture f;
    f.c->encrypt = &qlp_test::TestEncrypt;
    Bytes plain(t.plain);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 1);
    plain[0] = 0xA2;
    // The pad count is stored in the high nibble of this byte, so the nibble must start as 0 for
    // the message to compare equal after the round trip.
    if (plain.size() > 5) plain[5] = 0;
    const Bytes wire = f.Encode(plain, t.encrypt);
    const Bytes raw = [&] {
      Fixture d;
      auto frames = d.Feed({wire});
      return frames.empty() ? Bytes() : frames[0];
    }();
    // The decoder hands over the two CRC bytes too, hence the + 2.
    ASSERT_EQ(raw.size(), t.message + 2) << t.plain;
    EXPECT_EQ(kn::Get16(raw.data() + t.message), f.c->encodedCrc.load());
    if (t.encrypt && t.plain > 1) {
      EXPECT_EQ(raw[0], 0xB2);
      EXPECT_EQ(qlp_test::Unframe(wire.data(), wire.size()).size(), t.plain);
      Bytes dec = raw;
      // Decryption starts at byte 1 because the header travels unencrypted.
      qlp_test::TestDecrypt(dec.data() + 1, dec.data() + 1, uint16_t(t.message - 1));
      EXPECT_EQ(dec[5] >> 4, t.pad) << t.plain;
    }
    if (t.plain >= 8)
      EXPECT_EQ(qlp_test::Unframe(wire.data(), wire.size()), plain) << t.plain;
    else
      EXPECT_EQ(raw[0], 0xA2) << "never encrypted";
  }
}

// EncodeFrame signals refusal by returning 0. Escaping can double each byte, so 1274 + 2 CRC bytes
// may need 2 * 1276 + 2 = 2554 on the wire.
TEST(LegacyEncoder, RefusesWhatCannotBeFramed) {
  struct Case {
    size_t plain;
    bool encrypt;
    bool cipher;
    bool framed;
  } cases[] = {
      {1274, false, false, true},                             // 1276 with the CRC: worst case fills the encoded area
      {1275, false, false, false}, {1265, true, true, true},  // 1264 after the header: 1265 + CRC
      {1266, true, true, false},                              // pads to 1281 + CRC
      {20, true, false, false},                               // never sent in the clear instead
  };
  for (const Case& t : cases) {
    Fixture f;
    if (t.cipher) f.c->encrypt = &qlp_test::TestEncrypt;
    Bytes plain(t.plain, 0x10);  // every byte escaped: the longest framing
    plain[0] = 0xA0;
    std::memcpy(f.c->build, plain.data(), plain.size());
    const uint16_t n = EncodeFrame(*f.c, uint16_t(plain.size()), t.encrypt);
    EXPECT_EQ(n != 0, t.framed) << t.plain;
    EXPECT_LE(n, kEncodedAreaSize);
  }
}

TEST(LegacyZig, WrapsAndReassembles) {
  Fixture w;
  const Bytes inner = UnitFrame(Message(0xA0, 0x88, 0, {}));
  const uint16_t n = ZigWrap(*w.c, inner.data(), uint16_t(inner.size()), kZigFrame);
  // The envelope is an 8-byte head, with the inner length at offset 6, low byte first, and a
  // closing 0x0D.
  ASSERT_EQ(n, inner.size() + 9);
  const Bytes msg(w.c->wrap, w.c->wrap + n);
  EXPECT_EQ(Bytes(msg.begin(), msg.begin() + 8), (Bytes{'Z', 'i', 'G', 0, 0x3F, 0, uint8_t(inner.size()), 0}));
  EXPECT_EQ(msg.back(), 0x0D);

  // The 8 payload bytes are two 32-bit ids, 1 and 2. The result begins with their count, 8 / 4 =
  // 2, so the second id is found at offset 8.
  const Bytes scan = {'Z', 'i', 'G', 0, 0x3D, 0, 8, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x0D};
  // A partial match has to survive between calls. In the noise case, "Zi" is followed by the real
  // "ZiG", so the mismatching Z must itself begin a new match.
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
  } cases[] = {
      {"whole", {msg}},
      {"three reads",
       {Bytes(msg.begin(), msg.begin() + 2), Bytes(msg.begin() + 2, msg.begin() + 7),
        Bytes(msg.begin() + 7, msg.end())}},
      {"split in the magic", {Bytes(msg.begin(), msg.begin() + 1), Bytes(msg.begin() + 1, msg.end())}},
      {"behind zero bytes and noise", {Concat({{0, 0, 0, 'Z', 0, 'Z', 'i'}, msg})}},
      {"after a scan result", {Concat({scan, msg})}},
  };
  for (const Case& t : cases) {
    Fixture f;
    auto result = std::make_unique<LinkResult>();
    std::vector<int> seen;  // event codes, -1 for an inner frame
    Bytes innerSeen;
    for (const Bytes& chunk : t.chunks) {
      uint32_t left = uint32_t(chunk.size());
      while (left) {
        ZigOutput out;
        const int r = ZigUnwrap(*f.c, chunk.data() + (chunk.size() - left), left, *result, out);
        if (r == kZigEvent) seen.push_back(out.event);
        if (r == kZigInnerFrame) {
          seen.push_back(-1);
          innerSeen.assign(out.inner, out.inner + out.innerLength);
        }
      }
    }
    if (std::string(t.name) == "after a scan result") {
      EXPECT_EQ(seen, (std::vector<int>{LEVT_COORD_SCAN_IDS, -1})) << t.name;
      EXPECT_EQ(kn::Get32(result->bytes), 2u);
      EXPECT_EQ(kn::Get32(result->bytes + 8), 2u);
    } else {
      EXPECT_EQ(seen, std::vector<int>{-1}) << t.name;
    }
    EXPECT_EQ(innerSeen, inner) << t.name;
  }
}

TEST(LegacyZig, EventsAndOversize) {
  Fixture f;
  auto result = std::make_unique<LinkResult>();
  // The fill shows that the 0 expected after the data was written by ZigUnwrap and was not there
  // before.
  std::memset(result->bytes, 0x77, 16);
  const Bytes data = {'Z', 'i', 'G', 0, 0x3C, 0, 3, 0, 9, 8, 7, 0x0D};
  const Bytes connected = {'Z', 'i', 'G', 0, 0x3E, 0, 0, 0, 0x0D};
  const Bytes other = {'Z', 'i', 'G', 0, 0x41, 0, 0, 0, 0x0D};
  // The announced length is 0xFFFF. Waiting for that many bytes would swallow the messages behind
  // it, so the head must be refused at once.
  const Bytes huge = {'Z', 'i', 'G', 0, 0x3C, 0, 0xFF, 0xFF, 1, 2};
  const Bytes all = Concat({huge, other, data, connected});
  uint32_t left = uint32_t(all.size());
  std::vector<int> events;
  while (left) {
    ZigOutput out;
    if (ZigUnwrap(*f.c, all.data() + (all.size() - left), left, *result, out) == kZigEvent) events.push_back(out.event);
  }
  // Type 0x41 is passed over without an event.
  EXPECT_EQ(events, (std::vector<int>{LEVT_COORD_DATA, LEVT_COORD_CONNECTED}));
  EXPECT_EQ(Bytes(result->bytes, result->bytes + 8), (Bytes{3, 0, 0, 0, 9, 8, 7, 0}));
}
