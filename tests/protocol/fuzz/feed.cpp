// Arbitrary chunks into contexts with and without a key.
#include <cstddef>
#include <cstdint>

#include "plugins/cipher/cipher_slots.h"
#include "plugins/protocol/protocol.h"

namespace {
int KN_CDECL Sink(ProtocolContext*, int, const void* data, int length) {
  // Touch every byte handed over, so out-of-bounds reports point here.
  volatile uint8_t x = 0;
  if (data)
    for (int i = 0; i < length; ++i) x = x ^ static_cast<const uint8_t*>(data)[i];
  return x;
}
const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int keyed = 0; keyed < 2; ++keyed) {
    ProtocolContext* c = ProtocolCreate(Sink, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb);
    if (keyed) ProtocolSetKey(c, kKey);
    // First byte picks a chunk size, so frames split at many places.
    size_t chunk = size ? (data[0] % 64) + 1 : 1;
    for (size_t off = 0; off < size; off += chunk) {
      size_t n = size - off < chunk ? size - off : chunk;
      ProtocolFeed(c, data + off, int(n));
    }
    ProtocolDestroy(c);
  }
  return 0;
}
