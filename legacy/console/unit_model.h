#pragma once
// Unit knowledge several dialogs use: the model row of a product name, and the parameters a
// defaults reset leaves the unit with.
#include <cstddef>
#include <cstdint>

#include "legacy/console/unit_state.h"

namespace konsol {

constexpr size_t kUnitModelCount = 21;
constexpr size_t kUnitModelChars = 20;
extern const char16_t kUnitModelTable[kUnitModelCount][kUnitModelChars];

// Sets modelIndex from the product name in unitInfoCopy (caller holds the lock).
void LookupUnitModel(UnitState& state);

// Refreshes unitConfigImage from a readout after a defaults reset (caller holds the lock).
void UnpackUnitParameters(UnitState& state, const qlp::UnitReadout& readout);

}  // namespace konsol
