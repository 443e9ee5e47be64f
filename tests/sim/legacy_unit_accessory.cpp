/*
 * Answers accessory, expander, output and pause frames ahead of the responder that was installed
 * before it. Own decides under this object's m_ and returns true once a frame is dealt with;
 * Answer passes the others to next_ after that lock is released. The unit calls in with its own
 * lock held, so code holding this m_ must not call the unit.
 */
#include "tests/sim/legacy_unit_accessory.h"

#include "common/bytes.h"

namespace kn_sim {

// The earlier responder must be fetched before SetResponder replaces it. The new one captures
// this, so the object must stay alive as long as the unit can call it.
LegacyAccessoryUnit::LegacyAccessoryUnit(LegacyUnit& unit) : next_(unit.Responder()) {
  unit.SetResponder([this](const LegacySeen& f, LegacyAnswers& out) { return Answer(f, out); });
}

void LegacyAccessoryUnit::SetAccessory(const std::vector<uint8_t>& record) {
  std::lock_guard<std::mutex> l(m_);
  record_ = record;
}
void LegacyAccessoryUnit::SetResult(uint8_t result) {
  std::lock_guard<std::mutex> l(m_);
  result_ = result;
}
std::vector<LegacyAccessoryUnit::ConfigWrite> LegacyAccessoryUnit::Writes() {
  std::lock_guard<std::mutex> l(m_);
  return writes_;
}
void LegacyAccessoryUnit::SetMask(uint8_t device, uint8_t mask) {
  std::lock_guard<std::mutex> l(m_);
  masks_[device] = mask;
}
uint8_t LegacyAccessoryUnit::Mask(uint8_t device) {
  std::lock_guard<std::mutex> l(m_);
  return masks_[device];
}
void LegacyAccessoryUnit::Refuse(uint8_t subCommand) {
  std::lock_guard<std::mutex> l(m_);
  refused_.insert(subCommand);
}
void LegacyAccessoryUnit::RefusePause() {
  std::lock_guard<std::mutex> l(m_);
  refusePause_ = true;
}

bool LegacyAccessoryUnit::Answer(const LegacySeen& f, LegacyAnswers& out) {
  if (Own(f, out)) return true;
  return next_ && next_(f, out);
}

bool LegacyAccessoryUnit::Own(const LegacySeen& f, LegacyAnswers& out) {
  std::lock_guard<std::mutex> l(m_);
  const std::vector<uint8_t>& p = f.payload;
  const std::vector<uint8_t> ack = {uint8_t(f.crc), uint8_t(f.crc >> 8)};
  const std::vector<uint8_t> nak = {0x52, uint8_t(f.crc), uint8_t(f.crc >> 8)};
  if (f.command == '+') {
    out.push_back({uint8_t(refusePause_ ? 0x03 : 0x02), refusePause_ ? nak : ack});
    return true;
  }
  if (p.empty()) return false;
  if (f.command == '=' && p[0] == 4) {
    // The exact size also keeps the 4-byte target read at p[1] within the payload.
    if (p.size() != 21) return false;
    out.push_back({0x02, ack});
    // Only the accessory named by the target answers.
    if (record_.size() >= 12 && kn::Get32(&p[1]) == kn::Get32(&record_[8])) {
      std::vector<uint8_t> reply = {6, uint8_t(record_.size())};
      reply.insert(reply.end(), record_.begin(), record_.end());
      out.push_back({'=', reply});
    }
    return true;
  }
  if (f.command == '=' && p[0] == 5) {
    // Seven bytes precede the data, so p[2] = 16 requires a payload of 23.
    if (p.size() < 7 || p.size() != size_t(7) + p[2]) return false;
    ConfigWrite w;
    w.apply = p[1];
    w.length = p[2];
    w.address = kn::Get32(&p[3]);
    w.bytes.assign(p.begin() + 7, p.end());
    writes_.push_back(w);
    out.push_back({0x02, ack});
    // A write with apply 0 is recorded and acknowledged but gets no result frame.
    if (w.apply) out.push_back({'=', {7, result_}});
    return true;
  }
  if (f.command != '3') return false;
  const uint8_t sub = p[0];
  static const std::set<uint8_t> kOutputs = {32, 50, 51, 59, 70, 87, 126, 127};
  if (!kOutputs.count(sub)) return false;
  // Checked before the mask handling, so a refused mask write changes nothing.
  if (refused_.count(sub)) {
    out.push_back({0x03, nak});
    return true;
  }
  if (sub == 127) {
    if (p.size() != 3) return false;
    if (p[2] == 0) {  // a read: the mask comes back as a '3' frame
      out.push_back({'3', {p[1], masks_[p[1]]}});
      return true;
    }
    // The mask is the high nibble: 0x51 stores 5, and 0x01 stores 0, whereas 0x00 would have been
    // a read.
    masks_[p[1]] = uint8_t(p[2] >> 4);
  }
  out.push_back({0x02, ack});
  return true;
}

}  // namespace kn_sim
