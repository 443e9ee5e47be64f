// Received bytes in chunks of any size through the stream decoder, the frame check and the
// reply decoder: byte 0 a chunk size, bytes 1-2 the pending key, the rest the stream.
#include <cstdint>
#include <vector>

#include "fuzz_link.h"
#include "legacy/qlp_protocol/codec.h"
#include "legacy/qlp_protocol/reply_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static qlp::LegacyCodec* codec = new qlp::LegacyCodec();
  static FuzzLink* link = new FuzzLink();
  const size_t chunk = size_t(data[0] % 64) + 1;
  link->pending = uint16_t(data[1] | (data[2] << 8));
  for (size_t at = 3; at < size; at += chunk) {
    std::vector<uint8_t> piece(data + at, data + std::min(size, at + chunk));
    uint32_t left = uint32_t(piece.size());
    while (left > 0) {
      const uint8_t* from = piece.data() + (piece.size() - left);
      uint32_t n = qlp::FrameDecoder(*codec, from, left);
      if (!n) continue;
      qlp::ReceivedFrame f{};
      if (qlp::CheckReceivedFrame(*codec, n, f) != qlp::FrameCheck::Good) continue;
      qlp::ReplyOutcome out;
      qlp::DispatchReply(*link, f, out);
      CheckOutcome(*link, out);
    }
  }
  return 0;
}
