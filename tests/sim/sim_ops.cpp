/*
 * Answers a console's device operations on behalf of a simulated unit and records what was asked.
 * The unit offers a frame to Handle while holding its own lock; the configured switches are looked
 * at first, then the frame type picks the answer, which goes back through the unit's reply calls.
 * False hands the frame back to the unit's own handling. Recorded passwords, actions, ids and port
 * data share one mutex with the accessors that copy them out.
 */
#include "tests/sim/sim_ops.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/bytes.h"

namespace kn_sim {
namespace {
void Text(std::vector<uint8_t>* p, const std::string& t) {
  p->push_back(uint8_t(t.size()));
  p->insert(p->end(), t.begin(), t.end());
}
void U16(std::vector<uint8_t>* p, uint16_t v) {
  p->push_back(uint8_t(v));
  p->push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>* p, uint32_t v) {
  U16(p, uint16_t(v));
  U16(p, uint16_t(v >> 16));
}
}  // namespace

bool SimOps::In(const std::vector<uint8_t>& set, uint8_t type) const {
  return std::find(set.begin(), set.end(), type) != set.end();
}

void SimOps::Identity(SimUnit& unit) {
  const UnitConfig& c = unit.Config();
  std::vector<uint8_t> r;
  uint32_t mask = 0;
  // Bits 0, 1 and 4 to 14 give 0x7FF3. The fields below must follow in rising bit order, one per
  // set bit, since the mask alone says which are present.
  for (int i : {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}) mask |= 1u << i;
  U32(&r, mask);
  Text(&r, c.text0);
  Text(&r, c.text1);
  r.push_back(config_.value4);
  r.push_back(config_.hardware);
  r.push_back(c.deviceType);
  r.push_back(config_.hasPassword ? 1 : 0);
  Text(&r, config_.text8);
  r.push_back(6);
  r.insert(r.end(), config_.blAddress, config_.blAddress + 6);
  r.push_back(16);
  r.insert(r.end(), c.key, c.key + 16);
  U32(&r, config_.value11);
  r.push_back(config_.status);
  Text(&r, config_.text13);
  Text(&r, config_.text14);
  unit.Reply(0x50, r);
  // Comes after the reply: a request in the clear gets its key in the clear, and encryption starts
  // with the next frame.
  unit.StartEncrypting();
}

bool SimOps::Handle(SimUnit& unit, const Seen& f) {
  const std::vector<uint8_t>& p = f.payload;
  // Noted before the ignore and refuse checks, so a type in those lists still asks for the drop; 0
  // switches this off.
  if (config_.dropOn && f.type == config_.dropOn) drop_ = true;
  if (In(config_.ignore, f.type)) return true;
  if (f.type != 0x50 && In(config_.refuse, f.type)) {
    unit.NakFrame('R', f.crc);
    return true;
  }
  switch (f.type) {
    case 0x50:
      Identity(unit);
      return true;
    case 0x52: {
      std::string given;
      // The length byte is capped by what arrived: {4, '1', '2'} gives "12" instead of reading
      // past the end.
      if (!p.empty()) given.assign(p.begin() + 1, p.begin() + 1 + std::min<size_t>(p[0], p.size() - 1));
      {
        std::lock_guard<std::mutex> g(mu_);
        passwords_.push_back(given);
      }
      // A wrong password is a refusal of its own; 'V' would tell of a password reset.
      if (given == unit.Config().password)
        unit.AckFrame(f.crc);
      else
        unit.NakFrame('P', f.crc);
      return true;
    }
    case 0x51:
      if (p.size() >= 4) clock_ = kn::Get32(p.data());
      ++clockSets_;
      unit.AckFrame(f.crc);
      return true;
    case 0x33:
    case 0x34:
    case 0x35: {
      // Sleeps before taking mu_, so the accessors stay usable, but the caller holds the unit's
      // lock and Output waits meanwhile.
      if (config_.actionDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(config_.actionDelayMs));
      std::lock_guard<std::mutex> g(mu_);
      actions_.push_back(f.type == 0x33 ? (p.empty() ? 0 : p[0]) : f.type);
      unit.AckFrame(f.crc);
      return true;
    }
    case 0x3C:
      // Without the stall switch the unit's own stored-report code answers.
      if (!config_.stall || p.size() < 5 || p[0] != 6) return false;
      {
        // Records, but none at the index asked for.
        std::vector<uint8_t> r = {6, 1};
        std::vector<uint8_t> rep = unit.StoredReport(uint16_t(kn::Get16(p.data() + 1) + 1000));
        U16(&r, uint16_t(rep.size()));
        r.insert(r.end(), rep.begin(), rep.end());
        unit.Reply(0x3C, r);
      }
      return true;
    case 0x2F:
      if (p.size() >= 3 && p[0] == 0) {
        uint16_t start = kn::Get16(p.data() + 1);
        // At most 35 records a block: with 40 in total, start 35 gives 5 and start 40 gives an
        // empty block.
        uint16_t n = start < config_.waypointTotal ? uint16_t(std::min(35, config_.waypointTotal - start)) : 0;
        std::vector<uint8_t> r = {1};
        U16(&r, config_.waypointTotal);
        U16(&r, 7);
        // Stalled, the block claims to start one past the index asked for.
        U16(&r, config_.stall ? uint16_t(start + 1) : start);
        U16(&r, n);
        for (uint16_t i = 0; i < n; ++i) {
          uint8_t rec[28] = {};
          kn::Put32(rec, 100u + start + i);
          r.insert(r.end(), rec, rec + 28);
        }
        unit.Reply(0x2F, r);
      } else {
        unit.AckFrame(f.crc);
      }
      return true;
    case 0x27:
      if (p.size() >= 4 && p[0] == 0x20) {
        uint32_t start = kn::Get16(p.data() + 2);
        uint32_t n = start < config_.accessoryIds ? std::min<uint32_t>(100, config_.accessoryIds - start) : 0;
        if (config_.stall) n = 0, start = 0;
        std::vector<uint8_t> r = {0x21, 0};
        U16(&r, uint16_t(start));
        U16(&r, uint16_t(n));
        for (uint32_t i = 0; i < n; ++i) U32(&r, 1000 + start + i);
        unit.Reply(0x27, r);
      } else {
        if (p.size() >= 4 && p[0] == 0x22) {
          std::lock_guard<std::mutex> g(mu_);
          const uint16_t n = kn::Get16(p.data() + 2);
          // Stops at the last whole id: 14 bytes claiming 3 ids yield 2, as the third would need
          // 16. Ids from successive chunks are appended.
          for (uint16_t i = 0; i < n && 4 + 4 * size_t(i) + 4 <= p.size(); ++i)
            written_.push_back(kn::Get32(p.data() + 4 + 4 * i));
        }
        unit.AckFrame(f.crc);
      }
      return true;
    case 0x3F:
      if (p.size() >= 3 && p[0] == 0x24) {
        std::lock_guard<std::mutex> g(mu_);
        const uint16_t n = kn::Get16(p.data() + 1);
        rs232_.assign(p.begin() + 3, p.begin() + 3 + std::min<size_t>(n, p.size() - 3));
      }
      unit.AckFrame(f.crc);
      return true;
    default:
      return false;
  }
}

std::vector<std::string> SimOps::Passwords() const {
  std::lock_guard<std::mutex> g(mu_);
  return passwords_;
}
std::vector<uint32_t> SimOps::AccessoryIdsWritten() const {
  std::lock_guard<std::mutex> g(mu_);
  return written_;
}
std::vector<uint8_t> SimOps::Rs232Received() const {
  std::lock_guard<std::mutex> g(mu_);
  return rs232_;
}
std::vector<uint8_t> SimOps::ActionsSeen() const {
  std::lock_guard<std::mutex> g(mu_);
  return actions_;
}

}  // namespace kn_sim
