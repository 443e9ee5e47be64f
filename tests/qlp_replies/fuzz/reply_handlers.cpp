// Each reply handler on a payload of exactly the size that arrived: byte 0 the command,
// bytes 1-2 the pending key, byte 3 the markers' state, the rest the payload.
#include <cstdint>
#include <vector>

#include "fuzz_link.h"
#include "legacy/qlp_protocol/param_write.h"
#include "legacy/qlp_protocol/reply_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static FuzzLink* link = new FuzzLink();  // markers carry on between inputs, as on a link
  link->pending = uint16_t(data[1] | (data[2] << 8));
  link->kind = (data[3] & 1) ? qlp::LKIND_COORDINATOR : qlp::LKIND_UART;
  if (data[3] & 2) link->markers.groupFromSequence = true;
  if (data[3] & 4) link->markers.currentGroup = qlp::kIdentityGroup;
  if (data[3] & 8) qlp::BeginParameterWrite(link->markers, data[3] >> 4);
  if (data[3] & 0x80) qlp::ResetReplyState(*link);
  std::vector<uint8_t> payload(data + 4, data + size);
  qlp::ReceivedFrame f{0xA0, data[0], 0, payload.data(), uint32_t(payload.size()), 0};
  qlp::ReplyOutcome out;
  qlp::DispatchReply(*link, f, out);
  CheckOutcome(*link, out);
  return 0;
}
