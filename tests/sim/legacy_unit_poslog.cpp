/*
 * Builds position payloads whose fields depend on a counter, so a test can tell the reports apart,
 * sends them live or hands them over as log parts, and reads back how they were answered.
 */
#include "tests/sim/legacy_unit_poslog.h"

#include "common/bytes.h"

namespace kn_sim {

std::vector<uint8_t> PositionReport(uint16_t counter) {
  std::vector<uint8_t> r(22, 0);
  r[0] = 0x01;
  kn::Put16(&r[2], counter);
  kn::Put32(&r[8], uint32_t(-23000000 - int32_t(counter)));
  kn::Put32(&r[12], uint32_t(-46600000));
  // Keeps the low byte, so counter 300 gives 44.
  r[20] = uint8_t(counter);  // speed
  return r;
}

std::vector<std::vector<uint8_t>> LogParts(const std::vector<uint16_t>& counters) {
  std::vector<std::vector<uint8_t>> parts;
  for (uint16_t c : counters) parts.push_back(PositionReport(c));
  return parts;
}

void SendPositionReport(LegacyUnit& unit, uint16_t counter) { unit.SendFrame('1', PositionReport(counter)); }

std::vector<uint8_t> AnswersSince(LegacyUnit& unit, size_t from) {
  std::vector<uint8_t> out;
  const std::vector<LegacySeen> frames = unit.Frames();
  for (size_t i = from; i < frames.size(); ++i) {
    if (frames[i].command == 0x02) out.push_back(0);
    // A NAK without a reason byte adds nothing, so the result can be shorter than the number of
    // answers.
    if (frames[i].command == 0x03 && !frames[i].payload.empty()) out.push_back(frames[i].payload[0]);
  }
  return out;
}

}  // namespace kn_sim
