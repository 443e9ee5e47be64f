#include "plugins/uartlink/uart_rules.h"

namespace kn::uart {

int PortNumberFromData(const char16_t* data, size_t count) {
  if (!data) return 0;
  size_t i = 3;
  if (count <= i) return 0;
  for (size_t k = 0; k < i; ++k)
    if (data[k] == 0) return 0;
  int value = 0;
  bool any = false;
  for (; i < count && data[i] >= u'0' && data[i] <= u'9'; ++i) {
    value = value * 10 + int(data[i] - u'0');
    any = true;
    if (value > kMaxPortNumber) return 0;
  }
  return any ? value : 0;
}

bool ReplyHasOk(const uint8_t* reply, size_t length) {
  if (!reply) return false;
  for (size_t i = 0; i + 1 < length; ++i)
    if (reply[i] == 'O' && reply[i + 1] == 'K') return true;
  return false;
}

}  // namespace kn::uart
