#pragma once
// The accessory side of a simulated legacy unit: a 2.4 GHz accessory whose record is read
// ('=' [4] answered by '=' [6]) and written ('=' [5] answered by '=' [7]), output expanders
// with input masks ('3' [126], [127]), the outputs, buzzer and GPRS pause. Installed as the
// unit's responder, before the one installed until then (the configuration side, say); every
// other frame keeps its answers.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

class LegacyAccessoryUnit {
 public:
  explicit LegacyAccessoryUnit(LegacyUnit& unit);

  // The accessory that answers a target set with its address (u32 at byte 8 of the record).
  void SetAccessory(const std::vector<uint8_t>& record);
  // The result byte '=' [7] carries after an applied write.
  void SetResult(uint8_t result);
  // Writes the unit took: {apply, length, address, bytes}, Cancel's included.
  struct ConfigWrite {
    uint8_t apply = 0, length = 0;
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<ConfigWrite> Writes();

  // Expander masks by device index (absent: 0).
  void SetMask(uint8_t device, uint8_t mask);
  uint8_t Mask(uint8_t device);
  // Refuse (NAK) the '3' frames of this sub-command, or '+'.
  void Refuse(uint8_t subCommand);
  void RefusePause();

 private:
  bool Answer(const LegacySeen& f, LegacyAnswers& out);
  bool Own(const LegacySeen& f, LegacyAnswers& out);
  LegacyResponder next_;
  std::mutex m_;
  std::vector<uint8_t> record_;
  uint8_t result_ = 0;
  std::vector<ConfigWrite> writes_;
  std::map<uint8_t, uint8_t> masks_;
  std::set<uint8_t> refused_;
  bool refusePause_ = false;
};

}  // namespace kn_sim
