// SERIALCOMM value names and data, handshake replies and passkey settings as they come.
#include <cstddef>
#include <cstdint>
#include <string>

#include "plugins/bl/bluelink.h"

// The first half of the input becomes the name and the second the value, two bytes per character
// with the low byte first; an odd byte left over is dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t half = size / 2;
  std::u16string name, value;
  for (size_t i = 0; i + 1 < half; i += 2) name += char16_t(data[i] | (data[i + 1] << 8));
  for (size_t i = half; i + 1 < size; i += 2) value += char16_t(data[i] | (data[i + 1] << 8));
  const int port = kn::BluetoothComPort(name, value);
  // The result must be -1 or a port from 1 to 255.
  if (port != -1 && (port < 1 || port > 255)) __builtin_trap();
  kn::ContainsHandshake(data, int(size));
  const std::u16string key = kn::PasskeyOrDefault(value);
  if (key.empty() || key.size() > 16) __builtin_trap();
  // An address takes six bytes, so shorter inputs use 0 instead of reading past the end.
  const kn::BluetoothDeviceRecord r = kn::MakeDeviceRecord(name, size >= 6 ? kn::BtAddress(data) : 0);
  if (r.name[kn::kBtNameChars - 1] != 0) __builtin_trap();
  return 0;
}
