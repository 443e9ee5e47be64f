#pragma once
// The position side of a simulated legacy unit: its live reports and its log as parts the
// file side serves ('<' reads), and the library's answers to what the unit sent.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

// One report payload ('1') with this counter; a log part holds the same bytes.
std::vector<uint8_t> PositionReport(uint16_t counter);
// One log part per counter, oldest first.
std::vector<std::vector<uint8_t>> LogParts(const std::vector<uint16_t>& counters);
// The unit sends a live report.
void SendPositionReport(LegacyUnit& unit, uint16_t counter);

// The library's answers among the frames from index `from` on: 0 for an ACK, else the
// NAK's reason byte.
std::vector<uint8_t> AnswersSince(LegacyUnit& unit, size_t from);

}  // namespace kn_sim
