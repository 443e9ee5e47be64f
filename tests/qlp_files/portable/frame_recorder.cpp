/*
 * Frames messages and records them for tests. Encode leaves the framed bytes, command and CRC in
 * members, and Submit decodes them back and stores a copy. The lock must therefore be held from
 * Encode through Submit; a call without it sets builtUnlocked.
 */
#include "qlp_files/portable/frame_recorder.h"

#include "common/bytes.h"
#include "common/crc16.h"

namespace qlp_test {

// XOR undoes itself, so the same call encrypts and decrypts.
void TestCipher(uint8_t* data, size_t n) {
  for (size_t i = 0; i < n; ++i) data[i] ^= 0x01;
}

static bool Escaped(uint8_t b) { return b == 0x01 || b == 0x04 || b == 0x10 || b == 0x11 || b == 0x13; }

int FrameRecorder::Encode(uint8_t command, const uint8_t* payload, size_t length) {
  if (!locked_) builtUnlocked = true;
  ++encodes;
  std::vector<uint8_t> m(6 + length + 16, 0xEE);
  m[0] = 0xA0;
  m[1] = command;
  kn::Put32(&m[2], 0x01020304);
  std::copy(payload, payload + length, m.begin() + 6);
  size_t n = 6 + length;
  if (encrypt_) {
    // Byte 0 stays readable and the rest is padded to a multiple of 16: a 10-byte payload gives a
    // body of 15, padded to 16, with a pad of 1.
    const size_t body = n - 1, padded = (body + 15) / 16 * 16;
    m[0] += 0x10;
    // The pad, 0 to 15, fits the free high nibble and must be stored before the cipher runs over
    // it.
    m[5] |= uint8_t((padded - body) << 4);
    TestCipher(&m[1], padded);
    n = padded + 1;
  }
  m.resize(n);
  crc_ = kn::Crc16Xmodem(m.data(), n);
  m.push_back(uint8_t(crc_));
  m.push_back(uint8_t(crc_ >> 8));
  framed_.assign(1, 0x01);
  for (uint8_t b : m) {
    if (Escaped(b)) {
      framed_.push_back(0x10);
      framed_.push_back(uint8_t(b + 0x20));
    } else {
      framed_.push_back(b);
    }
  }
  framed_.push_back(0x04);
  command_ = command;
  return int(framed_.size());
}

void FrameRecorder::Submit(int encodedLength, uint16_t key) {
  if (!locked_) builtUnlocked = true;
  QueuedFrame f{key, command_, {}, framed_, crc_};
  uint8_t cmd = 0;
  // If the length differs or decoding fails, the frame is still recorded, with Encode's command
  // and an empty payload.
  if (encodedLength == int(framed_.size()) && DecodeFrame(framed_, &cmd, &f.payload)) f.command = cmd;
  frames.push_back(f);
}

bool DecodeFrame(const std::vector<uint8_t>& framed, uint8_t* command, std::vector<uint8_t>* payload) {
  if (framed.size() < 2 || framed.front() != 0x01 || framed.back() != 0x04) return false;
  std::vector<uint8_t> m;
  for (size_t i = 1; i + 1 < framed.size(); ++i) {
    if (framed[i] == 0x10) {
      // An escape needs a byte before the closing 0x04.
      if (i + 2 >= framed.size()) return false;
      m.push_back(uint8_t(framed[++i] - 0x20));
    } else {
      m.push_back(framed[i]);
    }
  }
  if (m.size() < 8) return false;
  const uint16_t crc = kn::Get16(&m[m.size() - 2]);
  m.resize(m.size() - 2);
  // The CRC was taken over the encrypted bytes, so it is checked before decryption.
  if (kn::Crc16Xmodem(m.data(), m.size()) != crc) return false;
  if ((m[0] & 0xF0) == 0xB0) {
    TestCipher(&m[1], m.size() - 1);
    const size_t pad = m[5] >> 4;
    m[5] &= 0x0F;
    m.resize(m.size() - pad);
  }
  *command = m[1];
  payload->assign(m.begin() + 6, m.end());
  return true;
}

}  // namespace qlp_test
