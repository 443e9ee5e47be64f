/*
 * Provides a test cipher and turns messages into framed bytes and back. UnitFrame pads and
 * encrypts if asked, appends the CRC low byte first and then escapes; Unframe undoes these steps
 * in reverse order. A message is a header byte, a command byte, four device id bytes, low byte
 * first, and the payload.
 */
#include "qlp_link/portable/qlp_fixture.h"

#include <cstring>

#include "common/bytes.h"
#include "common/crc16.h"
#include "common/frame_escape.h"
#include "plugins/cipher/aes128.h"

namespace qlp_test {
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
}  // namespace

void QLP_STDCALL TestEncrypt(const uint8_t* in, uint8_t* out, uint16_t length) {
  // Only whole blocks are handled: of 40 bytes the first 32 are converted and the last 8 stay as
  // they are.
  for (uint16_t i = 0; i + 16 <= length; i = uint16_t(i + 16)) {
    uint8_t block[16];
    std::memcpy(block, in + i, 16);
    Cipher().EncryptBlock(block, out + i);
  }
}

void QLP_STDCALL TestDecrypt(const uint8_t* in, uint8_t* out, uint16_t length) {
  for (uint16_t i = 0; i + 16 <= length; i = uint16_t(i + 16)) {
    uint8_t block[16];
    std::memcpy(block, in + i, 16);
    Cipher().DecryptBlock(block, out + i);
  }
}

std::vector<uint8_t> Message(uint8_t header, uint8_t command, uint32_t deviceId, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m = {header, command};
  for (int i = 0; i < 4; ++i) m.push_back(uint8_t(deviceId >> (8 * i)));
  for (uint8_t b : payload) m.push_back(b);
  return m;
}

std::vector<uint8_t> UnitFrame(const std::vector<uint8_t>& message, bool encrypt) {
  std::vector<uint8_t> m = message;
  if (encrypt && m.size() > 1) {
    const size_t len = m.size() - 1;
    const size_t padded = (len + 15) & ~size_t(15);
    m.resize(padded + 1, 0xEE);
    m[0] = uint8_t(m[0] + 0x10);
    // The padding length goes into the high half of the top device id byte, which must therefore
    // be free, so ids stay below 0x10000000. A message of 7 bytes has 6 after the header; they are
    // padded to 16, and the 10 added bytes are noted as 0xA0.
    m[5] = uint8_t(m[5] | ((padded - len) << 4));
    TestEncrypt(m.data() + 1, m.data() + 1, uint16_t(padded));
  }
  const uint16_t crc = kn::Crc16Xmodem(m.data(), m.size());
  m.push_back(uint8_t(crc));
  m.push_back(uint8_t(crc >> 8));
  std::vector<uint8_t> out(2 * m.size() + 2);
  out.resize(kn::WriteFramed(m.data(), m.size(), out.data()));
  return out;
}

std::vector<uint8_t> Unframe(const uint8_t* bytes, size_t n) {
  std::vector<uint8_t> raw;
  if (n < 2 || bytes[0] != 0x01 || bytes[n - 1] != 0x04) return {};
  for (size_t i = 1; i + 1 < n; ++i) {
    if (bytes[i] == 0x10 && i + 2 < n) {
      raw.push_back(uint8_t(bytes[++i] - 0x20));
    } else {
      raw.push_back(bytes[i]);
    }
  }
  // Six head bytes and two CRC bytes are the least a message can have.
  if (raw.size() < 8) return {};
  const size_t len = raw.size() - 2;
  if (kn::Crc16Xmodem(raw.data(), len) != kn::Get16(raw.data() + len)) return {};
  raw.resize(len);
  // A header raised by 0x10 marks an encrypted message, so 0xA5 arrives as 0xB5.
  if (raw[0] >= 0xB0 && raw[0] <= 0xBF) {
    if ((len - 1) % 16) return {};
    TestDecrypt(raw.data() + 1, raw.data() + 1, uint16_t(len - 1));
    const size_t pad = raw[5] >> 4;
    raw.resize(len - pad);
    raw[0] = uint8_t(raw[0] - 0x10);
    raw[5] &= 0x0F;
  }
  return raw;
}

}  // namespace qlp_test
