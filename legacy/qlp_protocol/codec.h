#pragma once
// The legacy frame codec: the areas every message passes through, the encoder (with the
// host's cipher), the stream decoder, the check of a received frame (which learns the
// unit's header byte and device id), and the coordinator wrapper.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "legacy/qlp_protocol/link_types.h"

namespace qlp {

constexpr size_t kBuildAreaSize = 1277;
constexpr size_t kEncodedAreaSize = 2554;
constexpr size_t kWrapAreaSize = 3831;
constexpr size_t kZigAreaSize = 2554;
// A message with its CRC frames into at most 2 + 2 * 1276 bytes, the encoded area.
constexpr size_t kMaxMessageWithCrc = 1276;
constexpr size_t kFrameHeadSize = 6;  // header, command, device id
constexpr size_t kMinFrameSize = 8;   // head and CRC
constexpr uint8_t kInitialHeader = 0xA0;

struct LegacyCodec {
  uint8_t build[kBuildAreaSize] = {};
  uint8_t encoded[kEncodedAreaSize] = {};
  uint8_t wrap[kWrapAreaSize] = {};
  // Learned from every good frame; read by builders on any thread.
  std::atomic<uint8_t> learnedHeader{kInitialHeader};
  std::atomic<uint32_t> learnedDeviceId{0};
  std::atomic<uint16_t> receivedCrc{0};
  std::atomic<uint16_t> encodedCrc{0};
  uint8_t receive[kReceiveAreaSize] = {};
  int32_t currentLength = 0;
  uint8_t splitEscape = 0;
  uint32_t lastFrameLength = 0;
  uint8_t lastCommand = 0;
  // Set by the host at any time, read on the link's threads.
  std::atomic<CipherFn> encrypt{nullptr};
  std::atomic<CipherFn> decrypt{nullptr};
  // Coordinator reassembly.
  uint8_t zig[kZigAreaSize] = {};
  uint16_t zigNeeded = 0;    // bytes of the message being gathered (0 while its head is incomplete)
  uint16_t zigGathered = 0;  // bytes gathered so far (0 = nothing pending)
};

// Writes the learned head and the command byte into the build area; returns the payload start.
uint8_t* BeginMessage(LegacyCodec& c, uint8_t command);

// Frames the plain message of `length` bytes in the build area into the encoded area,
// encrypted when `encrypt` is set. Returns the encoded length, or 0 when the message cannot
// be framed: padded message and CRC over kMaxMessageWithCrc, or encryption asked for without
// an encrypt function (the message is never sent in the clear instead).
uint16_t EncodeFrame(LegacyCodec& c, uint16_t length, bool encrypt);

// Collects bytes of `chunk` (of `left` bytes) up to the next 0x04. Returns the length of the
// frame it ended (0 = none, or an empty frame), the frame in c.receive; `left` becomes the
// number of chunk bytes after the 0x04 (0 when the chunk is used up).
uint32_t FrameDecoder(LegacyCodec& c, const uint8_t* chunk, uint32_t& left);

enum class FrameCheck { Dropped, BadCrc, Good };
// Checks the frame of length n in c.receive; a good frame's payload is moved to the start
// of the area (zeros after it) and described in `out`.
FrameCheck CheckReceivedFrame(LegacyCodec& c, uint32_t n, ReceivedFrame& out);

// Coordinator messages.
constexpr uint8_t kZigData = 0x3C;     // '<' data from an accessory
constexpr uint8_t kZigScan = 0x3D;     // '=' scan / scan result
constexpr uint8_t kZigConnect = 0x3E;  // '>' connect / connected
constexpr uint8_t kZigFrame = 0x3F;    // '?' a legacy frame inside
constexpr size_t kZigOverhead = 9;
// Wraps `length` bytes in the wrap area; returns the wrapped length (0 when they do not fit).
uint16_t ZigWrap(LegacyCodec& c, const uint8_t* payload, uint16_t length, uint8_t command);

enum ZigResult { kZigInnerFrame = 0, kZigNothing = 1, kZigEvent = 2 };
struct ZigOutput {
  const uint8_t* inner = nullptr;  // result 0: the framed legacy frame
  uint16_t innerLength = 0;
  int32_t event = 0;  // result 2: its event, the data in `result`
};
// Takes the next coordinator message from `chunk` (of `left` bytes); `left` becomes what
// follows the bytes used. Event data is written into `result`.
int ZigUnwrap(LegacyCodec& c, const uint8_t* chunk, uint32_t& left, LinkResult& result, ZigOutput& out);

}  // namespace qlp
