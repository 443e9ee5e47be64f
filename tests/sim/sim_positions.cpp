/*
 * Builds position reports on demand and serves them from a ring of indexes; the ring holds no
 * report bytes, as the same index and content give the same report. Handle answers live requests,
 * the clear command, the range query and list reads, and leaves other frames to the unit. One
 * mutex guards the ring, counters and live content, another the gate that can hold back answers.
 * The gate is waited on before the first mutex is taken, so the accessors work during a hold.
 */
#include "tests/sim/sim_positions.h"

namespace kn_sim {
namespace {

void Put16(std::vector<uint8_t>* p, uint16_t v) {
  p->push_back(uint8_t(v));
  p->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* p, uint32_t v) {
  Put16(p, uint16_t(v));
  Put16(p, uint16_t(v >> 16));
}
void Block(std::vector<uint8_t>* r, uint8_t type, const std::vector<uint8_t>& data) {
  r->push_back(type);
  Put16(r, uint16_t(data.size()));
  r->insert(r->end(), data.begin(), data.end());
}
// Days since 2000-01-01 start at bit 17, hours at bit 12, minutes at bit 6, seconds at bit 0; 24
// years of 365 days plus 6 leap days make 8766.
constexpr uint32_t kPackedNoon = (uint32_t(8766) << 17) | (12u << 12) | (30u << 6) | 15u;  // 2024-01-01 12:30:15

}  // namespace

std::vector<uint8_t> PositionReport(uint16_t sequence, const ReportContent& c) {
  std::vector<uint8_t> r;
  uint8_t blocks = 0;
  if (c.cells) ++blocks;
  // Must equal the number of Block calls under c.blocks below: types 5, 6, 7, 8, 9 and 18.
  if (c.blocks) blocks += 6;
  r.push_back(uint8_t((c.extra.empty() ? 0 : 0x02) | (blocks ? 0x10 : 0)));  // content flags
  r.push_back(0);                                                            // option flags
  Put16(&r, sequence);
  Put32(&r, kPackedNoon);
  Put32(&r, uint32_t(int32_t(-23550520)));   // latitude
  Put32(&r, uint32_t(int32_t(-46633309)));   // longitude
  Put32(&r, 0x00008001u);                    // status word: fix
  r.push_back(uint8_t(40 + sequence % 50));  // speed
  r.push_back(0);                            // item byte
  if (!c.extra.empty()) {
    Put16(&r, uint16_t(c.extra.size()));
    r.insert(r.end(), c.extra.begin(), c.extra.end());
  }
  if (!blocks) return r;
  r.push_back(blocks);
  if (c.cells) {
    std::vector<uint8_t> d = {2};
    Put32(&d, 77);
    d.push_back(5);
    // An entry takes 11 bytes after a 6-byte head, so 2 cells make a block of 28 bytes.
    for (uint8_t i = 0; i < c.cells; ++i) {
      Put32(&d, 1000u + i);  // cell id
      Put32(&d, 0);
      Put16(&d, 724);  // rest of the entry
      d.push_back(uint8_t(60 + i));
    }
    Block(&r, 2, d);
  }
  if (c.blocks) {
    Block(&r, 5, {0xC1, 0xFD, 0xFF, 4, 0, 5, 0, 60, 0, 0});  // an accelerating event
    Block(&r, 6, {3, 4, 0xA1, 0, 90, 50, 0x10, 0x27, 0});    // a speed delta
    std::vector<uint8_t> s;
    Put32(&s, (1u << 1) | (1u << 30));
    Put32(&s, 0);
    Put32(&s, 0);
    Put16(&s, 60);  // bit 1
    s.insert(s.end(), {9, 4, 0x12, 0x34, 0xAB, 0xCD});
    Block(&r, 7, s);
    std::vector<uint8_t> ranges;
    Put32(&ranges, kPackedNoon);
    Put32(&ranges, kPackedNoon);
    ranges.insert(ranges.end(), {10, 2, 5, 0, 7, 0, 0, 0});
    Block(&r, 8, ranges);
    std::vector<uint8_t> accel = {1, 0x0A};
    for (int k = 0; k < 7; ++k) Put16(&accel, uint16_t(k + 1));
    Block(&r, 9, accel);
    std::vector<uint8_t> track;
    Put32(&track, uint32_t(int32_t(-1500000)));
    Put32(&track, 2500000);
    track.insert(track.end(), {33, 1, 0xFF, 2, 90});
    Block(&r, 18, track);
  }
  return r;
}

void SimPositionStore::SetRing(uint16_t first, uint16_t end) {
  std::lock_guard<std::mutex> g(mu_);
  first_ = first;
  end_ = end;
}

void SimPositionStore::SetLiveContent(const ReportContent& c) {
  std::lock_guard<std::mutex> g(mu_);
  live_ = c;
}

void SimPositionStore::Hold() {
  std::lock_guard<std::mutex> g(gateLock_);
  held_ = true;
}

void SimPositionStore::Open() {
  {
    std::lock_guard<std::mutex> g(gateLock_);
    held_ = false;
  }
  gate_.notify_all();
}

// The predicate covers spurious wakeups and an Open that came before the wait; when nothing is
// held this returns at once.
void SimPositionStore::WaitOpen() {
  std::unique_lock<std::mutex> g(gateLock_);
  gate_.wait(g, [&] { return !held_; });
}

bool SimPositionStore::Handle(SimUnit& unit, const Seen& f) {
  const std::vector<uint8_t>& p = f.payload;
  const bool waits = (f.type == 0x33 && p.size() == 1 && p[0] == 0x24) || (f.type == 0x3C && !p.empty() && p[0] == 6);
  // The unit's lock is held here as well, so Open must come from another thread that is not itself
  // waiting on the unit.
  if (waits) WaitOpen();
  std::lock_guard<std::mutex> g(mu_);
  if (f.type == 0x31) {  // a position asked for: a live report answers it
    ++requests_;
    unit.Reply(0x31, PositionReport(liveSequence_++, live_));
    return true;
  }
  if (f.type == 0x33 && p.size() == 1 && p[0] == 0x24) {  // clear the stored positions
    ++clears_;
    // Empties the ring by moving its start up to its end, so a later range query reports the same
    // index twice.
    first_ = end_;
    unit.AckFrame(f.crc);
    return true;
  }
  if (f.type != 0x3C || p.empty()) return false;
  if (p[0] == 5) {
    std::vector<uint8_t> r = {5};
    Put16(&r, first_);
    Put16(&r, end_);
    unit.Reply(0x3C, r);
    return true;
  }
  if (p[0] == 6 && p.size() >= 5) {
    uint16_t at = uint16_t(p[1] | (p[2] << 8));
    const uint16_t stop = uint16_t(p[3] | (p[4] << 8));
    // Unsigned 16-bit distances from first_ make the wrap work: with a ring of 65530 to 4 the
    // length is 10, index 2 lies at distance 8 and is stored, index 4 at distance 10 is not.
    auto stored = [&](uint16_t i) { return uint16_t(i - first_) < uint16_t(end_ - first_); };
    std::vector<uint8_t> r = {6, 0};
    uint8_t count = 0;
    // stop is exclusive, and ++at wraps from 65535 to 0. An index outside the ring ends the list,
    // so the count can be 0.
    for (; at != stop && stored(at) && count < 5; ++at, ++count) {
      std::vector<uint8_t> rep = PositionReport(at, ReportContent{});
      Put16(&r, uint16_t(rep.size()));
      r.insert(r.end(), rep.begin(), rep.end());
    }
    r[1] = count;
    unit.Reply(0x3C, r);
    return true;
  }
  return false;
}

size_t SimPositionStore::Requests() {
  std::lock_guard<std::mutex> g(mu_);
  return requests_;
}
size_t SimPositionStore::Clears() {
  std::lock_guard<std::mutex> g(mu_);
  return clears_;
}
uint16_t SimPositionStore::First() {
  std::lock_guard<std::mutex> g(mu_);
  return first_;
}
uint16_t SimPositionStore::End() {
  std::lock_guard<std::mutex> g(mu_);
  return end_;
}

}  // namespace kn_sim
