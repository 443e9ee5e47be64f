#pragma once
// The serial ports the system lists under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
#include <windows.h>

#include <vector>

#include "console/start/start_rules.h"

namespace kn {

// Every value whose name fits maxName characters and whose data fits 20 bytes; none when
// the key is missing.
std::vector<SerialCommValue> ReadSerialComm(DWORD maxName);
// Tests read another key instead (null path: the system's key again).
void SetSerialCommKey(HKEY root, const wchar_t* path);

}  // namespace kn
