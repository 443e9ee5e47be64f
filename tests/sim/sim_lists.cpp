/*
 * Serves the waypoint and id lists in pages, takes new ones in parts, and streams made-up position
 * sentences from a thread of its own. Handle changes and reads the lists under mu_, and the
 * setters and getters use the same lock. For the stream, Handle only sets streaming_ and starts
 * the thread at the first request; Stream polls the flag and sends. StopStream ends the thread for
 * good and must run before the object or the unit goes away.
 */
#include "tests/sim/sim_lists.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/bytes.h"

namespace kn_sim {
namespace {
void U16(std::vector<uint8_t>* p, uint16_t v) {
  p->push_back(uint8_t(v));
  p->push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>* p, uint32_t v) {
  U16(p, uint16_t(v));
  U16(p, uint16_t(v >> 16));
}
// The checksum is the XOR of the characters between $ and *, as two hex digits: the body AB gives
// 41 ^ 42 = 03. A body over 153 characters would be cut, since the frame around it and the closing
// zero take 7 of the 160.
std::string Sentence(const char* body) {
  uint8_t sum = 0;
  for (const char* c = body; *c; ++c) sum ^= uint8_t(*c);
  char s[160];
  std::snprintf(s, sizeof s, "$%s*%02X\r\n", body, sum);
  return s;
}
}  // namespace

// Destroying a thread that can still be joined would end the program, and this one uses the
// object's members.
SimUnitLists::~SimUnitLists() { StopStream(); }

void SimUnitLists::SetWaypoints(const std::vector<kn::WaypointRecord>& list, uint16_t group) {
  std::lock_guard<std::mutex> g(mu_);
  waypoints_ = list;
  group_ = group;
}
void SimUnitLists::SetIds(const std::vector<uint32_t>& ids) {
  std::lock_guard<std::mutex> g(mu_);
  ids_ = ids;
}
std::vector<uint8_t> SimUnitLists::WaypointBytes() const {
  std::lock_guard<std::mutex> g(mu_);
  return kn::EncodeNwp(waypoints_.data(), waypoints_.size());
}
uint16_t SimUnitLists::ActiveGroup() const {
  std::lock_guard<std::mutex> g(mu_);
  return group_;
}
std::vector<uint32_t> SimUnitLists::Ids() const {
  std::lock_guard<std::mutex> g(mu_);
  return ids_;
}
size_t SimUnitLists::WaypointWrites() const {
  std::lock_guard<std::mutex> g(mu_);
  return waypointWrites_;
}
std::string SimUnitLists::Streamed() const {
  std::lock_guard<std::mutex> g(mu_);
  return streamed_;
}

// The same epoch gives the same text. Epochs 0 and 1 have no fix and leave the position empty;
// epoch 75 is 12:01:15 at latitude 2230.075. The time starts over after 3600 epochs and the
// latitude after 1000.
std::string SimUnitLists::TrackEpoch(int epoch) {
  const bool fixed = epoch >= 2;
  const int second = epoch % 60, minute = (epoch / 60) % 60;
  // Northward along a meridian, one thousandth of a minute per second.
  char lat[16];
  std::snprintf(lat, sizeof lat, "2230.%03d", epoch % 1000);
  char b[160];
  std::string out;
  std::snprintf(b, sizeof b, "GPRMC,12%02d%02d.00,%s,%s,S,04312.000,W,10.0,0.0,261226,,", minute, second,
                fixed ? "A" : "V", fixed ? lat : "");
  out += Sentence(b);
  std::snprintf(b, sizeof b, "GPGGA,12%02d%02d.00,%s,%s,04312.000,W,%d,06,1.2,%s,M,,M,,", minute, second,
                fixed ? lat : "", fixed ? "S" : "", fixed ? 1 : 0, fixed ? "15.5" : "");
  out += Sentence(b);
  out += Sentence(fixed ? "GPGSA,A,3,03,07,11,19,23,27,,,,,,,2.1,1.2,1.7" : "GPGSA,A,1,,,,,,,,,,,,,,,");
  out += Sentence("GPGSV,2,1,06,03,45,090,41,07,30,120,38,11,60,200,45,19,10,300,30");
  out += Sentence("GPGSV,2,2,06,23,20,045,35,27,70,010,48");
  return out;
}

void SimUnitLists::StopStream() {
  streaming_ = false;
  quit_ = true;
  // The loop looks at quit_ once per pass, so this can wait for a send and one period's sleep. Do
  // not call it holding mu_, which the thread needs to finish its pass.
  if (streamer_.joinable()) streamer_.join();
}

// One thread for the unit's life: it never waits for the unit's lock while the unit's
// frame handling (which holds that lock) could wait for it.
void SimUnitLists::Stream(SimUnit* unit) {
  // Kept across pauses, so a resumed stream goes on at the very character where it stopped.
  std::string pending;
  int epoch = 0;
  while (!quit_) {
    if (!streaming_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    while (pending.size() < chunk_) pending += TrackEpoch(epoch++);
    // Cut at a fixed size, so sentences are split across frames.
    const std::string part = pending.substr(0, chunk_);
    pending.erase(0, chunk_);
    std::vector<uint8_t> p(1 + part.size());
    p[0] = 3;
    std::copy(part.begin(), part.end(), p.begin() + 1);
    {
      // Added before the send, so whatever a receiver has got is already in Streamed.
      std::lock_guard<std::mutex> g(mu_);
      streamed_ += part;
    }
    unit->SendUnprompted(0x54, p);
    std::this_thread::sleep_for(std::chrono::milliseconds(periodMs_));
  }
}

bool SimUnitLists::Handle(SimUnit& unit, const Seen& f) {
  const std::vector<uint8_t>& p = f.payload;
  switch (f.type) {
    case 0x2F: {
      if (p.size() >= 3 && p[0] == 0) {
        std::lock_guard<std::mutex> g(mu_);
        const uint16_t start = kn::Get16(p.data() + 1);
        const size_t total = waypoints_.size();
        // At most 35 records a page: with 80 waypoints, start 70 gives 10 and start 80 gives an
        // empty page, not an error.
        const uint16_t n = start < total ? uint16_t(std::min<size_t>(35, total - start)) : 0;
        std::vector<uint8_t> r = {1};
        U16(&r, uint16_t(total));
        U16(&r, group_);
        U16(&r, start);
        U16(&r, n);
        for (uint16_t i = 0; i < n; ++i) {
          uint8_t rec[28];
          kn::EncodeWaypoint(waypoints_[size_t(start) + i], rec);
          r.insert(r.end(), rec, rec + 28);
        }
        unit.Reply(0x2F, r);
        return true;
      }
      if (p.size() >= 9 && p[0] == 2) {
        std::lock_guard<std::mutex> g(mu_);
        const uint16_t total = kn::Get16(p.data() + 1), group = kn::Get16(p.data() + 3);
        const uint16_t at = kn::Get16(p.data() + 5), n = kn::Get16(p.data() + 7);
        // Offset 0 begins a new list. Later parts are appended in the order they come; their
        // offset is not used to place them.
        if (at == 0) waypoints_.clear();
        // Bounded by the bytes that came as well as by n: a 37-byte frame announcing two records
        // yields one. The total limits the list in the same way.
        for (uint16_t i = 0; i < n && 9 + 28 * size_t(i + 1) <= p.size(); ++i)
          if (waypoints_.size() < total) waypoints_.push_back(kn::DecodeWaypoint(p.data() + 9 + 28 * size_t(i)));
        group_ = group;
        ++waypointWrites_;
        unit.AckFrame(f.crc);
        return true;
      }
      break;
    }
    case 0x27: {
      std::lock_guard<std::mutex> g(mu_);
      if (p.size() >= 4 && p[0] == 0x20) {
        const uint16_t start = kn::Get16(p.data() + 2);
        // Pages of up to 100: with 250 ids, start 200 gives the last 50.
        const size_t n = start < ids_.size() ? std::min<size_t>(100, ids_.size() - start) : 0;
        std::vector<uint8_t> r = {0x21, 0};
        U16(&r, start);
        U16(&r, uint16_t(n));
        for (size_t i = 0; i < n; ++i) U32(&r, ids_[start + i]);
        unit.Reply(0x27, r);
        return true;
      }
      // Adding ids below only appends, so a list is replaced by sending this clear first.
      if (!p.empty() && p[0] == 0x25) {
        ids_.clear();
        unit.AckFrame(f.crc);
        return true;
      }
      if (p.size() >= 4 && p[0] == 0x22) {
        const uint16_t n = kn::Get16(p.data() + 2);
        for (uint16_t i = 0; i < n && 4 + 4 * size_t(i + 1) <= p.size(); ++i)
          ids_.push_back(kn::Get32(p.data() + 4 + 4 * i));
        unit.AckFrame(f.crc);
        return true;
      }
      break;
    }
    case 0x54:
      if (!p.empty() && p[0] <= 1) {
        // Made once and then only paused and resumed. It holds a reference to the unit, which must
        // therefore outlive it.
        if (!streamer_.joinable()) streamer_ = std::thread([this, &unit] { Stream(&unit); });
        streaming_ = true;
      } else if (!p.empty() && p[0] == 2) {
        streaming_ = false;
      }
      // Stream requests get no acknowledgement, and an unknown value is taken without effect.
      return true;
    default:
      break;
  }
  return next_ ? next_->Handle(unit, f) : false;
}

}  // namespace kn_sim
