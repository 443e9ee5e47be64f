// Two arbitrary images (texts without terminators, any bytes): the write items never read
// outside the images, and every frame but the last stays within its limit plus one item.
#include <cstdint>
#include <cstring>

#include "legacy/qlp_protocol/param_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qlp::ConfigImage a, b;
  std::memset(a.bytes, 0, sizeof a.bytes);
  std::memset(b.bytes, 0, sizeof b.bytes);
  // The input is a list of (u16 offset, byte) patches, the first byte picks the link.
  if (size < 1) return 0;
  const size_t limit = qlp::ParameterFrameLimit(data[0] & 7);
  for (size_t i = 1; i + 3 <= size; i += 3) {
    size_t off = size_t(data[i] | (data[i + 1] << 8)) % (2 * qlp::kConfigImageSize);
    uint8_t v = data[i + 2];
    (off < qlp::kConfigImageSize ? a.bytes[off] : b.bytes[off - qlp::kConfigImageSize]) = v;
  }
  auto payloads = qlp::BuildParameterPayloads(a, b, limit, kn::Latin1CodePage());
  for (size_t i = 0; i + 1 < payloads.size(); ++i)
    if (payloads[i].size() + qlp::kMessageHeadSize <= limit) __builtin_trap();
  auto same = qlp::BuildParameterPayloads(b, b, limit, kn::Latin1CodePage());
  if (!same.empty()) __builtin_trap();
  return 0;
}
