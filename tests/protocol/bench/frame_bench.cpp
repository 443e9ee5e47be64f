/*
 * Measures how fast a message with a 900-byte payload is built into a frame and how fast such a
 * frame is taken in again. Both benchmarks run with Arg 0 for plain frames and Arg 1 with a key
 * set; contexts are created before the timed loop and destroyed after it.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "plugins/cipher/cipher_slots.h"
#include "plugins/protocol/protocol.h"

namespace {
int KN_CDECL Sink(ProtocolContext*, int, const void*, int) { return 0; }
const uint8_t kKey[16] = {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6,
                          0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C};

void Encode(benchmark::State& state) {
  ProtocolContext* c = ProtocolCreate(Sink, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb);
  if (state.range(0)) ProtocolSetKey(c, kKey);
  for (auto _ : state) {
    uint8_t* p = kn::BeginMessage(c, 0x54);
    for (int i = 0; i < 900; ++i) p[i] = uint8_t(i);
    benchmark::DoNotOptimize(kn::FinishMessage(c, 900));
  }
  // 906 is the 900 payload bytes plus the 6-byte head of header, type and device id; CRC and
  // escapes are not counted.
  state.SetBytesProcessed(int64_t(state.iterations()) * 906);
  ProtocolDestroy(c);
}
BENCHMARK(Encode)->Arg(0)->Arg(1);

void Receive(benchmark::State& state) {
  ProtocolContext* tx = ProtocolCreate(Sink, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb);
  ProtocolContext* rx = ProtocolCreate(Sink, CipherSetKey, CipherEncryptEcb, CipherDecryptEcb);
  if (state.range(0)) {
    ProtocolSetKey(tx, kKey);
    ProtocolSetKey(rx, kKey);
  }
  tx->header = 0xA0;  // a unit family's header, so the encrypted form is recognised
  uint8_t* p = kn::BeginMessage(tx, 0x54);
  p[0] = 3;
  for (int i = 1; i < 900; ++i) p[i] = uint8_t(i);
  int n = kn::FinishMessage(tx, 900);
  std::vector<uint8_t> frame(tx->descriptor.bytes, tx->descriptor.bytes + n);
  for (auto _ : state) ProtocolFeed(rx, frame.data(), n);
  // Here n is the length on the wire, CRC and escapes included, so this rate is not directly
  // comparable with the one of Encode.
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
  ProtocolDestroy(tx);
  ProtocolDestroy(rx);
}
BENCHMARK(Receive)->Arg(0)->Arg(1);
}  // namespace
