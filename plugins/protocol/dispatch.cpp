/*
 * Routes a message by its type byte once ReceiveFrame has verified it, decrypted it if needed and
 * moved its payload to the start of c->receive. Simple messages become events here, others go to
 * their decoders, and unknown types are dropped.
 */
#include "common/bytes.h"
#include "plugins/protocol/parameter_image.h"
#include "plugins/protocol/protocol.h"
#include "plugins/protocol/records.h"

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
    case 0x50:
      DeliverDeviceInfo(c, p, n);
      break;
    case 0x31:
      DeliverPositionReport(c, p, n);
      break;
    case 0x3C:
      // The first byte picks the decoder. The payload may be empty, so n is tested before p[0] is
      // read.
      if (n >= 1 && p[0] == 5) DecodeStoredPositionRange(c, p, n);
      if (n >= 1 && p[0] == 6) DecodeStoredPositions(c, p, n);
      break;
    case 0x2F:
      DecodeWaypointBlock(c, p, n);
      break;
    case 0x27:
      DecodeAccessoryIds(c, p, n);
      break;
    case 0x55:
      DecodeTestReply(c, p, n);
      break;
    default:
      break;
  }
}

}  // namespace kn
