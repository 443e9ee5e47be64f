/*
 * Answers recorder frames for a simulated unit and keeps what arrived, so a test can look at it
 * afterwards. The constructor routes the unit's frames into Answer, which logs a recorder frame
 * before replying, so refused kinds show up in Actions too. The setters, the getters and Answer
 * share one mutex.
 */
#include "tests/sim/legacy_unit_dvr.h"

namespace kn_sim {

LegacyDvrUnit::LegacyDvrUnit(LegacyUnit& unit) : unit_(unit) {
  unit_.SetResponder([this](const LegacySeen& f, LegacyAnswers& out) { return Answer(f, out); });
}
// The installed lambda holds this, so it has to go before the members do.
LegacyDvrUnit::~LegacyDvrUnit() { unit_.SetResponder(nullptr); }

void LegacyDvrUnit::SetSettingsData(const std::vector<uint8_t>& fields) {
  std::lock_guard<std::mutex> g(m_);
  fields_ = fields;
}

void LegacyDvrUnit::RefuseKind(uint8_t kind) {
  std::lock_guard<std::mutex> g(m_);
  refused_.insert(kind);
}

std::vector<LegacyDvrUnit::Action> LegacyDvrUnit::Actions() {
  std::lock_guard<std::mutex> g(m_);
  return actions_;
}

std::vector<std::vector<uint8_t>> LegacyDvrUnit::WriteSteps() {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::vector<uint8_t>> steps;
  for (const Action& a : actions_)
    if (a.kind == 5) steps.push_back(a.rest);
  return steps;
}

bool LegacyDvrUnit::Answer(const LegacySeen& f, LegacyAnswers& out) {
  // Recorder frames start 0x20 0x23, then the kind.
  if (f.command != 'A' || f.payload.size() < 3 || f.payload[0] != 0x20 || f.payload[1] != 0x23) return false;
  std::lock_guard<std::mutex> g(m_);
  const uint8_t kind = f.payload[2];
  actions_.push_back({kind, std::vector<uint8_t>(f.payload.begin() + 3, f.payload.end())});
  if (kind == 7) {
    // The length counts its own four bytes: 10 field bytes give 14, sent as 0E 00 00 00.
    const uint32_t n = uint32_t(4 + fields_.size());
    std::vector<uint8_t> p = {0x20, 0x23, 7, 0, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    p.insert(p.end(), fields_.begin(), fields_.end());
    out.push_back({'A', p});
    return true;
  }
  out.push_back({'A', {0x20, 0x23, 0, uint8_t(refused_.count(kind) ? 1 : 0)}});
  return true;
}

}  // namespace kn_sim
