/*
 * Formats micro-degree values, checks decimal text and looks up model names, in functions that
 * share no state.
 */
#include "console/core/text_utils.h"

#include <cwchar>

namespace kn {

size_t FormatMicroDegrees(int32_t value, wchar_t* dest, size_t capacity) {
  if (!dest || capacity == 0) return 0;
  // Widened before negating, because -2147483648 has no positive int32_t. The sign is printed
  // apart from the number, so -500000 gives -0.500000 although its whole part is 0.
  int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
  int n = std::swprintf(dest, capacity, value < 0 ? L"-%d.%06d" : L"%d.%06d", int(magnitude / 1000000),
                        int(magnitude % 1000000));
  if (n < 0) {  // did not fit: keep what did, terminated
    dest[capacity - 1] = 0;
    return std::wcslen(dest);
  }
  return size_t(n);
}

bool IsDecimalAnsi(const char* text) {
  if (!text) return true;
  for (size_t i = 0; text[i]; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') continue;
    if (c == '-' && i == 0) continue;
    return false;
  }
  return true;
}

const wchar_t* ModelName(uint32_t code) {
  static const wchar_t* const kNames[] = {L"VEK530", L"VEK542", L"VEK530D"};
  return code < 3 ? kNames[code] : nullptr;
}

}  // namespace kn
