/*
 * Reads the string values of one registry key into name and data pairs. The key is module state,
 * which SetSerialCommKey can redirect for later reads.
 */
#include "console/start/win/serial_ports.h"

#include <string>

namespace kn {
namespace {
HKEY g_root = HKEY_LOCAL_MACHINE;
std::wstring g_path = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

std::u16string U16(const wchar_t* s, size_t n) { return std::u16string(reinterpret_cast<const char16_t*>(s), n); }
}  // namespace

// A null path restores both defaults and ignores root.
void SetSerialCommKey(HKEY root, const wchar_t* path) {
  g_root = path ? root : HKEY_LOCAL_MACHINE;
  g_path = path ? path : L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
}

std::vector<SerialCommValue> ReadSerialComm(DWORD maxName) {
  std::vector<SerialCommValue> out;
  HKEY key = nullptr;
  // A key that cannot be opened gives an empty list, not an error.
  if (RegOpenKeyExW(g_root, g_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  std::vector<wchar_t> name(maxName + 1);
  for (DWORD index = 0;; ++index) {
    // The call overwrites both lengths, so they are set again for each value.
    DWORD nameLen = maxName + 1;
    wchar_t data[11] = {};  // 20 bytes and a terminator
    DWORD dataLen = 20;
    DWORD type = 0;
    LONG rc = RegEnumValueW(key, index, name.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataLen);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // A name or data that does not fit is passed over; the following values still count.
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    // The length is in bytes and may include the terminator: "COM12" stored in 12 bytes gives 6,
    // trimmed to 5.
    size_t n = dataLen / sizeof(wchar_t);
    while (n > 0 && data[n - 1] == 0) --n;
    out.push_back({U16(name.data(), nameLen), U16(data, n)});
  }
  RegCloseKey(key);
  return out;
}

}  // namespace kn
