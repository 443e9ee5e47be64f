/*
 * Wraps bytes for sending and recovers frames from a stream cut into chunks at any point. One
 * Deframe call ends at most one frame, so the caller goes on from the consumed count, while the
 * owner's state carries a partial frame or split escape to the next call.
 */
#include "common/frame_escape.h"

namespace kn {

size_t WriteFramed(const uint8_t* bytes, size_t n, uint8_t* out) {
  size_t k = 0;
  out[k++] = 0x01;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (NeedsFrameEscape(b)) {
      out[k++] = 0x10;
      // A 0x04 inside the data goes out as 0x10 0x24, so a raw 0x04 can only be an end mark.
      out[k++] = uint8_t(b + 0x20);
    } else {
      out[k++] = b;
    }
  }
  out[k++] = 0x04;
  return k;
}

DeframeStep Deframe(const DeframeState& s, const uint8_t* data, size_t length) {
  size_t i = 0;
  int32_t& cur = *s.current;
  if (length == 0) return {0, false, 0};
  if (*s.escapePending) {
    *s.escapePending = 0;
    const uint8_t b = data[i++];
    // A raw 0x01 restarts the frame even where an escaped byte was due.
    if (b == 0x01) {
      cur = 0;
    } else if (cur >= s.capacity) {
      cur = 0;
      return {length, false, 0};
    } else {
      s.buffer[cur++] = uint8_t(b - 0x20);
    }
  }
  while (i < length) {
    const uint8_t b = data[i++];
    if (b == 0x04) {
      const int32_t n = cur;
      cur = 0;
      // The next call may overwrite the buffer from its start, so the frame must be used before
      // then.
      return {i, true, n};
    }
    if (b == 0x01) {
      cur = 0;
      continue;
    }
    // Tested after the end mark, so a frame of exactly capacity bytes is still accepted.
    if (cur >= s.capacity) {
      cur = 0;  // over-long: abandoned with the rest of the chunk
      return {length, false, 0};
    }
    if (b == 0x10) {
      if (i == length) {
        *s.escapePending = 1;
        return {length, false, 0};
      }
      const uint8_t e = data[i++];
      if (e == 0x01)
        cur = 0;
      else
        s.buffer[cur++] = uint8_t(e - 0x20);
      continue;
    }
    s.buffer[cur++] = b;
  }
  return {length, false, 0};
}

}  // namespace kn
