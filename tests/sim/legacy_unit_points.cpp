/*
 * Keeps a unit's points, extended points and accessory ids in memory and answers the frames that
 * read or change them. Respond first checks that it knows the command and sub-command, then
 * applies silence and refusal, and touches the lists after that, so a refused write changes
 * nothing. Frames it returns false for pass to the responder installed earlier. The test-side
 * setters and getters work on the same lists under the same mutex, and the getters return copies.
 */
#include "tests/sim/legacy_unit_points.h"

#include <algorithm>
#include <cstring>

namespace kn_sim {
namespace {

using Bytes = std::vector<uint8_t>;
// Ids kept per list type; the limit applies to write frames and not to SetIds.
constexpr size_t kCapacity[4] = {8, 5000, 5, 48};
constexpr size_t kMaxPoints = 2000;

// A field that does not fit whole reads as 0, so a short payload cannot cause a read past its end.
uint16_t U16(const Bytes& p, size_t at) { return at + 1 < p.size() ? uint16_t(p[at] | (p[at + 1] << 8)) : 0; }
uint32_t U32(const Bytes& p, size_t at) { return uint32_t(U16(p, at)) | (uint32_t(U16(p, at + 2)) << 16); }
void Put16(Bytes& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// A rule cut short by the end of the payload comes back as 28 zero bytes, not as a partial copy.
PointRule RuleAt(const Bytes& p, size_t at) {
  PointRule r{};
  if (p.size() >= at + r.size()) std::memcpy(r.data(), p.data() + at, r.size());
  return r;
}

}  // namespace

// next_ is taken before the new responder goes in, otherwise the chain would call itself. Respond
// has dropped its lock by the time next_ runs.
LegacyPointsUnit::LegacyPointsUnit(LegacyUnit& unit) : unit_(unit), next_(unit.Responder()) {
  unit_.SetResponder([this](const LegacySeen& f, LegacyAnswers& a) { return Respond(f, a) || (next_ && next_(f, a)); });
}

// Putting next_ back drops whatever was installed after this object, so stacked sides have to be
// destroyed in reverse order.
LegacyPointsUnit::~LegacyPointsUnit() { unit_.SetResponder(next_); }

void LegacyPointsUnit::SetPoints(const std::vector<PointRule>& points) {
  std::lock_guard<std::mutex> l(m_);
  points_ = points;
}
std::vector<PointRule> LegacyPointsUnit::Points() {
  std::lock_guard<std::mutex> l(m_);
  return points_;
}
uint16_t LegacyPointsUnit::PointGroup() {
  std::lock_guard<std::mutex> l(m_);
  return group_;
}
void LegacyPointsUnit::SetExPoints(const std::vector<PointRule>& records, uint16_t group) {
  std::lock_guard<std::mutex> l(m_);
  ex_ = records;
  exGroup_ = group;
}
std::vector<PointRule> LegacyPointsUnit::ExPoints() {
  std::lock_guard<std::mutex> l(m_);
  return ex_;
}
uint16_t LegacyPointsUnit::ExGroup() {
  std::lock_guard<std::mutex> l(m_);
  return exGroup_;
}
void LegacyPointsUnit::SetIds(int type, const std::vector<uint32_t>& ids) {
  std::lock_guard<std::mutex> l(m_);
  ids_[type & 3] = ids;
}
std::vector<uint32_t> LegacyPointsUnit::Ids(int type) {
  std::lock_guard<std::mutex> l(m_);
  return ids_[type & 3];
}
void LegacyPointsUnit::ClaimTotal(int type, uint16_t total) {
  std::lock_guard<std::mutex> l(m_);
  claimed_[type & 3] = total;
}
int LegacyPointsUnit::AlertInterval() {
  std::lock_guard<std::mutex> l(m_);
  return alert_;
}
void LegacyPointsUnit::Refuse(uint8_t command, uint8_t sub, bool on) {
  std::lock_guard<std::mutex> l(m_);
  // The key joins both bytes: command '8' (0x38) with sub 2 gives 0x3802.
  if (on)
    refused_[uint16_t(command << 8 | sub)] = true;
  else
    refused_.erase(uint16_t(command << 8 | sub));
}
void LegacyPointsUnit::Silence(uint8_t command, uint8_t sub, bool on) {
  std::lock_guard<std::mutex> l(m_);
  if (on)
    silent_[uint16_t(command << 8 | sub)] = true;
  else
    silent_.erase(uint16_t(command << 8 | sub));
}

bool LegacyPointsUnit::Respond(const LegacySeen& f, LegacyAnswers& answers) {
  std::lock_guard<std::mutex> l(m_);
  const Bytes& p = f.payload;
  if (p.empty()) return false;
  const uint8_t sub = p[0];
  const Bytes ack{uint8_t(f.crc), uint8_t(f.crc >> 8)};
  auto known = [&] {
    switch (f.command) {
      case '8':
        return sub <= 7;
      case '/':
        return sub == 0 || sub == 2;
      case '=':
        return sub == 15 || sub == 16;
      case '3':
        return sub == 98;
      default:
        return false;
    }
  };
  // Unknown sub-commands leave before the two maps are looked at, so Refuse and Silence have no
  // effect on them.
  if (!known()) return false;
  const uint16_t key = uint16_t(f.command << 8 | sub);
  // Silence is tested first and wins when both are set; true without an answer keeps next_ from
  // replying.
  if (silent_.count(key)) return true;
  if (refused_.count(key)) {
    answers.push_back({0x03, {0x52, ack[0], ack[1]}});
    return true;
  }
  switch (f.command) {
    case '8': {
      switch (sub) {
        case 0: {
          Bytes r{0};
          Put16(r, uint16_t(points_.size()));
          Put16(r, group_);
          answers.push_back({'8', r});
          return true;
        }
        case 2: {
          const size_t i = U16(p, 1);
          if (i >= points_.size()) return false;
          Bytes r{2};
          r.insert(r.end(), points_[i].begin(), points_[i].end());
          answers.push_back({'8', r});
          return true;
        }
        case 1:
          if (points_.size() >= kMaxPoints) {
            answers.push_back({0x03, {0x52, ack[0], ack[1]}});
            return true;
          }
          points_.push_back(RuleAt(p, 1));
          break;
        case 3: {
          const size_t i = U16(p, 1);
          if (i >= points_.size()) return false;
          points_[i] = RuleAt(p, 3);
          break;
        }
        case 4: {
          const size_t i = U16(p, 1);
          if (i >= points_.size()) return false;
          points_.erase(points_.begin() + long(i));
          break;
        }
        case 5:
          points_.clear();
          break;
        case 6: {
          const size_t from = U16(p, 1), to = U16(p, 3);
          if (from >= points_.size() || to >= points_.size()) return false;
          const PointRule moved = points_[from];
          points_.erase(points_.begin() + long(from));
          // The target counts in the list after the removal: moving 0 to 2 in A B C D leaves B C
          // D, then B C A D. A target equal to the old last index puts the point at the end.
          points_.insert(points_.begin() + long(to), moved);
          break;
        }
        case 7:
          group_ = U16(p, 1);
          break;
        default:
          return false;
      }
      answers.push_back({0x02, ack});
      return true;
    }
    case '/': {
      if (sub == 0) {
        const uint16_t start = U16(p, 1), total = uint16_t(ex_.size());
        // At most 20 records go in a reply: of 45, start 40 gives 5, and a start at or past the
        // total gives 0.
        const uint16_t count = uint16_t(start < total ? std::min(20, total - start) : 0);
        Bytes r{1};
        Put16(r, total);
        Put16(r, exGroup_);
        Put16(r, start);
        Put16(r, count);
        for (uint16_t i = 0; i < count; ++i) r.insert(r.end(), ex_[start + i].begin(), ex_[start + i].end());
        answers.push_back({'/', r});
        return true;
      }
      // A block: count, group, start, block, then its records.
      const uint16_t total = U16(p, 1), group = U16(p, 3), start = U16(p, 5), block = U16(p, 7);
      // The block at 0 starts a new list, so no old records survive. The resize then makes room
      // for the whole total, zero-filled until later blocks bring their records.
      if (start == 0) ex_.clear();
      ex_.resize(std::min<size_t>(total, kMaxPoints));
      // Records follow the 9 header bytes, so record 1 of a block begins at 9 + 28 = 37. Those
      // beyond the resized list are dropped.
      for (uint16_t i = 0; i < block && size_t(start) + i < ex_.size(); ++i) ex_[start + i] = RuleAt(p, 9 + 28u * i);
      exGroup_ = group;
      answers.push_back({0x02, ack});
      return true;
    }
    case '=': {
      const uint8_t type = p.size() > 1 ? (p[1] & 3) : 0;
      if (sub == 15) {
        const uint16_t first = U16(p, 2), asked = U16(p, 4);
        const std::vector<uint32_t>& list = ids_[type];
        // A claimed total changes just this field; the count and the ids still come from the real
        // list.
        const uint16_t total = claimed_.count(type) ? claimed_[type] : uint16_t(list.size());
        const uint16_t count =
            uint16_t(first < list.size() ? std::min<size_t>({size_t(asked), size_t(20), list.size() - first}) : 0);
        Bytes r{15};
        Put16(r, total);
        Put16(r, count);
        for (uint16_t i = 0; i < count; ++i)
          for (int b = 0; b < 4; ++b) r.push_back(uint8_t(list[first + i] >> (8 * b)));
        answers.push_back({'=', r});
        return true;
      }
      // A write block: type, total, first, count, the ids.
      const uint16_t total = U16(p, 2), first = U16(p, 4), count = U16(p, 6);
      std::vector<uint32_t>& list = ids_[type];
      // Later blocks are appended in order of arrival, with first used for nothing but this
      // restart.
      if (first == 0) list.clear();
      // Ten ids written from 0 for type 0 leave the first 8, and the block is still acknowledged.
      for (uint16_t i = 0; i < count; ++i)
        if (list.size() < kCapacity[type]) list.push_back(U32(p, 8 + 4u * i));
      (void)total;
      answers.push_back({0x02, ack});
      return true;
    }
    case '3':
      alert_ = p.size() > 1 ? p[1] : 0;
      answers.push_back({0x02, ack});
      return true;
    default:
      return false;
  }
}

}  // namespace kn_sim
