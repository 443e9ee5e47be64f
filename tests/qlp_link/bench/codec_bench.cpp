// The legacy codec's throughput: encoding into the build and encoded areas, and decoding
// plus checking a received frame, for message sizes of 20, 400 and 1200 bytes, plain and
// encrypted (AES-128 ECB through the host's function type).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "legacy/qlp_protocol/codec.h"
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
// Handles whole 16-byte blocks only: a tail of up to 15 bytes is left unwritten in `out`. The
// block is copied to `b` first, so `in` and `out` may be the same buffer.
void QLP_STDCALL Encrypt(const uint8_t* in, uint8_t* out, uint16_t n) {
  for (uint16_t i = 0; i + 16 <= n; i = uint16_t(i + 16)) {
    uint8_t b[16];
    std::memcpy(b, in + i, 16);
    Cipher().EncryptBlock(b, out + i);
  }
}
void QLP_STDCALL Decrypt(const uint8_t* in, uint8_t* out, uint16_t n) {
  for (uint16_t i = 0; i + 16 <= n; i = uint16_t(i + 16)) {
    uint8_t b[16];
    std::memcpy(b, in + i, 16);
    Cipher().DecryptBlock(b, out + i);
  }
}

// The message size counts six bytes of head, so 20 gives 14 payload bytes, p[0] to p[13]. Testing
// i + 6 < message, rather than subtracting, keeps a size below six from wrapping round.
void Fill(qlp::LegacyCodec& c, size_t message) {
  uint8_t* p = qlp::BeginMessage(c, '3');
  for (size_t i = 0; i + 6 < message; ++i) p[i] = uint8_t(i * 37);  // a share of bytes need escaping
}

void Encode(benchmark::State& state) {
  auto c = std::make_unique<qlp::LegacyCodec>();
  c->encrypt = &Encrypt;
  const size_t message = size_t(state.range(0));
  const bool encrypt = state.range(1) != 0;
  for (auto _ : state) {
    // The fill is timed too, so the figure covers building the message as well as framing it.
    Fill(*c, message);
    benchmark::DoNotOptimize(qlp::EncodeFrame(*c, uint16_t(message), encrypt));
  }
  // Counts message bytes, not framed bytes, so plain and encrypted runs are measured on the same
  // scale.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(message));
}
BENCHMARK(Encode)->ArgsProduct({{20, 400, 1200}, {0, 1}});

void DecodeAndCheck(benchmark::State& state) {
  auto tx = std::make_unique<qlp::LegacyCodec>();
  auto rx = std::make_unique<qlp::LegacyCodec>();
  tx->encrypt = &Encrypt;
  rx->decrypt = &Decrypt;
  const size_t message = size_t(state.range(0));
  Fill(*tx, message);
  const uint16_t n = qlp::EncodeFrame(*tx, uint16_t(message), state.range(1) != 0);
  // Encoded once outside the timed loop and copied out, so each pass decodes the same bytes.
  const std::vector<uint8_t> wire(tx->encoded, tx->encoded + n);
  for (auto _ : state) {
    // Set afresh for each pass, so the decoder is offered the whole frame again.
    uint32_t left = n;
    const uint32_t len = qlp::FrameDecoder(*rx, wire.data(), left);
    qlp::ReceivedFrame f;
    benchmark::DoNotOptimize(qlp::CheckReceivedFrame(*rx, len, f));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(message));
}
BENCHMARK(DecodeAndCheck)->ArgsProduct({{20, 400, 1200}, {0, 1}});

}  // namespace
