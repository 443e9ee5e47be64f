#pragma once
// The accessory-text side of the simulated legacy unit: three groups of n texts and their
// names, answered to the group-information and text reads; saves, names and deletes change
// them (the unit's acknowledgement is the plain one). Frames it does not take go on to the
// responder that was installed before it.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

class LegacyTextUnit {
 public:
  // n texts a group, stored texts of at most m characters, free texts of at most f.
  LegacyTextUnit(LegacyUnit& unit, uint8_t n, uint8_t m, uint8_t f);
  ~LegacyTextUnit();
  LegacyTextUnit(const LegacyTextUnit&) = delete;
  LegacyTextUnit& operator=(const LegacyTextUnit&) = delete;

  void SetText(int group, int index, const std::string& text);
  void SetName(int group, const std::string& name);
  std::string Text(int group, int index);
  std::string Name(int group);
  int TextReads();  // '=' [11] frames answered

 private:
  bool Respond(const LegacySeen& frame, LegacyAnswers& answers);

  LegacyUnit& unit_;
  LegacyResponder previous_;
  uint8_t n_, m_, f_;
  std::mutex lock_;
  std::vector<std::string> texts_[3];
  std::string names_[3];
  int reads_ = 0;
};

}  // namespace kn_sim
