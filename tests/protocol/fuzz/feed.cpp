// Arbitrary chunks into contexts with and without a key; and the same bytes wrapped into
// whole frames with a correct CRC, plain and encrypted, so that decryption and dispatch are
// reached as a unit's frames reach them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/cipher/cipher_slots.h"
#include "plugins/protocol/protocol.h"
#include "protocol/portable/protocol_fixture.h"

namespace {
int KN_CDECL Sink(ProtocolContext*, int, const void* data, int length) {
  // Touch every byte handed over, so out-of-bounds reports point here.
  volatile uint8_t x = 0;
  if (data)
    for (int i = 0; i < length; ++i) x = x ^ static_cast<const uint8_t*>(data)[i];
  return x;
}
const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Payload bytes a wrapped frame takes: with the head, the padding and the CRC it still fits
// a message.
constexpr size_t kMaxWrappedPayload = size_t(kMaxMessage) - 24;
// High nibble clear: the encrypted head keeps its pad count there.
constexpr uint32_t kDeviceId = 0x01020304;

void FeedIn(ProtocolContext* c, const uint8_t* data, size_t size, size_t chunk) {
  for (size_t off = 0; off < size; off += chunk) {
    size_t n = size - off < chunk ? size - off : chunk;
    ProtocolFeed(c, data + off, int(n));
  }
}

void FeedFresh(const std::vector<uint8_t>& bytes, bool keyed, size_t chunk) {
  ProtocolContext* c = ProtocolCreate(Sink, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb);
  if (keyed) ProtocolSetKey(c, kKey);
  FeedIn(c, bytes.data(), bytes.size(), chunk);
  ProtocolDestroy(c);
}
}  // namespace

// Input: chunk size, then for the wrapped frames the message type, the header's low nibble
// and the payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // First byte picks a chunk size, so frames split at many places.
  const size_t chunk = size ? (data[0] % 64) + 1 : 1;
  const std::vector<uint8_t> raw(data, data + size);
  FeedFresh(raw, false, chunk);
  FeedFresh(raw, true, chunk);
  if (size < 3) return 0;
  const uint8_t type = data[1];
  const uint8_t header = uint8_t(0xA0 | (data[2] & 0x0F));
  const std::vector<uint8_t> payload(data + 3, data + 3 + std::min(size - 3, kMaxWrappedPayload));
  const std::vector<uint8_t> message = kn_test::Message(header, type, kDeviceId, payload);
  FeedFresh(kn_test::UnitFrame(message), false, chunk);
  FeedFresh(kn_test::UnitFrame(message, kKey), true, chunk);
  return 0;
}
