/*
 * Turns raw registry bytes into text and the digits from its fourth character on into a port
 * number.
 */
#include "common/serial_comm.h"

#include <cstring>

namespace kn {

std::u16string SerialCommText(const uint8_t* bytes, size_t size) {
  std::u16string text;
  if (!bytes) return text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit;
    // An odd last byte is left out by the loop bound.
    std::memcpy(&unit, bytes + i, 2);
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

int SerialPortNumber(const std::u16string& data) {
  int value = 0;
  size_t i = 3;
  for (; i < data.size() && data[i] >= u'0' && data[i] <= u'9'; ++i) {
    value = value * 10 + int(data[i] - u'0');
    // Checked per digit, so value * 10 + 9 stays below 100 million and fits an int.
    if (value > kMaxSerialPortNumber) return 0;
  }
  return i > 3 ? value : 0;
}

}  // namespace kn
