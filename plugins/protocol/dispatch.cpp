#include "common/bytes.h"
#include "plugins/protocol/parameter_image.h"
#include "plugins/protocol/protocol.h"

namespace kn {

// Every decoder reads only the payload it was given.
void DispatchMessage(ProtocolContext* c, int n) {
  const uint8_t* p = c->receive;
  switch (c->receivedType) {
    case MsgAck:
      if (n >= 2) Emit(c, EvtAck, p, 2);
      break;
    case MsgNak:
      if (n >= 3) Emit(c, EvtNak, p, 3);
      break;
    case 0x29:
      ReadParameterSet(c, p, n);
      break;
    case 0x2A:
      Emit(c, EvtPoll2A, nullptr, 0);
      break;
    case 0x53:
      Emit(c, EvtPoll53, nullptr, 0);
      break;
    case 0x54:
      if (n >= 1 && p[0] == 3) Emit(c, EvtGpsFieldTestData, p + 1, n - 1);
      break;
    default:
      break;
  }
}

}  // namespace kn
