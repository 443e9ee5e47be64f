// The report and reply decoders over arbitrary payloads. Input: a message (header, type,
// device id, payload). Each decoder gets the payload in a buffer of exactly its size, so a
// read past it is caught; then the message goes through the frame layer as a unit sends it.
#include "plugins/protocol/records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/crc16.h"

namespace {
int KN_CDECL Sink(ProtocolContext*, int code, const void* data, int length) {
  // Touch every byte handed over, and the extra block a position record refers to.
  volatile uint8_t x = 0;
  if (data)
    for (int i = 0; i < length; ++i) x = x ^ static_cast<const uint8_t*>(data)[i];
  if ((code == EvtPositionReport || code == EvtStoredPosition) && data && length == int(kn::pos::Size)) {
    const auto* rec = static_cast<const kn::PositionRecord*>(data);
    const uint8_t* extra = kn::GetExtraData(*rec);
    if (extra)
      for (int i = 0; i < kn::Get16(rec->bytes + kn::pos::ExtraLength); ++i) x = x ^ extra[i];
  }
  return x;
}

bool NeedsEscape(uint8_t b) { return b == 0x01 || b == 0x04 || b == 0x10 || b == 0x11 || b == 0x13; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6 || size > kMaxMessage - 2) return 0;
  ProtocolContext* c = ProtocolCreate(Sink, nullptr, nullptr, nullptr);
  c->header = data[0];
  c->deviceId = kn::Get32(data + 2);
  const std::vector<uint8_t> payload(data + 6, data + size);
  const int n = int(payload.size());
  // Device information first: it sets the capability bytes the position decoder reads.
  kn::DeliverDeviceInfo(c, payload.data(), n);
  kn::DeliverPositionReport(c, payload.data(), n);
  kn::DecodeStoredPositions(c, payload.data(), n);
  kn::DecodeWaypointBlock(c, payload.data(), n);
  kn::DecodeAccessoryIds(c, payload.data(), n);
  kn::DecodeTestReply(c, payload.data(), n);

  std::vector<uint8_t> frame{0x01};
  auto put = [&frame](uint8_t b) {
    if (NeedsEscape(b)) {
      frame.push_back(0x10);
      frame.push_back(uint8_t(b + 0x20));
    } else {
      frame.push_back(b);
    }
  };
  uint8_t head = data[0];
  if (head >= 0xB0 && head <= 0xBF) head = 0xA0;  // no key here: keep it a plain frame
  put(head);
  for (size_t i = 1; i < size; ++i) put(data[i]);
  std::vector<uint8_t> message(data, data + size);
  message[0] = head;
  const uint16_t crc = kn::Crc16Xmodem(message.data(), message.size());
  put(uint8_t(crc));
  put(uint8_t(crc >> 8));
  frame.push_back(0x04);
  ProtocolFeed(c, frame.data(), int(frame.size()));
  ProtocolDestroy(c);
  return 0;
}
