#pragma once
// The byte framing both unit protocols share: 0x01, the bytes with 0x01, 0x04, 0x10, 0x11
// and 0x13 sent as 0x10 and the byte plus 0x20, then 0x04; and its stream de-framer.
#include <cstddef>
#include <cstdint>

namespace kn {

inline bool NeedsFrameEscape(uint8_t b) { return b == 0x01 || b == 0x04 || b == 0x10 || b == 0x11 || b == 0x13; }

// Writes the framed form of n bytes; `out` holds at least 2 * n + 2 bytes. Returns its length.
size_t WriteFramed(const uint8_t* bytes, size_t n, uint8_t* out);

// De-framer state kept between chunks by its owner.
struct DeframeState {
  uint8_t* buffer;         // the frame being collected
  int32_t capacity;        // bytes the buffer holds
  int32_t* current;        // bytes collected so far
  uint8_t* escapePending;  // a 0x10 ended the previous chunk
};

struct DeframeStep {
  size_t consumed;      // bytes of the chunk used (up to and including a 0x04)
  bool ended;           // a 0x04 ended a frame
  int32_t frameLength;  // its length (may be 0) when ended
};

// Collects bytes until one 0x04; bytes before a 0x01 are dropped, and a frame that outgrows
// the buffer is abandoned together with the rest of the chunk.
DeframeStep Deframe(const DeframeState& s, const uint8_t* data, size_t length);

}  // namespace kn
