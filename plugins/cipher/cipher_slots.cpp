/*
 * Encrypts and decrypts data in separate 16-byte blocks under one shared key, and fills the host's
 * record with the slots for it. A key stays in force for all callers until the next CipherSetKey.
 */
#include "plugins/cipher/cipher_slots.h"

#include <cstring>

#include "plugins/cipher/aes128.h"

namespace {
// Process-wide by design: callers serialise set-key-then-transform themselves.
kn::Aes128 g_aes = [] {
  kn::Aes128 a{};
  const uint8_t zero[16] = {};
  a.SetKey(zero);
  return a;
}();

template <bool Encrypt>
void Transform(const uint8_t* in, uint8_t* out, uint16_t length) {
  // A length of 20 gives ((20 - 1) >> 4) + 1 = 2 blocks, so both buffers must hold 32 bytes;
  // length 0 touches neither.
  const unsigned blocks = kn::CipherBlockCount(length);
  for (unsigned i = 0; i < blocks; ++i) {
    uint8_t state[16];
    std::memcpy(state, in + 16 * i, 16);  // copied first, so in == out is safe
    if (Encrypt)
      g_aes.EncryptBlock(state, state);
    else
      g_aes.DecryptBlock(state, state);
    std::memcpy(out + 16 * i, state, 16);
  }
}
}  // namespace

extern "C" {
void KN_CDECL CipherSetKey(const uint8_t* key) { g_aes.SetKey(key); }
void KN_CDECL CipherEncryptEcb(const uint8_t* in, uint8_t* out, uint16_t length) { Transform<true>(in, out, length); }
void KN_CDECL CipherDecryptEcb(const uint8_t* in, uint8_t* out, uint16_t length) { Transform<false>(in, out, length); }
}

namespace kn {
void FillCipherRecord(PluginRecord* record) {
  static const PluginSlot slots[] = {Slot(&CipherSetKey), Slot(&CipherEncryptEcb), Slot(&CipherDecryptEcb)};
  FillPluginRecord(record, PluginKindCipher, kCipherVersion, slots);
}
}  // namespace kn
