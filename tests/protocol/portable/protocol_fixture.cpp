/*
 * Test helpers that build framed messages and record what the protocol reports back. Message lays
 * out header, type, device id and payload; UnitFrame optionally encrypts that, adds the CRC and
 * escapes it. RecordEvent appends copies of callback data to the list behind Events().
 */
#include "protocol_fixture.h"

namespace kn_test {

std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}

int KN_CDECL RecordEvent(ProtocolContext* context, int code, const void* data, int length) {
  // Null data is noted apart from empty data, and the length is kept even then, since closing
  // events carry a count in it.
  Event e{context, code, {}, data == nullptr, length};
  if (data && length > 0) {
    auto p = static_cast<const uint8_t*>(data);
    e.data.assign(p, p + length);
  }
  Events().push_back(std::move(e));
  return 0;
}

std::vector<uint8_t> Message(uint8_t header, uint8_t type, uint32_t deviceId, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> m{header, type};
  for (int i = 0; i < 4; ++i) m.push_back(uint8_t(deviceId >> (8 * i)));
  for (uint8_t b : payload) m.push_back(b);
  return m;
}

std::vector<uint8_t> UnitFrame(std::vector<uint8_t> m, const uint8_t* key) {
  if (key) {
    size_t body = m.size() - 1, padded = (body + 15) / 16 * 16;
    m.resize(padded + 1, 0xCC);
    m[0] = uint8_t(m[0] + 0x10);
    // The pad count, at most 15, goes into the top four bits of the device id, which must be
    // clear, before encryption covers them.
    m[5] = uint8_t(m[5] | ((padded - body) << 4));
    CipherSetKey(key);
    CipherEncryptEcb(m.data() + 1, m.data() + 1, uint16_t(padded));
  }
  uint16_t crc = kn::Crc16Xmodem(m.data(), m.size());
  m.push_back(uint8_t(crc));
  m.push_back(uint8_t(crc >> 8));
  std::vector<uint8_t> f{0x01};
  for (uint8_t b : m) {
    if (b == 0x01 || b == 0x04 || b == 0x10 || b == 0x11 || b == 0x13) {
      f.push_back(0x10);
      f.push_back(uint8_t(b + 0x20));
    } else {
      f.push_back(b);
    }
  }
  f.push_back(0x04);
  return f;
}

std::vector<uint8_t> Unescape(const uint8_t* frame, int length) {
  std::vector<uint8_t> out;
  for (int i = 1; i + 1 < length; ++i) {
    if (frame[i] == 0x10 && i + 2 < length)
      out.push_back(uint8_t(frame[++i] - 0x20));
    else
      out.push_back(frame[i]);
  }
  return out;
}

}  // namespace kn_test
