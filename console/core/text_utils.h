#pragma once
// Small text and number helpers shared by the console's dialogs (portable parts).
#include <cstddef>
#include <cstdint>

#include "common/hex_text.h"

namespace kn {

// "%d.%06d" of the magnitude, with a leading minus for negative values. Returns length.
size_t FormatMicroDegrees(int32_t value, wchar_t* dest, size_t capacity);

// Every character a digit, a minus sign only first; the empty text passes.
bool IsDecimalAnsi(const char* text);

// ModelNameTable: the name of a current-family model code, or null.
const wchar_t* ModelName(uint32_t modelCode);

}  // namespace kn
