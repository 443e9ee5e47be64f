/*
 * Walks the values of one registry key and hands each string value to a callback until the
 * callback returns false. ReadSerialComm is the same walk with a callback that collects. The key
 * to walk is module state, set through SetSerialCommKey and read when a walk starts.
 */
#include "common/win/serial_comm_win.h"

#include <string>

namespace kn {
namespace {
const wchar_t kSystemKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
HKEY g_root = HKEY_LOCAL_MACHINE;
std::wstring g_path = kSystemKey;
}  // namespace

void SetSerialCommKey(HKEY root, const wchar_t* path) {
  g_root = path ? root : HKEY_LOCAL_MACHINE;
  g_path = path ? path : kSystemKey;
}

void VisitSerialComm(const std::function<bool(const SerialCommValue&)>& visit) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(g_root, g_path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  wchar_t name[kSerialCommNameChars + 1];
  BYTE data[kSerialCommDataBytes];
  for (DWORD index = 0;; ++index) {
    // Both lengths are overwritten by the call with the sizes it found, so they are set again on
    // each pass. The name length counts the terminating null going in and leaves it out coming
    // back.
    DWORD nameLength = DWORD(kSerialCommNameChars + 1);
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    LONG rc = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataSize);
    // A name or data too long for the buffers passes this value over, never the rest.
    if (rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && type != REG_SZ)) continue;
    if (rc != ERROR_SUCCESS) break;
    if (!visit({std::u16string(reinterpret_cast<const char16_t*>(name), nameLength), SerialCommText(data, dataSize)}))
      break;
  }
  RegCloseKey(key);
}

std::vector<SerialCommValue> ReadSerialComm() {
  std::vector<SerialCommValue> out;
  VisitSerialComm([&](const SerialCommValue& value) {
    out.push_back(value);
    return true;
  });
  return out;
}

}  // namespace kn
