// 0x29 reply payloads into the parameter decoder, and the image it gives back through the
// write encoder. Byte 0 picks the capability bytes that steer id 63.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "plugins/protocol/parameter_image.h"
#include "plugins/protocol/protocol.h"

namespace {
int KN_CDECL Sink(ProtocolContext*, int, const void*, int) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ProtocolContext* c = ProtocolCreate(Sink, nullptr, nullptr, nullptr);
  c->capability[4] = data[0] & 1;
  c->capability[5] = (data[0] >> 1) & 1;
  // An exact-size copy, so a read past the payload is reported.
  std::vector<uint8_t> payload(data + 1, data + size);
  uint8_t image[kn::kParameterImageSize];
  kn::DecodeParameterSet(c, payload.data(), int(payload.size()), image);
  // Bytes 42-127 belong to no parameter and stay zero after a read.
  for (int i = kn::kPresenceBytes; i < kn::kParameterValues; ++i)
    if (image[i] != 0) std::abort();
  if (kn::WriteParameterSet(image, c) < 0) std::abort();
  // Arbitrary bytes as an image, as a configuration file could hold them.
  if (payload.size() >= size_t(kn::kParameterImageSize)) kn::WriteParameterSet(payload.data(), c);
  ProtocolDestroy(c);
  return 0;
}
