#pragma once
// The recorder side of a simulated legacy unit: answers the 'A' frames (status 0 with a
// result, status 7 with the settings data), keeps every action and the settings-write steps
// as they arrive. Installed as the unit's responder; every other frame keeps its answers.
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "tests/sim/legacy_unit.h"

namespace kn_sim {

class LegacyDvrUnit {
 public:
  explicit LegacyDvrUnit(LegacyUnit& unit);
  ~LegacyDvrUnit();
  LegacyDvrUnit(const LegacyDvrUnit&) = delete;
  LegacyDvrUnit& operator=(const LegacyDvrUnit&) = delete;

  // The fields the unit sends for a settings read (kind 7), after its length word.
  void SetSettingsData(const std::vector<uint8_t>& fields);
  // Kinds answered with a failure result.
  void RefuseKind(uint8_t kind);

  struct Action {
    uint8_t kind;
    std::vector<uint8_t> rest;  // the frame after its kind byte
  };
  std::vector<Action> Actions();
  // The kind-5 steps only, each from its step byte on.
  std::vector<std::vector<uint8_t>> WriteSteps();

 private:
  bool Answer(const LegacySeen& f, LegacyAnswers& out);
  LegacyUnit& unit_;
  std::mutex m_;
  std::vector<uint8_t> fields_;
  std::set<uint8_t> refused_;
  std::vector<Action> actions_;
};

}  // namespace kn_sim
