#pragma once
// The point and accessory-id side of the simulated legacy unit: it keeps the 28-byte rules
// of its embedded points (read one by one, added, changed, deleted, moved, grouped), the
// extended point list (read and written in blocks), four accessory id lists (read and written
// in blocks of up to 20) and its 2.4 GHz alert interval. A sub-command can be refused or left
// unanswered; ids past a list's capacity are dropped as a unit does.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

using PointRule = std::array<uint8_t, 28>;

class LegacyPointsUnit {
 public:
  explicit LegacyPointsUnit(LegacyUnit& unit);
  ~LegacyPointsUnit();

  void SetPoints(const std::vector<PointRule>& points);
  std::vector<PointRule> Points();
  uint16_t PointGroup();
  void SetExPoints(const std::vector<PointRule>& records, uint16_t group);
  std::vector<PointRule> ExPoints();
  uint16_t ExGroup();
  void SetIds(int type, const std::vector<uint32_t>& ids);
  std::vector<uint32_t> Ids(int type);
  // The total the unit claims for a list (default: what it holds).
  void ClaimTotal(int type, uint16_t total);
  int AlertInterval();  // -1 never set

  // By frame command byte and first payload byte: refused, or no answer at all.
  void Refuse(uint8_t command, uint8_t sub, bool on = true);
  void Silence(uint8_t command, uint8_t sub, bool on = true);

 private:
  bool Respond(const LegacySeen& f, LegacyAnswers& answers);

  LegacyUnit& unit_;
  LegacyResponder next_;  // what answered before this side was added
  std::mutex m_;
  std::vector<PointRule> points_, ex_;
  uint16_t group_ = 0, exGroup_ = 0;
  std::vector<uint32_t> ids_[4];
  std::map<int, uint16_t> claimed_;
  int alert_ = -1;
  std::map<uint16_t, bool> refused_, silent_;
};

}  // namespace kn_sim
