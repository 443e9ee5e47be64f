/*
 * Finds the handshake text in received bytes and picks USB serial ports from the port map.
 */
#include "legacy/qlp_protocol/transport.h"

#include <cstring>

namespace qlp {

bool ContainsHandshake(const uint8_t* bytes, size_t n) {
  // Adding on the left keeps n below 9 from underflowing; the loop then never runs.
  for (size_t i = 0; i + kHandshakeLength <= n; ++i)
    if (!std::memcmp(bytes + i, kHandshakeText, kHandshakeLength)) return true;
  return false;
}

int32_t UsbScanPort(const kn::SerialCommValue& value) {
  if (value.name.find(u"\\Device\\USBSER") == std::u16string::npos) return 0;
  const size_t com = value.data.find(u"COM");
  if (com == std::u16string::npos) return 0;
  return kn::SerialPortNumber(value.data.substr(com));
}

}  // namespace qlp
