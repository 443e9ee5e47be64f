/*
 * Checks the cipher functions by calling them directly on the FIPS-197 example, on partial and
 * zero lengths, and across a key change. The encrypt and decrypt calls take no key: they use the
 * one last given to CipherSetKey, so a test must set its key before it transforms data.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plugins/cipher/cipher_slots.h"
#include "support/hex.h"

using kn_test::Hex;
using kn_test::ToHex;

namespace {
const auto kKey = Hex("000102030405060708090a0b0c0d0e0f");
const auto kPlain = Hex("00112233445566778899aabbccddeeff");
const char* kCipherText = "69 c4 e0 d8 6a 7b 04 30 d8 cd b7 80 70 b4 c5 5a";
}  // namespace

TEST(Cipher, Fips197ExampleBothWaysAndInPlace) {
  CipherSetKey(kKey.data());
  std::vector<uint8_t> out(16);
  CipherEncryptEcb(kPlain.data(), out.data(), 16);
  EXPECT_EQ(ToHex(out), kCipherText);
  CipherDecryptEcb(out.data(), out.data(), 16);
  EXPECT_EQ(out, kPlain);
  auto buf = kPlain;
  CipherEncryptEcb(buf.data(), buf.data(), 16);
  EXPECT_EQ(ToHex(buf), kCipherText);
}

TEST(Cipher, BlockCountCoversPartialBlockAndNothingForZero) {
  EXPECT_EQ(kn::CipherBlockCount(0), 0u);
  EXPECT_EQ(kn::CipherBlockCount(1), 1u);
  EXPECT_EQ(kn::CipherBlockCount(16), 1u);
  EXPECT_EQ(kn::CipherBlockCount(17), 2u);
  EXPECT_EQ(kn::CipherBlockCount(1024), 64u);

  CipherSetKey(kKey.data());
  std::vector<uint8_t> in(48, 0x5A), out(48, 0xEE);
  // Length 17 counts as two blocks, so output bytes 0 to 31 are written and a caller needs room
  // for whole blocks.
  CipherEncryptEcb(in.data(), out.data(), 17);
  EXPECT_NE(out[31], 0xEE);
  EXPECT_EQ(out[32], 0xEE) << "length 17 writes exactly two blocks";
  std::vector<uint8_t> untouched(16, 0xEE);
  CipherEncryptEcb(in.data(), untouched.data(), 0);
  CipherDecryptEcb(in.data(), untouched.data(), 0);
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xEE));
}

TEST(Cipher, KeyChangeTakesEffect) {
  CipherSetKey(kKey.data());
  std::vector<uint8_t> a(16), b(16);
  CipherEncryptEcb(kPlain.data(), a.data(), 16);
  auto other = kKey;
  // One changed bit, 0x0f to 0x0e in the last byte, must already give another ciphertext.
  other[15] ^= 1;
  CipherSetKey(other.data());
  CipherEncryptEcb(kPlain.data(), b.data(), 16);
  EXPECT_NE(a, b);
}
