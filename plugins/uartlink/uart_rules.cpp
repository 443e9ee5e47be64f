/*
 * Accepts a reply holding adjacent capitals O and K anywhere, with no terminator needed.
 */
#include "plugins/uartlink/uart_rules.h"

namespace kn::uart {

bool ReplyHasOk(const uint8_t* reply, size_t length) {
  if (!reply) return false;
  for (size_t i = 0; i + 1 < length; ++i)
    if (reply[i] == 'O' && reply[i + 1] == 'K') return true;
  return false;
}

}  // namespace kn::uart
