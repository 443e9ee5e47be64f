#pragma once
// AES-128 block cipher (FIPS-197), one block at a time.
#include <cstdint>

namespace kn {

struct Aes128 {
  uint8_t roundKeys[176];

  void SetKey(const uint8_t key[16]);
  void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
  void DecryptBlock(const uint8_t in[16], uint8_t out[16]) const;
};

}  // namespace kn
