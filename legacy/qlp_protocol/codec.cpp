/*
 * Converts between messages and the bytes on the line, in both directions. Outgoing messages are
 * laid out in the build area, optionally encrypted, given a CRC and escaped; incoming chunks are
 * unescaped into the receive area, checked, decrypted and cut down to their payload. A second
 * envelope, marked "ZiG", can be wrapped around data or gathered from a stream. All working areas
 * live in LegacyCodec, so partial input survives between calls, and returned payload pointers
 * refer to those areas until they are reused.
 */
#include "legacy/qlp_protocol/codec.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/frame_escape.h"

namespace qlp {

// Repeats the header and device id taken from the last good frame, so replies address the unit
// that was heard. The caller writes its payload at the returned position, and the length later
// given to EncodeFrame includes this head.
uint8_t* BeginMessage(LegacyCodec& c, uint8_t command) {
  c.build[0] = c.learnedHeader.load();
  c.build[1] = command;
  kn::Put32(c.build + 2, c.learnedDeviceId.load());
  return c.build + kFrameHeadSize;
}

uint16_t EncodeFrame(LegacyCodec& c, uint16_t length, bool encrypt) {
  size_t n = length;
  if (n == 0 || n > kBuildAreaSize) return 0;
  uint8_t* msg = c.build;
  if (encrypt && n > 1) {
    const size_t m = n - 1;
    // The header byte stays in clear and the rest is rounded up to 16-byte blocks. A 22-byte
    // message has 21 bytes to encrypt, padded to 32 with 11 zeros. The size is checked before the
    // zeros are written.
    const size_t padded = (m + 15) & ~size_t(15);
    if (padded + 1 + 2 > kMaxMessageWithCrc) return 0;
    const CipherFn fn = c.encrypt.load();
    if (!fn) return 0;
    std::memset(msg + n, 0, padded - m);
    msg[0] = uint8_t(msg[0] + 0x10);
    // The pad count, 0 to 15, goes into the high half of byte 5. That byte is itself encrypted, so
    // this must come before the cipher call; the raised header byte tells the receiver to decrypt.
    msg[5] = uint8_t(msg[5] | ((padded - m) << 4));
    fn(msg + 1, msg + 1, uint16_t(padded));
    n = padded + 1;
  } else if (n + 2 > kMaxMessageWithCrc) {
    return 0;
  }
  // Calculated after encryption, so the receiver can check the frame before it decrypts anything.
  const uint16_t crc = kn::Crc16Xmodem(msg, n);
  c.encodedCrc = crc;
  kn::Put16(msg + n, crc);
  return uint16_t(kn::WriteFramed(msg, n + 2, c.encoded));
}

uint32_t FrameDecoder(LegacyCodec& c, const uint8_t* chunk, uint32_t& left) {
  // The state points into the codec, so a frame or an escape pair split across chunks continues on
  // the next call.
  const kn::DeframeState state{c.receive, int32_t(kReceiveAreaSize), &c.currentLength, &c.splitEscape};
  const kn::DeframeStep step = kn::Deframe(state, chunk, left);
  if (!step.ended) {
    left = 0;
    return 0;
  }
  // What remains after the frame is reported in `left`, so the caller can call again for the next
  // frame in the same chunk.
  left = uint32_t(left - step.consumed);
  c.lastFrameLength = uint32_t(step.frameLength);
  return c.lastFrameLength;
}

FrameCheck CheckReceivedFrame(LegacyCodec& c, uint32_t n, ReceivedFrame& out) {
  uint8_t* f = c.receive;
  // Comes first because the subtractions below are unsigned and would wrap on a shorter frame.
  if (n < kMinFrameSize || n > kReceiveAreaSize) return FrameCheck::Dropped;
  const uint16_t crc = kn::Get16(f + n - 2);
  c.receivedCrc = crc;
  if (kn::Crc16Xmodem(f, n - 2) != crc) return FrameCheck::BadCrc;
  if (f[0] >= 0xB0 && f[0] <= 0xBF) {
    const CipherFn fn = c.decrypt.load();
    // Leaves out the header byte and the two CRC bytes. A 35-byte frame has 32 encrypted bytes;
    // with a pad of 11 it shrinks to 24, the 22-byte message plus its CRC.
    const uint32_t m = n - 3;
    if (!fn || m % 16 != 0) return FrameCheck::Dropped;
    fn(f + 1, f + 1, uint16_t(m));
    const uint32_t pad = f[5] >> 4;
    // A pad count that reaches into the head leaves no frame to take.
    if (n - pad < kMinFrameSize) return FrameCheck::Dropped;
    n -= pad;
    f[0] = uint8_t(f[0] - 0x10);
    f[5] &= 0x0F;
  }
  // Reached after every check has passed, so a damaged frame cannot change what BeginMessage
  // sends.
  c.learnedHeader = f[0];
  c.lastCommand = f[1];
  const uint32_t id = kn::Get32(f + 2);
  c.learnedDeviceId = id;
  out.header = f[0];
  out.command = f[1];
  out.deviceId = id;
  const uint32_t payload = n - kMinFrameSize;
  // Source and target overlap, hence memmove. Clearing the rest removes the old tail and CRC, so
  // reads past a short payload find zeros.
  std::memmove(f, f + kFrameHeadSize, payload);
  std::memset(f + payload, 0, kReceiveAreaSize - payload);
  out.payload = f;
  out.length = payload;
  out.crc = crc;
  return FrameCheck::Good;
}

uint16_t ZigWrap(LegacyCodec& c, const uint8_t* payload, uint16_t length, uint8_t command) {
  std::memset(c.wrap, 0, sizeof c.wrap);
  if (size_t(length) + kZigOverhead > kWrapAreaSize) return 0;
  uint8_t* w = c.wrap;
  std::memcpy(w, "ZiG", 4);
  w[4] = command;
  w[5] = 0;
  kn::Put16(w + 6, length);
  if (length) std::memcpy(w + 8, payload, length);
  w[8 + length] = 0x0D;
  return uint16_t(length + kZigOverhead);
}

namespace {

// A whole message in c.zig: acts on its command.
int TakeZigMessage(LegacyCodec& c, LinkResult& result, ZigOutput& out) {
  const uint8_t command = c.zig[4];
  const uint16_t length = kn::Get16(c.zig + 6);
  const uint8_t* payload = c.zig + 8;
  // Reset before acting, so the next chunk starts a new search whatever the command is. The
  // payload bytes stay in place, but the next gathering overwrites them, so an inner frame must be
  // used before that.
  c.zigGathered = c.zigNeeded = 0;
  switch (command) {
    case kZigData:
      std::memset(result.bytes, 0, sizeof result.bytes);
      kn::Put16(result.bytes, length);
      std::memcpy(result.bytes + 4, payload, length);
      out.event = LEVT_COORD_DATA;
      return kZigEvent;
    case kZigScan: {
      // Counts whole four-byte ids; a length of 10 gives 2 and the odd two bytes are dropped.
      const uint32_t count = length / 4u;
      kn::Put32(result.bytes, count);
      std::memcpy(result.bytes + 4, payload, count * 4u);
      out.event = LEVT_COORD_SCAN_IDS;
      return kZigEvent;
    }
    case kZigConnect:
      out.event = LEVT_COORD_CONNECTED;
      return kZigEvent;
    case kZigFrame:
      out.inner = payload;
      out.innerLength = length;
      return kZigInnerFrame;
    default:
      return kZigNothing;
  }
}

bool IsMagic(const uint8_t* p) { return p[0] == 'Z' && p[1] == 'i' && p[2] == 'G'; }

}  // namespace

// Handles at most one message per call. On return `left` is the number of unread bytes at the
// chunk's end, and the caller continues from there while it is not 0.
int ZigUnwrap(LegacyCodec& c, const uint8_t* chunk, uint32_t& left, LinkResult& result, ZigOutput& out) {
  out = ZigOutput();
  size_t i = 0;
  const size_t n = left;
  if (c.zigGathered == 0) {
    // Seek the magic over every byte, zeros included.
    size_t at = n;
    for (size_t k = 0; k + 3 <= n; ++k) {
      if (IsMagic(chunk + k)) {
        at = k;
        break;
      }
    }
    if (at == n) {
      // A tail of "Z" or "Zi" may start a message split across reads.
      size_t keep = 0;
      if (n >= 2 && chunk[n - 2] == 'Z' && chunk[n - 1] == 'i')
        keep = 2;
      else if (n >= 1 && chunk[n - 1] == 'Z')
        keep = 1;
      std::memcpy(c.zig, chunk + n - keep, keep);
      c.zigGathered = uint16_t(keep);
      left = 0;
      return kZigNothing;
    }
    i = at;
  }
  // Gather the head (8 bytes) first, then the announced message.
  while (i < n) {
    if (c.zigGathered < 3) {
      c.zig[c.zigGathered++] = chunk[i++];
      if (!std::memcmp(c.zig, "ZiG", c.zigGathered)) continue;
      // A kept tail that was no magic after all: search this byte again.
      c.zigGathered = 0;
      // The + 1 hands the current byte back. With "Z" kept and "ZiG" arriving, the first new byte
      // makes "ZZ", so the kept byte is dropped and all three new bytes are searched again.
      left = uint32_t(n - i + 1);
      return kZigNothing;
    }
    if (c.zigNeeded == 0) {
      c.zig[c.zigGathered++] = chunk[i++];
      if (c.zigGathered < 8) continue;
      const size_t need = size_t(kn::Get16(c.zig + 6)) + kZigOverhead;
      if (need > kZigAreaSize) {
        // Announces more than the area holds: dropped, the search goes on after its magic.
        c.zigGathered = 0;
        left = uint32_t(n - i);
        return kZigNothing;
      }
      c.zigNeeded = uint16_t(need);
      if (c.zigGathered < c.zigNeeded) continue;
    } else {
      // Takes no more than the message still lacks, so bytes of a following message stay in
      // `left`.
      const size_t take = std::min<size_t>(size_t(c.zigNeeded - c.zigGathered), n - i);
      std::memcpy(c.zig + c.zigGathered, chunk + i, take);
      c.zigGathered = uint16_t(c.zigGathered + take);
      i += take;
    }
    if (c.zigNeeded && c.zigGathered == c.zigNeeded) {
      left = uint32_t(n - i);
      return TakeZigMessage(c, result, out);
    }
  }
  left = 0;
  return kZigNothing;
}

}  // namespace qlp
