#pragma once
// The unit's 8-bit display texts (accessory texts, group names) to wide text.
#include <cstddef>
#include <cstdint>

#include "legacy/console/unit_state.h"

namespace konsol {

// One byte of the unit's character set as a wide character.
char16_t DecodeDisplayByte(uint8_t byte);

// Writes the bytes into displayText from position 0 on, at most its room; the caller has
// zeroed it, so the text ends with a zero.
void DecodeDisplayText(UnitState& state, unsigned length, const uint8_t* bytes);

}  // namespace konsol
