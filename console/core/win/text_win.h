#pragma once
// Text conversions in the ANSI code page and texts from the language library. Every
// conversion is bounded by its destination and terminates it.
#include <windows.h>

#include <cstdint>
#include <string>

namespace kn {

// At most n-1 characters of src (read up to its terminator, at most n bytes) into dest,
// which holds n wide characters and is cleared first.
void AnsiToWide(int n, wchar_t* dest, const char* src);
// At most n-1 bytes into dest (n bytes, cleared first; a double-byte character is never
// split), from at most n characters of src up to its terminator.
void WideToAnsi(int n, char* dest, const wchar_t* src);
// Fixed-width text fields of records: the text may fill the field without a terminator.
void WideToAnsiField(int width, char* field, const wchar_t* src);
void AnsiFieldToWide(const char* field, int width, wchar_t* dest, int destChars);
// The whole text in the ANSI code page.
std::string WideToAnsiString(const wchar_t* src);

// Text of a string id of the current resource module (empty when it has none).
void LoadStringText(UINT id, wchar_t* dest, int capacity);
// ModelNameTable name, else IDS_UNKNOWN_MODEL.
void FormatModelName(uint32_t modelCode, wchar_t* dest, int capacity);
// "%s Model%d" with the name and the variant byte, else IDS_UNKNOWN_MODEL.
void FormatModelVariant(uint32_t modelCode, uint8_t variant, wchar_t* dest, int capacity);
// Digits only, a minus sign allowed first; the empty text passes.
bool IsDecimalText(const wchar_t* text);

}  // namespace kn
