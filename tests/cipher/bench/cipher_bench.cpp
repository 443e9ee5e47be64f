/*
 * Times setting a 16-byte key and encrypting 1024 bytes in place as one unit of work, so the
 * reported byte rate includes the key setup.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "plugins/cipher/cipher_slots.h"

namespace {
void EncryptFrame(benchmark::State& state) {
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> buf(1024, 0x5A);
  for (auto _ : state) {
    CipherSetKey(key);
    CipherEncryptEcb(buf.data(), buf.data(), 1024);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024);
}
BENCHMARK(EncryptFrame);
}  // namespace
