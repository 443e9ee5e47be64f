// Arbitrary chunks through the receive path: the stream decoder, the frame check (with and
// without a decrypt function), the engine's reply handling, and the coordinator unwrapper.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "legacy/qlp_protocol/engine.h"
#include "plugins/cipher/aes128.h"

namespace {

const kn::Aes128& Cipher() {
  static const kn::Aes128 aes = [] {
    kn::Aes128 a;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    a.SetKey(key);
    return a;
  }();
  return aes;
}

void QLP_STDCALL Decrypt(const uint8_t* in, uint8_t* out, uint16_t length) {
  for (uint16_t i = 0; i + 16 <= length; i = uint16_t(i + 16)) {
    uint8_t block[16];
    std::memcpy(block, in + i, 16);
    Cipher().DecryptBlock(block, out + i);
  }
}

// Reports whatever the engine writes as fully sent and drops it, so no input can run into a write
// failure here.
class Sink : public qlp::LinkTransport {
 public:
  int32_t Kind() const override { return qlp::LKIND_TCP_CLIENT; }
  int Read(uint8_t*, size_t) override { return 0; }
  size_t Write(const uint8_t*, size_t n) override { return n; }
  void Shutdown() override {}
};

// The volatile keeps the compiler from dropping the read, so a bad event pointer is really
// dereferenced.
void QLP_CDECL Touch(int32_t, const void* data) {
  volatile uint8_t x = 0;
  if (data) x = x ^ *static_cast<const uint8_t*>(data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One library serves both passes while the engine is new in each, so the keyed pass starts from
  // the library state the first one left.
  auto lib = std::make_unique<qlp::LinkLibrary>();
  Sink sink;
  for (int keyed = 0; keyed < 2; ++keyed) {
    lib->codec.decrypt = keyed ? &Decrypt : nullptr;
    qlp::LinkConfig c;
    c.callback = &Touch;
    qlp::LinkEngine engine(*lib, sink, c);
    // First byte picks a chunk size, so frames split at many places.
    const size_t chunk = size ? (data[0] % 64) + 1 : 1;
    // A first byte of 9 gives chunks of 10, so 25 bytes arrive as 10, 10 and 5. That byte also
    // stays part of the stream.
    for (size_t off = 0; off < size; off += chunk) {
      uint32_t n = uint32_t(size - off < chunk ? size - off : chunk);
      // `total - n` is how far the chunk has been read; the loop ends only once HandleResponse has
      // brought n down to zero.
      const uint32_t total = n;
      while (n) engine.HandleResponse(data + off + (total - n), n);
      uint32_t z = total;
      while (z) {
        qlp::ZigOutput out;
        if (qlp::ZigUnwrap(lib->codec, data + off + (total - z), z, lib->result, out) == qlp::kZigInnerFrame) {
          volatile uint8_t x = 0;
          // Reads all of innerLength, so a length past the real data turns into a bad read.
          for (uint16_t i = 0; i < out.innerLength; ++i) x = x ^ out.inner[i];
        }
      }
    }
  }
  return 0;
}
