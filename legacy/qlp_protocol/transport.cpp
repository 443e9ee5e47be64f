#include "legacy/qlp_protocol/transport.h"

#include <cstring>

namespace qlp {

bool ContainsHandshake(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i + kHandshakeLength <= n; ++i)
    if (!std::memcmp(bytes + i, kHandshakeText, kHandshakeLength)) return true;
  return false;
}

}  // namespace qlp
