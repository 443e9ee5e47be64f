#pragma once
// What the download and the aiding upload need of the frame codec and the send queue: a
// message is built, encoded and queued as one step under the send-queue lock.
#include <cstddef>
#include <cstdint>

namespace kn {

// The largest framed chunk frame the receive side of a unit takes.
constexpr int kMaxChunkFrame = 1277;

class LegacyFrameWriter {
 public:
  virtual ~LegacyFrameWriter() = default;
  // The send-queue lock, held around Encode ... Submit (BasicLockable).
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // Builds {header, command, device id, payload} and encodes it; the framed length, or a
  // value <= 0 when it cannot be framed.
  virtual int Encode(uint8_t command, const uint8_t* payload, size_t length) = 0;
  // CRC of the frame just encoded (the unit's ACK carries it).
  virtual uint16_t EncodedCrc() const = 0;
  // Queues the frame just encoded under its response key.
  virtual void Submit(int encodedLength, uint16_t key) = 0;
};

// Chunk size of the download and of the aiding upload by link kind.
inline uint32_t ChunkSizeForKind(int32_t kind) {
  switch (kind) {
    case 1:
    case 3:
      return 800;
    case 2:
      return 500;
    case 6:
      return 100;
    default:
      return 400;
  }
}

}  // namespace kn
