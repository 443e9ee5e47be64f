/*
 * Passes each read and write straight to the private-profile functions, keeping only the path
 * between calls.
 */
#include "common/win/ini_profile.h"

#include <cstdio>
#include <cstring>

namespace kn {

namespace {
// Each char is widened by value, so names must be ASCII.
std::wstring Widen(const char* s) { return std::wstring(s, s + strlen(s)); }
}  // namespace

int32_t IniProfile::ReadInt(const char* section, const char* key, int32_t defaultValue) {
  // The function returns an unsigned value; the cast brings negative settings back.
  return int32_t(GetPrivateProfileIntW(Widen(section).c_str(), Widen(key).c_str(), defaultValue, path_.c_str()));
}

void IniProfile::WriteInt(const char* section, const char* key, int32_t value) {
  // The longest text, "-2147483648", takes 12 units with its terminator.
  wchar_t text[16];
  swprintf(text, 16, L"%d", int(value));
  WritePrivateProfileStringW(Widen(section).c_str(), Widen(key).c_str(), text, path_.c_str());
}

}  // namespace kn
