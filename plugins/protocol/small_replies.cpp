// Small replies: stored-position range, waypoint blocks, accessory ids, self-test results.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plugins/protocol/records.h"

namespace kn {

void DecodeStoredPositionRange(ProtocolContext* c, const uint8_t* p, int n) {
  if (n >= 5) Emit(c, EvtStoredPositionRange, p + 1, 4);
}

void DecodeWaypointBlock(ProtocolContext* c, const uint8_t* p, int n) {
  if (n < 1 || p[0] != 1) return;
  const size_t body = size_t(n - 1);
  // Without its head (total, group, start, count) a block would read as an empty list.
  if (body < offsetof(WaypointBlock, records)) return;
  uint8_t block[sizeof(WaypointBlock)] = {};
  const size_t copied = std::min(body, sizeof block);
  std::memcpy(block, p + 1, copied);
  // The count never claims more records than arrived, nor more than the block holds.
  const size_t held = (copied - offsetof(WaypointBlock, records)) / kWaypointRecordSize;
  const size_t count = std::min<size_t>(Get16(block + offsetof(WaypointBlock, count)), held);
  Put16(block + offsetof(WaypointBlock, count), uint16_t(count));
  Emit(c, EvtWaypointBlock, block, int(sizeof block));
}

void DecodeAccessoryIds(ProtocolContext* c, const uint8_t* p, int n) {
  // Without the count the reply could pass for the empty block that ends a read.
  if (n < 6 || p[0] != 0x21) return;
  const size_t held = size_t(n - 6) / 4;
  const size_t count = std::min<size_t>(Get16(p + 4), held);
  std::vector<uint8_t> block(kAccessoryIdsOffset + 4 * count);
  Put32(block.data(), uint32_t(count));
  Put32(block.data() + 4, p[1]);
  if (count) std::memcpy(block.data() + kAccessoryIdsOffset, p + 6, 4 * count);
  Emit(c, EvtAccessoryIds, block.data(), int(block.size()));
}

void DecodeTestReply(ProtocolContext* c, const uint8_t* p, int n) {
  if (n < 2) return;
  const uint8_t status = p[1];
  uint8_t word[4];
  Put32(word, status);
  switch (p[0]) {
    case 0x20: {
      if (status != 0) {
        Emit(c, EvtTestIdentity, word, 4);
        break;
      }
      // Data from byte 4: u8 length, text, u32 value A, u8 value B; taken as far as received.
      TestIdentityRecord rec;
      std::memset(&rec, 0, sizeof rec);
      rec.deviceId = c->deviceId;
      size_t at = 4;
      const size_t end = size_t(n);
      if (at < end) {
        const size_t len = p[at++];
        if (at + len <= end) {
          if (len < sizeof rec.text) std::memcpy(rec.text, p + at, len);
          at += len;
          if (at + 4 <= end) {
            rec.valueA = Get32(p + at);
            at += 4;
            if (at < end) rec.valueB = p[at];
          }
        }
      }
      Emit(c, EvtTestIdentity, &rec, int(sizeof rec));
      break;
    }
    case 0x21:
      Emit(c, EvtTestGsr, word, 4);
      break;
    case 0x22:
      Emit(c, EvtTestIo, word, 4);
      break;
    case 0x23:
      Emit(c, EvtTestRs232, word, 4);
      break;
    case 0x24:
      Emit(c, EvtTestGps, word, 4);
      break;
    case 0x26:
      Emit(c, EvtTest433, word, 4);
      break;
    case 0x27:
      if (n >= 6) Emit(c, EvtTestGprs, p + 4, 2);
      break;
    case 0x28:
      if (n >= 8) Emit(c, EvtTestTemperature, p + 4, 4);
      break;
    case 0x29:
      if (n >= 8) Emit(c, EvtTestVoltage, p + 4, 4);
      break;
    default:
      break;  // 0x25 and unknown sub-codes have no event
  }
}

}  // namespace kn
